#include "engine/time/Time.h"

#include <cmath>

namespace engine {

namespace {
// A frame longer than this is treated as a hitch: game time does not jump further (the app was
// suspended or a debugger stopped it).
constexpr double kMaximumDeltaTime = 1.0 / 3.0;
} // namespace

void Time::BeginFrame(double unscaledFrameSeconds) {
    if (unscaledFrameSeconds < 0) unscaledFrameSeconds = 0;
    double clamped = unscaledFrameSeconds > kMaximumDeltaTime ? kMaximumDeltaTime : unscaledFrameSeconds;
    unscaledDeltaTime_ = static_cast<float>(clamped);
    deltaTime_ = static_cast<float>(clamped * timeScale_);
    unscaledTime_ += clamped;
    time_ += clamped * timeScale_;
    ++frameCount_;
}

bool Time::FixedStepDue() {
    // Small slack so that 0.1 s frames with a 0.02 s step run exactly five steps despite rounding.
    return fixedTime_ + fixedDeltaTime_ <= time_ + 1e-7;
}

void Time::BeginFixedStep() {
    fixedTime_ += fixedDeltaTime_;
    inFixedStep_ = true;
}

void Time::EndFixedStep() { inFixedStep_ = false; }

int64_t Time::MonotonicMilliseconds() {
    if (clock_) return clock_();
    return static_cast<int64_t>(std::floor(unscaledTime_ * 1000.0 + 1e-6));
}

void Time::Reset() {
    deltaTime_ = unscaledDeltaTime_ = 0;
    fixedDeltaTime_ = 0.02f;
    timeScale_ = 1;
    time_ = fixedTime_ = unscaledTime_ = levelLoadTime_ = 0;
    frameCount_ = 0;
    targetFrameRate_ = -1;
    inFixedStep_ = false;
}

} // namespace engine
