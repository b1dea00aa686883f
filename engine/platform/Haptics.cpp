#include "engine/platform/Haptics.h"

#include <SDL2/SDL.h>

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

// Opened once and kept; reopened when it is unplugged.
SDL_GameController* RumbleController() {
    static SDL_GameController* controller = nullptr;
    if (controller && SDL_GameControllerGetAttached(controller)) return controller;
    if (controller) SDL_GameControllerClose(controller);
    controller = nullptr;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (c && SDL_GameControllerHasRumble(c)) return controller = c;
        if (c) SDL_GameControllerClose(c);
    }
    return nullptr;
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
    if (!enabled) return;
    Log::Debug(std::string("Haptic: ") + HapticName(type));
    const HapticState& s = State();
    const HapticPulse pulse = PulseFor(type);
    if (s.observer) s.observer(pulse);
    if (s.backend) s.backend(pulse);
}

void Haptics::SetImpactDurations(int lightMs, int mediumMs, int heavyMs) {
    HapticState& s = State();
    s.lightMs = std::max(lightMs, 0);
    s.mediumMs = std::max(mediumMs, 0);
    s.heavyMs = std::max(heavyMs, 0);
}

void Haptics::SetBackend(std::function<void(const HapticPulse&)> backend) { State().backend = std::move(backend); }

void Haptics::SetObserver(std::function<void(const HapticPulse&)> observer) { State().observer = std::move(observer); }

std::function<void(const HapticPulse&)> Haptics::DesktopBackend() {
    return [](const HapticPulse& pulse) {
        SDL_GameController* c = RumbleController();
        if (!c || pulse.milliseconds <= 0) return;
        const auto level = static_cast<Uint16>(std::clamp(pulse.strength, 0.0f, 1.0f) * 0xFFFF);
        SDL_GameControllerRumble(c, level, level, static_cast<Uint32>(pulse.milliseconds));
    };
}

void Haptics::Reset() {
    enabled = true;
    State() = HapticState{};
}

} // namespace engine
