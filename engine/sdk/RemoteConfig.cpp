/*
 * Reads typed configuration values through Find, which each service implements, and holds the
 * pointer to a provided service. The getters test the JSON kind first, so a mismatch gives a zero
 * value instead of an exception.
 */
#include "engine/sdk/RemoteConfig.h"

#include <cmath>


namespace engine::sdk {

std::int64_t RemoteConfigService::GetLong(const std::string& key) const {
    const nlohmann::json* v = Find(key);
    // A stored 3.0 is not an integer and reads as 0 here, while GetDouble accepts both kinds.
    return v && v->is_number_integer() ? v->get<std::int64_t>() : 0;
}

std::string RemoteConfigService::GetString(const std::string& key) const {
    const nlohmann::json* v = Find(key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool RemoteConfigService::GetBool(const std::string& key) const {
    const nlohmann::json* v = Find(key);
    return v && v->is_boolean() && v->get<bool>();
}

double RemoteConfigService::GetDouble(const std::string& key) const {
    const nlohmann::json* v = Find(key);
    return v && v->is_number() ? v->get<double>() : 0.0;
}

namespace {
RemoteConfigService* provided = nullptr;
}

RemoteConfigService* RemoteConfig::Provided() { return provided; }

void RemoteConfig::Provide(RemoteConfigService* service) { provided = service; }

} // namespace engine::sdk
