/*
 * Runs the count as a coroutine whose handle is kept in count_, so that a restart can stop the
 * previous count first. Stopping early sends neither the final 1 nor onFinish.
 */
#include "game/core/Timer.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace {

// Shortest text that reads back as the same float.
std::string FloatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

} // namespace

void Timer::OnEnable() {
    if (startOnEnable) StartTimer();
}

void Timer::StartTimer() {
    StopTimer();
    count_ = StartCoroutine(Count());
}

void Timer::StopTimer() {
    if (count_) StopCoroutine(count_);
    count_ = {};
}

bool Timer::IsRunning() const { return count_ && engine::Routines::IsRunning(count_); }

engine::Routine Timer::Count() {
    // A length of 0 skips the loop, and with it the division, and finishes at once.
    const float length = std::max(0.0f, time);
    float counter = 0;
    while (counter < length) {
        onUpdatePercentage(counter / length);
        co_await engine::NextFrame();
        counter += engine::Time::deltaTime();
        engine::Log::Info("counting " + FloatText(counter), this);
    }
    onUpdatePercentage(1.0f);
    onFinish();
}
