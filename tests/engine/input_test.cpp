/*
 * Queues raw touch, mouse and key events, runs frames, and compares what polling calls and
 * subscribed listeners report afterwards. Queued events show up only once a frame has run, so the
 * order of queueing, Frames and checking matters throughout. A scripted run then takes the same
 * path from text, and two parser tests check accepted and refused text for scripts and the command
 * line. Listeners capture locals by reference and are keyed by this, so they have to be
 * unsubscribed before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/ScriptPlayer.h"
#include "engine/platform/Screen.h"
#include "support/EngineFixture.h"

using namespace engine;

// Finger 0 is lifted in frame 2 while finger 1 stays down, which is why the primary button still
// reads as held there. In frame 3 down0 is raised before up1 although the lift was queued first,
// so the expected list is not simply the queueing order.
TEST_F(EngineTest, FingersTrackDownMoveUpAndTheirDelta) {
    std::vector<std::string> events;
    Input::onFingerDown.Subscribe(this, [&](const Finger& f) { events.push_back("down" + std::to_string(f.index)); });
    Input::onFingerUp.Subscribe(this, [&](const Finger& f) { events.push_back("up" + std::to_string(f.index)); });
    // Finger 1 starts at y 1100 and so counts as over the interface; finger 0 at y 100 does not.
    // That leaves one finger for the default filter below.
    Input::SetPointerOverInterfaceQuery([](Vector2 p) { return p.y > 1000; });

    Input::QueueTouchDown(0, {100, 100});
    Input::QueueTouchUp(0, {100, 100}); // lifted before a frame saw it down: lifted a frame later
    Input::QueueTouchDown(1, {50, 1100});
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "touches count as the primary button";
    EXPECT_EQ(Input::mousePosition(), Vector2(100, 100)) << "the mouse follows the first touch";
    FingerFilter use; // ignores fingers that started over the interface
    EXPECT_EQ(use.GetFingers().size(), 1u);
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButton(0));
    Input::QueueTouchUp(1, {50, 1100});
    Input::QueueTouchDown(0, {10, 10});
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 1);
    Input::QueueTouchMove(0, {40, 30});
    Frames(1);
    // The delta covers one frame's movement: (40,30) minus (10,10) is (30,20). With no move
    // queued, the next frame reads (0,0) even though the finger is still down.
    EXPECT_EQ(Input::GetScreenDelta(use.GetFingers()), Vector2(30, 20));
    Frames(1);
    EXPECT_EQ(Input::GetScreenDelta(use.GetFingers()), Vector2(0, 0));
    Input::QueueTouchUp(0, {40, 30});
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(events, (std::vector<std::string>{"down0", "down1", "up0", "down0", "up1", "up0"}));
    Input::onFingerDown.Unsubscribe(this);
    Input::onFingerUp.Unsubscribe(this);
    // The query is set through a static call, so it is cleared here rather than left in force
    // after this test.
    Input::SetPointerOverInterfaceQuery(nullptr);
}

// Down and up are queued together, yet the first frame must still see the key held; the release is
// put off to the second frame so that a quick press is not lost.
TEST_F(EngineTest, KeysAreDownForOneFrame) {
    Input::QueueKey(KeyCode::Escape, true);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Frames(1);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    // Names also work as aliases and without regard to the case of a letter: "back" gives Escape
    // and "t" gives T. An unknown name yields an empty result instead of a default key.
    EXPECT_EQ(KeyCodeFromName("back"), KeyCode::Escape);
    EXPECT_EQ(KeyCodeFromName("t"), KeyCode::T);
    EXPECT_EQ(KeyCodeFromName("7"), KeyCode::Alpha7);
    EXPECT_FALSE(KeyCodeFromName("Hyper"));
}

// Key presses reach their listeners at the start of the frame in the order pressed, a key held
// down is one press, and a listener that uses a key hides it from the rest of the frame.
TEST_F(EngineTest, KeyPressesAreRaisedInOrderOnceAndCanBeUsedUp) {
    std::vector<KeyCode> heard;
    Input::onKeyDown.Subscribe(this, [&](KeyCode k) {
        heard.push_back(k);
        // Using the key hides only the press from GetKeyDown; GetKey keeps reporting Return as
        // held.
        if (k == KeyCode::Return) Input::UseKey(k);
    });
    Input::QueueKey(KeyCode::Alpha2, true);
    Input::QueueKey(KeyCode::Return, true);
    Input::QueueKey(KeyCode::Alpha2, true); // a repeat while held
    Frames(1);
    EXPECT_EQ(heard, (std::vector<KeyCode>{KeyCode::Alpha2, KeyCode::Return}));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Alpha2));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return));
    EXPECT_TRUE(Input::GetKey(KeyCode::Return));
    // Both keys stay down through these frames, so a listener raised per frame instead of per
    // press would push the count past two.
    Frames(3);
    EXPECT_EQ(heard.size(), 2u);
    Input::onKeyDown.Unsubscribe(this);
    EXPECT_EQ(KeyCodeFromName("RightShoulder"), KeyCode::RightShoulder);
    EXPECT_EQ(KeyCodeFromName("down"), KeyCode::DownArrow);
    EXPECT_STREQ(KeyCodeName(KeyCode::LeftShoulder), "LeftShoulder");
}

TEST_F(EngineTest, TheKeyboardIsInUseFromAKeyPressUntilTheNextFingerOrClick) {
    EXPECT_FALSE(Input::keyboardInUse());
    Input::QueueKey(KeyCode::DownArrow, true);
    Frames(1);
    EXPECT_TRUE(Input::keyboardInUse());
    Input::QueueKey(KeyCode::DownArrow, false);
    Input::QueueMouseMove({10, 10}); // a pointer passing by is not a press
    // The key release is processed here too, so letting go of the key does not end keyboard use
    // either.
    Frames(2);
    EXPECT_TRUE(Input::keyboardInUse());
    Input::QueueTouchDown(0, {10, 10});
    Frames(1);
    EXPECT_FALSE(Input::keyboardInUse());
    Input::QueueTouchUp(0, {10, 10});
    // The finger's lift and the key press fall in the same frame; a lift is no new press, so the
    // keyboard wins.
    Input::QueueKey(KeyCode::Space, true);
    Frames(1);
    EXPECT_TRUE(Input::keyboardInUse());
    Input::QueueMouseButton(0, true);
    Frames(1);
    EXPECT_FALSE(Input::keyboardInUse());
}

TEST_F(EngineTest, ScriptDrivesTheSameInputPath) {
    // The script's y is flipped against this height: 1280 - 200 = 1080 for the tap, and the drag
    // runs from (0,0) to (100,100).
    Screen::SetSize(720, 1280);
    std::string error;
    auto script = ScriptPlayer::Parse("# a tap, then a drag\n"
                                      "tap 100 200\n"
                                      "wait 0.2\n"
                                      "drag 0 1280 100 1180 0.2\n"
                                      "key Escape\n"
                                      "state /dev/null\n",
                                      "t.txt", error);
    ASSERT_TRUE(script) << error;
    std::vector<Vector2> downs;
    Input::onFingerDown.Subscribe(this, [&](const Finger& f) { downs.push_back(f.screenPosition); });
    std::vector<Vector2> positions;
    bool sawEscape = false;
    int frames = 0;
    // The frame limit keeps a script that never finishes from hanging the run. BeforeFrame has to
    // come before RunFrame so that the frame sees the events it queues.
    while (!script->finished() && frames < 50) {
        script->BeforeFrame();
        app->RunFrame();
        ASSERT_TRUE(script->AfterFrame());
        // Positions are kept only while a finger is down, so the last entry is the drag's final
        // held point.
        if (Input::touchCount() > 0) positions.push_back(Input::mousePosition());
        // The press is visible for a single frame, so it is accumulated over the loop instead of
        // read at the end.
        sawEscape |= Input::GetKeyDown(KeyCode::Escape);
        ++frames;
    }
    Input::onFingerDown.Unsubscribe(this);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0], Vector2(100, 1080)) << "script y runs down from the top";
    EXPECT_EQ(downs[1], Vector2(0, 0));
    EXPECT_EQ(positions.back(), Vector2(100, 100)) << "the drag ends where it was told";
    EXPECT_TRUE(sawEscape);
}

// Messages are compared whole: source name, line number counted from 1, the problem, then the
// offending line in quotes. A drag without its duration and one of 86400 seconds share a message,
// since it states both the arguments and the range.
TEST(ScriptPlayerParse, BadLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"tap 1\n", "s:1: tap needs X Y: 'tap 1'"},
        {"wait 1\nfly 2 3\n", "s:2: unknown command 'fly': 'fly 2 3'"},
        {"key Hyper\n", "s:1: unknown key 'Hyper': 'key Hyper'"},
        {"frames -3\n", "s:1: frames needs a whole number (0 to 1000000000): 'frames -3'"},
        {"frames 99999999999\n", "s:1: frames needs a whole number (0 to 1000000000): 'frames 99999999999'"},
        {"drag 1 2 3 4\n", "s:1: drag needs X1 Y1 X2 Y2 SECONDS (0 to 3600): 'drag 1 2 3 4'"},
        {"drag 1 2 3 4 86400\n", "s:1: drag needs X1 Y1 X2 Y2 SECONDS (0 to 3600): 'drag 1 2 3 4 86400'"},
        {"up now\n", "s:1: up takes no arguments: 'up now'"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(ScriptPlayer::Parse(text, "s", error)) << text;
        EXPECT_EQ(error, expected);
    }
}

TEST(CommandLine, ParsesOptionsAndRejectsBadOnes) {
    std::string error;
    auto o = ParseCommandLine({"--headless", "--frames", "12", "--fixed-dt", "0.1", "--seed", "42", "--size",
                               "540x960", "--data-dir", "/tmp/x"},
                              error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->frames, 12);
    EXPECT_DOUBLE_EQ(o->fixedDt, 0.1);
    EXPECT_EQ(o->seed, 42u);
    EXPECT_EQ(o->width, 540);
    EXPECT_EQ(o->dataDir, "/tmp/x");
    // These cover an absent value, text in place of a number, a zero time step, a negative seed,
    // an unknown option, and a size that is well formed but still refused.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--frames"}, {"--frames", "x"}, {"--fixed-dt", "0"},
                                         {"--seed", "-1"}, {"--size", "10x10"}, {"--what"}}) {
        EXPECT_FALSE(ParseCommandLine(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}
