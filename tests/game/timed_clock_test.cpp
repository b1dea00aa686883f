// The timed clock as the store keeps it: a killed app gives back at most the last second, and
// going to the background or quitting keeps the time to the frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/storage/Settings.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

class StoredClockTest : public GameTest {
protected:
    StoredClockTest() : GameTest(0.1) {}
    void SetUp() override {
        GameTest::SetUp();
        Pieces singles;
        singles.schemes = {PieceScheme({{0, 0}}, 1)};
        gm = BuildControllerScene({singles}).controller;
        Frames(1);
        GameStats::Instance().gameMode = GameMode::Timed;
        gm->StartGame();
    }
    // The clock of the record as a relaunch would read it.
    static float Stored() {
        GameStats stored;
        EXPECT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS, ""), stored));
        return stored.timedModeCounter;
    }
    static float Counter() { return GameStats::Instance().timedModeCounter; }

    GameManager* gm = nullptr;
};

TEST_F(StoredClockTest, TheStoredClockIsNeverMoreThanASecondBehindWhileItRuns) {
    for (int frame = 0; frame < 45; ++frame) {
        Frames(1);
        ASSERT_GT(Stored(), Counter() - 1.05f) << "at " << Counter() << " s";
        ASSERT_LE(Stored(), Counter());
    }
    // A clock that stands still (the game left for the menus) is not written again and again.
    gm->BackToMenu();
    const float left = Stored();
    Frames(30);
    EXPECT_EQ(Stored(), left);
}

TEST_F(StoredClockTest, PausingOrQuittingTheAppStoresTheClockToTheFrame) {
    Frames(13);
    app->SetPaused(true);
    EXPECT_FLOAT_EQ(Stored(), Counter());
    app->SetPaused(false);
    Frames(4);
    const float atQuit = Counter();
    SceneManager::Reset();
    EXPECT_FLOAT_EQ(Stored(), atQuit);
}

} // namespace
