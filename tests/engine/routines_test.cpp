/*
 * Checks when coroutines resume, what ends them, and how long the application may idle between
 * frames. Routines are started on a host component and then driven by stepping frames of 0.1 s, so
 * each expected wait can be counted in whole frames. Most routines report through a log or counter
 * held by reference, which the test compares after each step. The last test runs single frames by
 * hand and reads the idle time that pending routines, tweens and touches leave.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/tween/Tween.h"
#include "engine/log/Log.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
struct Host : Component {};

class RoutinesTest : public EngineTest {
protected:
    Host* host = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
};

// The coroutine keeps a reference to log, not a copy, so the vector must outlive the routine.
Routine Steps(std::vector<std::string>& log) {
    log.push_back("start");
    co_await NextFrame();
    log.push_back("frame");
    co_await WaitForSeconds(0.25);
    log.push_back("seconds");
    co_await WaitForEndOfFrame();
    log.push_back("end");
}

// The count goes up before the first wait, so it reads one more than the frames resumed: starting
// and then running 2 frames gives 3. The loop has no exit, so a routine like this leaves the count
// of running ones only when something stops it.
Routine Counting(int& ticks) {
    for (;;) {
        ++ticks;
        co_await NextFrame();
    }
}
} // namespace

TEST_F(RoutinesTest, RunsAtOnceThenResumesAsEachWaitEnds) {
    std::vector<std::string> log;
    RoutineHandle h = host->StartCoroutine(Steps(log));
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    Frames(1);
    EXPECT_EQ(log.back(), "frame");
    Frames(2); // 0.2 s of the 0.25 s
    EXPECT_EQ(log.back(), "frame");
    Frames(1); // 0.3 s: resumes, then the end-of-frame wait ends in the same frame
    EXPECT_EQ(log, (std::vector<std::string>{"start", "frame", "seconds", "end"}));
    EXPECT_FALSE(Routines::IsRunning(h));
    EXPECT_EQ(Routines::Count(), 0u);
}

TEST_F(RoutinesTest, ScaledAndRealSecondsDiffer) {
    bool scaled = false, real = false;
    // The flag and the choice of clock are parameters, so the coroutine's own frame holds them.
    // Captures would live in the lambda object instead, which would then have to outlast the
    // routine.
    auto wait = [](bool& flag, bool realtime) -> Routine {
        if (realtime)
            co_await WaitForSecondsRealtime(0.3);
        else
            co_await WaitForSeconds(0.3);
        flag = true;
    };
    // Each 0.1 s frame now adds 0.05 s of game time. After 3 frames the real clock has reached 0.3
    // s and the scaled one 0.15 s; the scaled wait needs 6 frames.
    Time::timeScale(0.5f);
    host->StartCoroutine(wait(scaled, false));
    host->StartCoroutine(wait(real, true));
    Frames(3);
    EXPECT_TRUE(real);
    EXPECT_FALSE(scaled);
    Frames(3);
    EXPECT_TRUE(scaled);
}

TEST_F(RoutinesTest, UntilChildAndFixedStep) {
    bool gate = false;
    std::vector<std::string> log;
    // Both lambdas capture, and a coroutine reaches its captures through the lambda object. They
    // are named locals so that they stay alive while the frames below run.
    auto child = [&log]() -> Routine {
        log.push_back("child");
        co_await NextFrame();
        log.push_back("child done");
    };
    auto parent = [&]() -> Routine {
        co_await WaitUntil([&] { return gate; });
        log.push_back("gate");
        co_await child();
        log.push_back("after child");
        co_await WaitForFixedUpdate();
        log.push_back("fixed");
    };
    host->StartCoroutine(parent());
    Frames(3);
    EXPECT_TRUE(log.empty());
    gate = true;
    // The parent passes the gate and starts the child within this same frame, so both entries
    // appear together.
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"gate", "child"}));
    Frames(1);
    // The child logs its last line and the parent resumes in one frame; otherwise "child done"
    // would still be at the back.
    EXPECT_EQ(log.back(), "after child");
    Frames(1);
    EXPECT_EQ(log.back(), "fixed");
}

TEST_F(RoutinesTest, StopsWhenStoppedDeactivatedOrRemoved) {
    int a = 0, b = 0, c = 0;
    RoutineHandle ha = host->StartCoroutine(Counting(a));
    auto* other = GameObject::Create("other")->AddComponent<Host>();
    other->StartCoroutine(Counting(b));
    auto* third = GameObject::Create("third")->AddComponent<Host>();
    third->StartCoroutine(Counting(c));
    Frames(2);
    EXPECT_EQ(a, 3);
    // Three ways to end a routine: stopping the handle and deactivating the object both act before
    // the next frame, so a and b stay at 3. Destroy waits for the end of the frame, so c gets one
    // more tick.
    host->StopCoroutine(ha);
    other->gameObject()->SetActive(false);
    Destroy(third->gameObject());
    Frames(3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 4) << "a removal at the end of the frame lets the routine run that frame";
    EXPECT_EQ(Routines::Count(), 0u);
    other->gameObject()->SetActive(true);
    Frames(1);
    EXPECT_EQ(b, 3) << "switching back on does not restart routines";
}

TEST_F(RoutinesTest, RoutineThatRemovesItsOwnObjectEndsCleanly) {
    std::vector<std::string> log;
    auto selfKill = [&]() -> Routine {
        co_await NextFrame();
        // The object goes at once, but the body runs on to its next co_await and is dropped there.
        // What follows this call uses log, a local of the test, and not the host.
        DestroyImmediate(host->gameObject());
        log.push_back("still running");
        co_await NextFrame();
        log.push_back("never");
    };
    host->StartCoroutine(selfKill());
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"still running"}));
    EXPECT_EQ(Routines::Count(), 0u);
}

TEST_F(RoutinesTest, CannotStartOnInactiveObject) {
    LogCapture cap;
    int n = 0;
    host->gameObject()->SetActive(false);
    EXPECT_FALSE(host->StartCoroutine(Counting(n)));
    // Calling Counting runs none of its body; StartCoroutine does that. A refused start therefore
    // leaves n at 0.
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Coroutine couldn't be started because the game object 'host' is inactive!"));
}

namespace {
// Stands in for the renderer: reports every frame as looking like the last one.
struct StillPicture : FrameSystem {
    StillPicture() { Application::AddSystem(this); }
    ~StillPicture() override { Application::RemoveSystem(this); }
    void OnLateUpdate() override { Application::FrameUnchanged(); }
};

Routine WaitThenNothing(double seconds) { co_await WaitForSeconds(static_cast<float>(seconds)); }
// The test never sets the flag, so this routine stays pending and its condition has to be checked
// on every frame.
Routine WaitUntilFlag(const bool& flag) {
    co_await WaitUntil([&flag] { return flag; });
}
} // namespace

// A still frame lets a real-time platform wait: until the earliest timed wake-up, at most the idle
// limit, and not at all while anything still needs frames.
TEST_F(RoutinesTest, StillFramesWaitForTheNextTimedEventAndBusyOnesDoNot) {
    StillPicture still;
    const double limit = Application::kMaxIdleSeconds;
    bool flag = false;
    // Each case holds something to start and the idle time expected after one frame. For a timed
    // wait that is the time left, capped at the limit; 0 means the next frame is due at once.
    const struct {
        const char* what;
        std::function<void()> start;
        double idle;
    } cases[] = {
        {"nothing under way", [] {}, limit},
        // The frame run after the start takes 0.1 s of the wait.
        {"a routine waking in 0.2 s", [&] { host->StartCoroutine(WaitThenNothing(0.2)); }, 0.1},
        {"a routine waking after the limit", [&] { host->StartCoroutine(WaitThenNothing(5)); }, limit},
        {"a routine counting frames", [&] { host->StartCoroutine(WaitUntilFlag(flag)); }, 0},
        {"a tween", [&] { Tweens::Scale(host->transform(), 2.0f, 1.0f); }, 0},
        {"a finger down", [] { Input::QueueTouchDown(1, {5, 5}); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers from the case before must go first: a tween or a held finger would force the
        // idle time to 0 in the cases after it.
        Routines::Clear();
        Tweens::Clear();
        Input::Reset();
        c.start();
        app->RunFrame();
        EXPECT_NEAR(app->idleSeconds(), c.idle, 1e-6);
    }
    // A frame that drew something new never waits.
    Routines::Clear();
    Tweens::Clear();
    Input::Reset();
    Application::RemoveSystem(&still);
    app->RunFrame();
    EXPECT_EQ(app->idleSeconds(), 0);
    // Something outside the frame can ask for one sooner.
    Application::AddSystem(&still);
    app->RunFrame();
    // With nothing pending, the frame just run would allow the full limit. A request made after
    // the frame still shortens that wait.
    app->RequestFrameWithin(0.01);
    EXPECT_NEAR(app->idleSeconds(), 0.01, 1e-9);
}
