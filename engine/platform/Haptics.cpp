/*
 * Turns a haptic type into a pulse and hands it to the installed callbacks. One process-wide
 * HapticState holds the callbacks and the impact durations that PulseFor reads, while the enabled
 * flag is a separate static, which is why Reset restores the two separately.
 */
#include "engine/platform/Haptics.h"

#include <algorithm>
#include <string>

#include "engine/log/Log.h"

namespace engine {

namespace {
struct HapticState {
    int lightMs = 15;
    int mediumMs = 25;
    int heavyMs = 40;
    std::function<void(const HapticPulse&)> backend;
    std::function<void(const HapticPulse&)> observer;
};
HapticState& State() {
    static HapticState s;
    return s;
}

} // namespace

const char* HapticName(HapticType type) {
    switch (type) {
    case HapticType::Selection: return "Selection";
    case HapticType::Success: return "Success";
    case HapticType::Warning: return "Warning";
    case HapticType::Failure: return "Failure";
    case HapticType::LightImpact: return "LightImpact";
    case HapticType::MediumImpact: return "MediumImpact";
    case HapticType::HeavyImpact: return "HeavyImpact";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. The switch has
    // no default, so a compiler can warn about a missing case.
    return "Unknown";
}

HapticPulse Haptics::PulseFor(HapticType type) {
    const HapticState& s = State();
    switch (type) {
    case HapticType::Selection: return {type, 10, 0.25f};
    case HapticType::Success: return {type, 30, 0.5f};
    case HapticType::Warning: return {type, 40, 0.65f};
    case HapticType::Failure: return {type, 60, 0.8f};
    case HapticType::LightImpact: return {type, s.lightMs, 0.35f};
    case HapticType::MediumImpact: return {type, s.mediumMs, 0.6f};
    case HapticType::HeavyImpact: return {type, s.heavyMs, 1.0f};
    }
    return {type, 0, 0};
}

void Haptics::Play(HapticType type) {
    // Leaves before the log line, so neither callback sees a haptic while this is off.
    if (!enabled) return;
    Log::Debug(std::string("Haptic: ") + HapticName(type));
    const HapticState& s = State();
    const HapticPulse pulse = PulseFor(type);
    // The observer comes first and gets the pulse even when no backend is installed.
    if (s.observer) s.observer(pulse);
    if (s.backend) s.backend(pulse);
}

// Negative durations become 0. Only the three impact types change; the other lengths are fixed in
// PulseFor.
void Haptics::SetImpactDurations(int lightMs, int mediumMs, int heavyMs) {
    HapticState& s = State();
    s.lightMs = std::max(lightMs, 0);
    s.mediumMs = std::max(mediumMs, 0);
    s.heavyMs = std::max(heavyMs, 0);
}

void Haptics::SetBackend(std::function<void(const HapticPulse&)> backend) { State().backend = std::move(backend); }

void Haptics::SetObserver(std::function<void(const HapticPulse&)> observer) { State().observer = std::move(observer); }

void Haptics::Reset() {
    enabled = true;
    State() = HapticState{};
}

} // namespace engine
