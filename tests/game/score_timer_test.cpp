/*
 * A timer is driven frame by frame while its progress reports and finish calls are recorded in the
 * fixture. MakeTimer subscribes both callbacks, StartTimer or enabling the object begins the
 * count, and Frames moves it on by a quarter second at a time. The quarter steps are exact in
 * binary, which is why the progress lists can be compared for equality.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/core/Timer.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Frames of a quarter second, so the counts land exactly on their ends.
class TimerTest : public EngineTest {
protected:
    TimerTest() : EngineTest(0.25) {}

    // Passing active as false lets the length, the flag and the callbacks be set before the timer
    // is enabled, which a start on enable depends on.
    Timer* MakeTimer(float seconds, bool startOnEnable = false, bool active = true) {
        GameObject* go = GameObject::Create("Timer");
        go->SetActive(active);
        Timer* timer = go->AddComponent<Timer>();
        timer->time = seconds;
        timer->startOnEnable = startOnEnable;
        timer->onUpdatePercentage.Subscribe([this](float p) { progress.push_back(p); });
        timer->onFinish.Subscribe([this] { ++finished; });
        return timer;
    }

    std::vector<float> progress;
    int finished = 0;
};

TEST_F(TimerTest, ReportsProgressEachFrameThenOneAndFinishesOnce) {
    LogCapture cap;
    Timer* timer = MakeTimer(1);
    timer->StartTimer();
    // StartTimer reports 0 itself, before a frame has run. Four frames of 0.25 s then give 0.25,
    // 0.5, 0.75 and 1, with the finish call on the last.
    EXPECT_EQ(progress, std::vector<float>{0});
    Frames(3);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(timer->IsRunning());
    Frames(1);
    EXPECT_EQ(progress, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "counting 0.25"));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "counting 1"));
    Frames(3);
    EXPECT_EQ(finished, 1);
}

TEST_F(TimerTest, StartingAgainRestartsTheCountAndStoppingEndsItWithoutFinishing) {
    Timer* timer = MakeTimer(0.5f);
    timer->StartTimer();
    Frames(1);
    timer->StartTimer();
    // Half a second takes two frames, so one frame reports 0.5. Starting again drops that progress
    // and reports 0 anew, and the abandoned count never reaches the finish call.
    EXPECT_EQ(progress, (std::vector<float>{0, 0.5f, 0}));
    Frames(2);
    EXPECT_EQ(progress, (std::vector<float>{0, 0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(finished, 1);

    progress.clear();
    timer->StartTimer();
    timer->StopTimer();
    // Four frames are 1 s, twice the timer's length, so a count that had survived StopTimer would
    // show up here.
    Frames(4);
    EXPECT_EQ(progress, std::vector<float>{0});
    EXPECT_EQ(finished, 1);
}

TEST_F(TimerTest, ANoneOrNegativeLengthFinishesAtOnce) {
    for (float seconds : {0.0f, -2.0f}) {
        SCOPED_TRACE(seconds);
        // Both lengths share the fixture's records, so these are cleared for each pass. No frame
        // runs: the single report of 1, with no 0 before it, comes from StartTimer itself.
        progress.clear();
        finished = 0;
        MakeTimer(seconds)->StartTimer();
        EXPECT_EQ(progress, std::vector<float>{1});
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(TimerTest, StartsOnEnableOnlyWhenAskedTo) {
    Timer* asked = MakeTimer(0.25f, true, false);
    Timer* notAsked = MakeTimer(0.25f, false, false);
    EXPECT_TRUE(progress.empty());
    notAsked->gameObject()->SetActive(true);
    EXPECT_TRUE(progress.empty());
    // Enabling reports 0 at once, and one frame covers the whole 0.25 s length.
    asked->gameObject()->SetActive(true);
    Frames(1);
    EXPECT_EQ(progress, (std::vector<float>{0, 1}));
    EXPECT_EQ(finished, 1);
}

} // namespace
