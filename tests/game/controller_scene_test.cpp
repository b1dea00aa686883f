/*
 * Drives the game scene headless through button clicks and controller calls, and reads the outcome
 * from the "game" section of the observable state. Setup marks the player as returning, loads the
 * content and launches the scene. A test then clicks a button by name, lets frames run and
 * compares mode, state, screen, tray and board. Moves come from a first-fit player that picks,
 * places and then handles the placement. The relaunch test throws away the statistics singleton
 * and launches again, so a finished launch has to stand on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/ObservableState.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameManager.h"
#include "game/scenes/GameScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// The game scene as the app builds it, headless, with the shipped piece sets.
class GameSceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // A returning player: a first launch would start the tutorial.
        GameStats::Instance().isFirstPlay = false;
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        Launch();
    }
    // A test can call this again as a restart. The manager is reset before the scene is
    // registered, and the scene is then loaded by index 0.
    void Launch() {
        SceneManager::Reset();
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        Frames(1);
    }

    static nlohmann::json Game() { return ObservableState::Snapshot()["game"]; }
    // Invokes the click event directly, without a touch. FAIL returns from this helper alone, so
    // after a missing button the test records the failure and goes on.
    static void Click(const std::string& name) {
        for (Button* b : FindObjectsOfType<Button>(true))
            if (b->gameObject()->name == name) return b->onClick.Invoke();
        FAIL() << "no button " << name;
    }
    static std::string Screen() {
        auto* switcher = FindObjectOfType<CanvasGroupTransition>(true);
        return switcher && switcher->Target() ? switcher->Target()->gameObject()->name : "";
    }
    // A simple player: the first unlocked piece at its first fitting slot, dropped there.
    static bool PlaceFirstFit() {
        GameManager* gm = GameManager::instance;
        for (const Ref<Piece>& ref : gm->previewContainer->pieces) {
            Piece* piece = ref.Get();
            if (!piece || piece->locked) continue;
            for (int i = 0; i < 81; ++i) {
                // Walks up one column before the next: i = 9 gives (1, 0) and i = 10 gives (1, 1).
                const int x = i / 9, y = i % 9;
                if (!gm->DoPieceFit(x, y, piece->scheme)) continue;
                // The pick has to come first, because TryPlacePiece is given a position and no
                // piece.
                gm->TryPickPieceFromContainer(piece);
                Vector3 at = gm->grid->GetCellPosition(x, y);
                at.z = 0;
                if (!gm->TryPlacePiece(at)) return false;
                gm->HandlePlacePiece();
                return true;
            }
        }
        return false;
    }
};

TEST_F(GameSceneTest, EachModeStartsFromItsMenuButtonAndPlays) {
    ASSERT_EQ(Screen(), "Menus");
    ASSERT_EQ(Game()["state"], "Paused");
    for (const char* mode : {"Standard", "Timed", "Relaxing"}) {
        SCOPED_TRACE(mode);
        Click(std::string(mode) + " Button");
        Frames(3);
        nlohmann::json game = Game();
        EXPECT_EQ(game["mode"], mode);
        EXPECT_EQ(game["state"], "Active");
        EXPECT_EQ(Screen(), "In Game");
        ASSERT_EQ(game["tray"].size(), 3u);
        for (const auto& slot : game["tray"]) EXPECT_FALSE(slot.is_null());
        EXPECT_EQ(game["board"][0], ".........");

        for (int move = 0; move < 5 && Game()["state"] == "Active"; ++move) ASSERT_TRUE(PlaceFirstFit());
        const float counterBefore = Game()["timedModeCounter"].get<float>();
        Frames(2);
        game = Game();
        // Five placements and the frame present before the first one make six, so this also fails
        // if the game stopped early.
        EXPECT_EQ(game["undoFrames"], 6);
        // The counter runs upwards, by 0.1 a frame: two frames add 0.2.
        if (std::string(mode) == "Timed") {
            // Clearings give time back, so only the clock's running is certain.
            EXPECT_NEAR(game["timedModeCounter"].get<float>() - counterBefore, 0.2f, 1e-4);
        }

        // Leaving asks first.
        Click("Menu Button");
        Frames(3);
        Click("Leave Confirm Button");
        Frames(3);
        EXPECT_EQ(Game()["state"], "Paused");
        EXPECT_EQ(Screen(), "Menus");
    }
}

TEST_F(GameSceneTest, LaunchWithAGameInProgressGoesStraightBackIntoIt) {
    Click("Timed Button");
    Frames(1);
    ASSERT_TRUE(PlaceFirstFit());
    ASSERT_TRUE(PlaceFirstFit());
    const nlohmann::json before = Game();
    // Drops the statistics held in memory, so the second launch cannot simply go on with the old
    // object.
    GameStats::ResetInstance();
    Launch();
    Frames(3);
    const nlohmann::json after = Game();
    EXPECT_EQ(Screen(), "In Game");
    EXPECT_EQ(after["state"], "Active");
    EXPECT_EQ(after["mode"], "Timed");
    EXPECT_EQ(after["board"], before["board"]);
    EXPECT_EQ(after["tray"], before["tray"]) << "shapes and locks";
}

} // namespace
