#pragma once
// The attribution service's side on the device: the install's attribution id (random, made once and
// kept in the settings store). Its events travel through the analytics service on the
// "attribution" route.
#include <string>

namespace engine::sdk {

class Attribution {
public:
    static constexpr const char* PREFS_ATTRIBUTION_ID = "attribution-id";
    // 32 lower-case hexadecimal characters, the same for every launch of this install.
    static std::string AttributionId();
};

} // namespace engine::sdk
