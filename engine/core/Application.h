#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/events/Event.h"

namespace engine {

// What a platform (headless, desktop window, later the browser) gives the frame loop.
class Platform {
public:
    virtual ~Platform() = default;
    // Reads input and window events; false when the platform asks the app to quit.
    virtual bool BeginFrame() = 0;
    // Seconds of real time the frame that starts now stands for.
    virtual double FrameSeconds() = 0;
    // Shows the frame (presents the drawn image); a frame that drew nothing new shows nothing.
    virtual void EndFrame() {}
    virtual const char* Name() const = 0;
};

// A platform with no window, no device and a fixed frame time: every clock follows the stepped
// time, so the same input and seed give the same run frame for frame.
class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(double fixedFrameSeconds = 1.0 / 60.0) : frameSeconds_(fixedFrameSeconds) {}
    bool BeginFrame() override { return true; }
    double FrameSeconds() override { return frameSeconds_; }
    const char* Name() const override { return "headless"; }
    void frameSeconds(double s) { frameSeconds_ = s; }

private:
    double frameSeconds_;
};

// Engine services that take part in every frame (tweens, physics, rendering, the settings commit).
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void OnFixedStep() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnEndOfFrame() {}
    // Real seconds the system can go without a frame: 0 while it animates or simulates, the time
    // to its next timed change when it waits for one, infinity when it only reacts.
    virtual double SecondsUntilNeeded() const;
};

// The frame loop: each RunFrame is exactly one frame and never blocks, so a browser's animation
// callback can drive it as well as a desktop loop or a test.
class Application {
public:
    explicit Application(Platform& platform);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();

    // Runs one frame: input, the fixed steps that are due, starts, every-frame calls, routines,
    // tweens, after-frame calls, drawing, end-of-frame routines, removals, scene switches and the
    // settings commit. Returns false once the app should quit.
    bool RunFrame();
    void Quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }
    Platform& platform() { return platform_; }

    // App going to the background and coming back; every live component hears OnApplicationPause.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Raised after the components heard of the pause; engine services (sound) follow it.
    static inline Event<bool> onPause;

    static void AddSystem(FrameSystem* system);
    static void RemoveSystem(FrameSystem* system);
    // Called at the very end of each frame (the settings store commits here).
    static void SetEndOfFrameCommit(std::function<void()> commit);

    // The most fixed steps one frame may run; the rest of a long hitch is dropped.
    static constexpr int kMaxFixedStepsPerFrame = 20;

    // Idle frames. The renderer reports a frame that would look exactly like the last one; when
    // nothing else is under way either (no input, tween, physics, routine waiting on frames,
    // scene load), the frame leaves idleSeconds() > 0: how long a real-time platform may wait
    // for input before it runs the next frame (the earliest timed wake-up, at most
    // kMaxIdleSeconds so conditions polled by the game are still seen promptly). A platform
    // with a stepped clock ignores it.
    static constexpr double kMaxIdleSeconds = 0.25;
    static void FrameUnchanged() { frameUnchanged_ = true; }
    static void FrameUnchangedReset() { frameUnchanged_ = false; }
    bool frameUnchanged() const { return frameUnchanged_; }
    double idleSeconds() const { return idleSeconds_; }
    // Something outside the frame (an input script, a completion) needs a frame within `seconds`.
    void RequestFrameWithin(double seconds);

private:
    void UpdateIdle();

    Platform& platform_;
    bool quit_ = false;
    bool paused_ = false;
    double idleSeconds_ = 0;
    static inline bool frameUnchanged_ = false;
};

} // namespace engine
