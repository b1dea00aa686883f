#pragma once
// Routines: per-frame coroutines owned by a component. A routine runs at once when started, up to
// its first wait, and is resumed by the frame loop when its wait is over. It stops when it returns,
// when it is stopped, or when its owner's object is switched off or removed.
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/routines/CoroutineShim.h"

namespace engine {

class Component;

enum class WaitKind : uint8_t { None, NextFrame, Seconds, RealSeconds, EndOfFrame, FixedStep, Until, While, Child };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double wakeTime = 0;
        int suspendedFrame = 0;
        int64_t suspendedFixedStep = 0;
        std::function<bool()> predicate;
        coro::coroutine_handle<promise_type> child;
        coro::coroutine_handle<promise_type> parent;

        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

    // co_await on a routine runs it as a child: the caller waits until it has finished.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        void await_suspend(Handle parent) noexcept {
            parent.promise().wait = WaitKind::Child;
            parent.promise().child = child;
            child.promise().parent = parent;
        }
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Identifies one started routine so it can be stopped; 0 is "none".
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

namespace detail {
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};
} // namespace detail

// Resume in the next frame, after the every-frame calls.
inline detail::WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0, nullptr}; }
// Resume once this many seconds of scaled game time have passed.
inline detail::WaitAwaiter WaitForSeconds(double seconds) { return {WaitKind::Seconds, seconds, nullptr}; }
// Resume once this many real seconds have passed (time scale ignored).
inline detail::WaitAwaiter WaitForSecondsRealtime(double seconds) { return {WaitKind::RealSeconds, seconds, nullptr}; }
// Resume at the end of the current frame, after everything else ran.
inline detail::WaitAwaiter WaitForEndOfFrame() { return {WaitKind::EndOfFrame, 0, nullptr}; }
// Resume after the next fixed step.
inline detail::WaitAwaiter WaitForFixedUpdate() { return {WaitKind::FixedStep, 0, nullptr}; }
// Resume in the first later frame in which the predicate holds (checked once per frame).
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return {WaitKind::Until, 0, std::move(predicate)};
}
inline detail::WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    return {WaitKind::While, 0, std::move(predicate)};
}

// The scheduler behind Component::StartCoroutine; the frame loop calls the Run* phases.
class Routines {
public:
    static RoutineHandle Start(Component* owner, Routine routine);
    static void Stop(RoutineHandle handle);
    static void StopAllOwnedBy(const Component* owner);
    static bool IsRunning(RoutineHandle handle);
    static size_t Count();

    static void RunFrame();      // after the every-frame calls: next-frame, seconds, until/while
    static void RunFixedStep();  // after each fixed step
    static void RunEndOfFrame(); // at the very end of the frame
    static void Clear();         // removes every routine (used between tests and at shutdown)
    // Real seconds until the earliest routine wakes by time: 0 when one waits for the next frame,
    // a step or a condition; infinity when none waits at all.
    static double SecondsUntilNextWake();
};

} // namespace engine
