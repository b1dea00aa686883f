/*
 * Collects named JSON values from registered callbacks, which run anew at each Snapshot, so the
 * result shows the state at the moment of asking.
 */
#include "engine/core/ObservableState.h"

#include <map>

#include "engine/time/Time.h"

namespace engine {

namespace {
std::map<std::string, ObservableState::Provider>& Providers() {
    static std::map<std::string, ObservableState::Provider> p;
    return p;
}
} // namespace

void ObservableState::Register(const std::string& name, Provider provider) { Providers()[name] = std::move(provider); }

void ObservableState::Unregister(const std::string& name) { Providers().erase(name); }

nlohmann::json ObservableState::Snapshot() {
    nlohmann::json j = nlohmann::json::object();
    // Written before the providers run, so one registered as "frame" or "time" replaces the
    // built-in value.
    j["frame"] = Time::frameCount();
    j["time"] = Time::unscaledTime();
    for (const auto& [name, provider] : Providers())
        if (provider) j[name] = provider();
    return j;
}

} // namespace engine
