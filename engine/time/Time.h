#pragma once
#include <cstdint>

namespace engine {

// Frame clocks. The application advances them once per frame; in the headless platform every clock,
// the millisecond counter included, follows the stepped time so runs replay exactly.
class Time {
public:
    static float deltaTime() { return deltaTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    static void fixedDeltaTime(float v) { fixedDeltaTime_ = v > 0 ? v : fixedDeltaTime_; }
    static float fixedUnscaledDeltaTime() { return fixedDeltaTime_; }
    static float timeScale() { return timeScale_; }
    static void timeScale(float v) { timeScale_ = v < 0 ? 0 : v; }
    // Scaled time since start, and the scaled time at the current fixed step inside a fixed step.
    static float time() { return inFixedStep_ ? static_cast<float>(fixedTime_) : static_cast<float>(time_); }
    // Scaled time since start in full precision, whatever step is running.
    static double timeSinceStartScaled() { return time_; }
    static float fixedTime() { return static_cast<float>(fixedTime_); }
    static float unscaledTime() { return static_cast<float>(unscaledTime_); }
    // Unscaled time since start in full precision.
    static double unscaledTimeSinceStart() { return unscaledTime_; }
    static float realtimeSinceStartup() { return static_cast<float>(unscaledTime_); }
    static float timeSinceLevelLoad() { return static_cast<float>(time_ - levelLoadTime_); }
    static int frameCount() { return frameCount_; }
    static int targetFrameRate() { return targetFrameRate_; }
    static void targetFrameRate(int v) { targetFrameRate_ = v; }
    static bool inFixedTimeStep() { return inFixedStep_; }
    // Monotonic milliseconds since start: the real clock on a device, the stepped clock headless.
    static int64_t MonotonicMilliseconds();
    // A real-time platform installs its own monotonic clock; null returns to the stepped clock.
    static void SetMillisecondClock(int64_t (*clock)()) { clock_ = clock; }

    // Driven by the application.
    static void BeginFrame(double unscaledFrameSeconds);
    static void BeginFixedStep();
    static void EndFixedStep();
    static bool FixedStepDue();
    // Drops the fixed steps a long hitch left owing.
    static void SkipFixedStepsTo() { fixedTime_ = time_; }
    static void MarkLevelLoaded() { levelLoadTime_ = time_; }
    static void Reset();

private:
    static inline float deltaTime_ = 0;
    static inline float unscaledDeltaTime_ = 0;
    static inline float fixedDeltaTime_ = 0.02f;
    static inline float timeScale_ = 1;
    static inline double time_ = 0;
    static inline double fixedTime_ = 0;
    static inline double unscaledTime_ = 0;
    static inline double levelLoadTime_ = 0;
    static inline int frameCount_ = 0;
    static inline int targetFrameRate_ = -1;
    static inline bool inFixedStep_ = false;
    static inline int64_t (*clock_)() = nullptr;
};

} // namespace engine
