#pragma once
// Short vibrations as feedback. The game names what happened; the platform decides how it feels.
#include <functional>

namespace engine {

enum class HapticType { Selection, Success, Warning, Failure, LightImpact, MediumImpact, HeavyImpact };

const char* HapticName(HapticType type);

// Plays a haptic: how long it lasts and how strong it is, for platforms that drive a motor.
struct HapticPulse {
    HapticType type;
    int milliseconds;
    float strength; // 0..1
};

class Haptics {
public:
    // Off: Play does nothing at all (the player's setting).
    static inline bool enabled = true;

    // Logs "Haptic: <type>" at debug level, then hands the pulse to the backend and the observer.
    static void Play(HapticType type);
    static void SetImpactDurations(int lightMs, int mediumMs, int heavyMs);
    static HapticPulse PulseFor(HapticType type);

    // Null: log only (headless).
    static void SetBackend(std::function<void(const HapticPulse&)> backend);
    // Rumbles the first game controller that can; nothing when there is none.
    static std::function<void(const HapticPulse&)> DesktopBackend();
    // Sees every haptic played (tests); null removes it.
    static void SetObserver(std::function<void(const HapticPulse&)> observer);
    // Back to enabled, default durations, no backend or observer.
    static void Reset();
};

} // namespace engine
