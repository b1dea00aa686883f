// The main menu's mode carousel and the leave-game warning, in the game scene as the app builds it.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/ObservableState.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/scenes/GameScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// Loads the game scene anew for each test, presses its buttons by object name and reads the
// results from the published state. SetUp puts the player state and the content in place before
// the scene is built.
class MenusTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        GameStats::Instance().isFirstPlay = false; // a returning player: straight to the menus
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        // Reset comes first so that "Game" is the first scene added and takes index 0, the one
        // loaded next.
        SceneManager::Reset();
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        Frames(3);
    }

    // Returned by value: a copy kept in a test, such as `before`, stays as it was while later
    // frames change the game.
    static nlohmann::json Menus() { return ObservableState::Snapshot()["menus"]; }
    static nlohmann::json Game() { return ObservableState::Snapshot()["game"]; }
    // Invokes onClick on the first button with this name, so no pointer position is involved. A
    // match that isn't interactable ends the search without a failure; the checks after the click
    // have to show that nothing changed.
    static void Click(const std::string& name) {
        for (Button* b : FindObjectsOfType<Button>(true))
            if (b->gameObject()->name == name) {
                // A greyed or still fading button takes no click, as under a finger.
                if (b->IsInteractable()) b->onClick.Invoke();
                return;
            }
        // FAIL returns from Click alone: the calling test is marked failed but carries on with its
        // next line.
        FAIL() << "no button " << name;
    }
    static std::string StoredGame() { return Settings::GetString(GameStats::PREFS_GAME_STATS); }
};

TEST_F(MenusTest, PagingTheCarouselChoosesTheModeAndGreysTheArrowsAtTheEnds) {
    nlohmann::json menus = Menus();
    ASSERT_FALSE(menus.is_null());
    EXPECT_EQ(menus["targetPage"], 0);
    EXPECT_EQ(menus["mode"], "Standard");
    EXPECT_FALSE(menus["prevInteractable"].get<bool>());
    EXPECT_TRUE(menus["nextInteractable"].get<bool>());

    struct Step {
        const char* button;
        int page;
        const char* mode;
        bool prevOn, nextOn;
    } steps[] = {
        {"Next Mode Button", 1, "Timed", true, true},
        {"Next Mode Button", 2, "Relaxing", true, false},
        {"Next Mode Button", 2, "Relaxing", true, false}, // greyed: the click does nothing
        {"Previous Mode Button", 1, "Timed", true, true},
        {"Previous Mode Button", 0, "Standard", false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to " + s.mode);
        Click(s.button);
        Frames(3);
        menus = Menus();
        EXPECT_EQ(menus["targetPage"], s.page);
        EXPECT_EQ(menus["page"], s.page) << "the glide has ended on it";
        EXPECT_EQ(menus["mode"], s.mode);
        // The page index is cast straight to GameMode, so the order of the pages must match the
        // enum: page 1 is Timed and page 2 Relaxing.
        EXPECT_EQ(GameStats::Instance().gameMode, static_cast<GameMode>(s.page));
        EXPECT_EQ(menus["prevInteractable"].get<bool>(), s.prevOn);
        EXPECT_EQ(menus["nextInteractable"].get<bool>(), s.nextOn);
    }
}

TEST_F(MenusTest, PlayStartsTheChosenModeAndTheMenusComeBackOnItsPage) {
    // Moves off page 0 first, so that the Timed game below can't come from the default mode.
    Click("Next Mode Button");
    Frames(3);
    Click("Play Button");
    Frames(3);
    EXPECT_EQ(Game()["mode"], "Timed");
    EXPECT_EQ(Game()["state"], "Active");
    EXPECT_EQ(Game()["screen"], "In Game");

    Click("Menu Button");
    Frames(3);
    Click("Leave Confirm Button");
    Frames(5);
    EXPECT_EQ(Game()["screen"], "Menus");
    EXPECT_EQ(Menus()["page"], 1);
    EXPECT_EQ(Menus()["mode"], "Timed");

    // Each card plays its own mode too.
    Click("Relaxing Button");
    Frames(3);
    // The card was clicked while the carousel rested on Timed, so this mode comes from the card
    // and not from the page.
    EXPECT_EQ(Game()["mode"], "Relaxing");
    EXPECT_EQ(Game()["state"], "Active");
}

TEST_F(MenusTest, LeavingAGameAsksFirstAndCancelCarriesOnWithTheSameGame) {
    Click("Next Mode Button");
    Frames(3);
    Click("Play Button");
    Frames(3);
    const nlohmann::json before = Game();
    ASSERT_EQ(before["state"], "Active");

    Click("Menu Button");
    Frames(3);
    EXPECT_TRUE(Menus()["warningShown"].get<bool>());
    EXPECT_EQ(Game()["state"], "Paused");
    EXPECT_EQ(Game()["screen"], "In Game");
    Frames(5);
    EXPECT_EQ(Game()["timedModeCounter"], before["timedModeCounter"]) << "the clock stops while it asks";

    Click("Leave Cancel Button");
    Frames(3);
    nlohmann::json after = Game();
    EXPECT_FALSE(Menus()["warningShown"].get<bool>());
    EXPECT_EQ(after["state"], "Active");
    EXPECT_EQ(after["screen"], "In Game");
    EXPECT_EQ(after["board"], before["board"]);
    EXPECT_EQ(after["tray"], before["tray"]);
    // The counter counts up, so once the game resumes it must gain more than 0.2 on the value
    // taken before the pause.
    EXPECT_GT(after["timedModeCounter"].get<float>(), before["timedModeCounter"].get<float>() + 0.2f);

    // The back key answers the open question with "stay"; a second press on the leave button
    // while it is open changes nothing.
    Click("Menu Button");
    // No frame runs between the two presses. If the second one recorded Paused as the state to go
    // back to, staying would leave the game paused and the Active check below would fail.
    Click("Menu Button");
    Frames(3);
    Input::QueueKey(KeyCode::Escape, true);
    Frames(1);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(3);
    EXPECT_FALSE(Menus()["warningShown"].get<bool>());
    EXPECT_EQ(Game()["state"], "Active");
}

TEST_F(MenusTest, ConfirmingShowsTheMenusWithoutSaving) {
    Click("Play Button");
    Frames(3);
    ASSERT_EQ(Game()["state"], "Active");
    const std::string saved = StoredGame();
    // Without this, two empty strings would satisfy the comparison after leaving.
    ASSERT_FALSE(saved.empty());

    Click("Menu Button");
    Frames(3);
    Click("Leave Confirm Button");
    Frames(5);
    EXPECT_EQ(Game()["screen"], "Menus");
    EXPECT_EQ(Game()["state"], "Paused");
    EXPECT_FALSE(Menus()["warningShown"].get<bool>());
    EXPECT_EQ(StoredGame(), saved) << "a relaunch still resumes the game left";
    // The live state is Paused by now, while the stored text still holds Active, as the enum's
    // integer.
    EXPECT_EQ(nlohmann::json::parse(saved)["gameState"], static_cast<int>(GameState::Active));
}

TEST_F(MenusTest, CancellingOutsideARunningGameKeepsItsState) {
    // The question over a tutorial step goes back to that step, not to a running game.
    Click("Play Button");
    Frames(3);
    // Set by hand, with no tutorial run: cancelling has to restore whatever state the question
    // interrupted, not a fixed Active.
    GameStats::Instance().gameState = GameState::Tutorial;
    Click("Menu Button");
    Frames(3);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused);
    Click("Leave Cancel Button");
    Frames(3);
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Tutorial);
}

} // namespace
