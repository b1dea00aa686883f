// The staged tutorial in the game scene as the app builds it, from a fresh record, and the checks
// on the tutorial's content file.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/core/ObservableState.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Selectable.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/core/TutorialStage.h"
#include "game/scenes/GameScene.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

// Loads the game content and starts the scene made by BuildGameScene. gm is a raw pointer into the
// scene of the latest launch and cap holds the log since that launch, so a test that calls Launch
// a second time gets both renewed and its sound counts start again from zero.
class TutorialTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        Launch();
    }
    // Sounds are looked up in an empty list, so each one played leaves a warning naming it.
    void Launch() {
        cap = std::make_unique<LogCapture>();
        SceneManager::Reset();
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        ASSERT_TRUE(SFX::instance);
        // The list is swapped after the scene has created its sound player and before the first
        // frame, so sounds asked for in that frame already leave their warnings.
        SFX::instance->sfxList = std::make_shared<SFXList>();
        Frames(1);
        gm = GameManager::instance;
        ASSERT_TRUE(gm);
    }
    int Plays(const std::string& sound) const { return cap->Count(LogLevel::Warning, "Clip " + sound + " not found"); }
    static nlohmann::json Tutorial() { return ObservableState::Snapshot()["tutorial"]; }
    // Calls the click handlers directly, with no pointer or hit test involved. The first button of
    // that name ends the search; reaching FAIL means none has it. FAIL leaves only this helper, so
    // the calling test runs on after the failure.
    static void Click(const std::string& name) {
        for (Button* b : FindObjectsOfType<Button>(true))
            if (b->gameObject()->name == name) return b->onClick.Invoke();
        FAIL() << "no button " << name;
    }
    // tutorialStage counts from 1 and the list from 0, so stage 1 reads entry 0. Past the last
    // stage, or at 0, the index is outside the list, so call this only while a stage is showing.
    // The reference stays with the stage it was taken for and does not move on when the tutorial
    // does.
    const TutorialStage& Shown() const { return gm->tutorialStages[static_cast<size_t>(gm->tutorialStage - 1)]; }
    // Picks the given piece (tray slot 1) and lets go of it with its origin on slot (x, y).
    bool Drop(int x, int y) {
        // A stage deals its single piece to the middle slot. An empty slot gives false, the same
        // answer as a refused drop.
        Piece* piece = gm->previewContainer->pieces[1].Get();
        return piece && DropPiece(*gm, piece, x, y);
    }
    void PlayAllStages() {
        // The state is still Tutorial on the end screen, so the state alone would not end the
        // loop; the endScreen flag does. The stage bound keeps Shown() from being called past the
        // list, and a refused drop leaves through the assertion instead of looping for ever.
        while (GameStats::Instance().gameState == GameState::Tutorial &&
               gm->tutorialStage <= static_cast<int>(gm->tutorialStages.size()) && !Tutorial()["endScreen"].get<bool>()) {
            const Vector2Int target = Shown().placePosition;
            ASSERT_TRUE(Drop(target.x, target.y));
            Frames(4);
        }
    }

    std::unique_ptr<LogCapture> cap;
    GameManager* gm = nullptr;
};

TEST_F(TutorialTest, EachStageTakesItsPieceOnlyOnItsTargetThoughTheRestOfTheBoardLooksOpen) {
    ASSERT_EQ(GameStats::Instance().gameState, GameState::Tutorial);
    ASSERT_EQ(gm->tutorialStages.size(), 3u);
    for (int stage = 1; stage <= 3; ++stage) {
        SCOPED_TRACE(stage);
        Frames(4);
        ASSERT_EQ(gm->tutorialStage, stage);
        const TutorialStage& s = Shown();
        EXPECT_EQ(Tutorial()["stage"], stage);
        ASSERT_EQ(Tutorial()["targetSlots"].size(), s.pieceToSelect.cells.size());
        EXPECT_EQ(gm->previewContainer->GetPiecesCount(), 1);
        ASSERT_TRUE(gm->previewContainer->pieces[1]);

        // Every slot holds a block but the target's, and only the stage's own are visible.
        std::set<std::pair<int, int>> targets;
        for (const Vector2Int& t : s.TargetSlots()) targets.insert({t.x, t.y});
        // Keeps one hidden block's slot packed as x + y * 9: (4, 2) becomes 22, and 22 % 9 and 22
        // / 9 give 4 and 2 back. -1 means that no hidden block was found.
        int visible = 0, hiddenOpenLooking = -1;
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y) {
                const Cell* cell = gm->grid->elements(x, y).Get();
                // Checked in both directions: a gap outside the target fails as much as a block on
                // it.
                EXPECT_EQ(cell == nullptr, targets.count({x, y}) == 1) << x << "," << y;
                if (!cell) continue;
                if (cell->gameObject()->activeSelf()) ++visible;
                else hiddenOpenLooking = x + y * 9;
            }
        EXPECT_EQ(visible, static_cast<int>(s.occupiedPositions.size()));
        ASSERT_GE(hiddenOpenLooking, 0);

        const PieceScheme shape = gm->previewContainer->pieces[1]->scheme;
        int fits = 0;
        // Origins from -3 to 11 on both axes are tried, 225 in all, so that origins off the board
        // are covered as well. The check inside names a wrong origin, and the count catches the
        // case where nothing fits.
        for (int x = -3; x < 12; ++x)
            for (int y = -3; y < 12; ++y)
                if (gm->DoPieceFit(x, y, shape)) {
                    ++fits;
                    EXPECT_EQ(Vector2Int(x, y), s.placePosition);
                }
        EXPECT_EQ(fits, 1);

        // A drop where the board looks empty goes back to the tray and the stage stays.
        EXPECT_FALSE(Drop(hiddenOpenLooking % 9, hiddenOpenLooking / 9));
        Frames(2);
        EXPECT_EQ(gm->tutorialStage, stage);
        EXPECT_TRUE(gm->previewContainer->pieces[1]);

        ASSERT_TRUE(Drop(s.placePosition.x, s.placePosition.y));
        EXPECT_EQ(GameStats::Instance().currentScore, 0);
    }
}

TEST_F(TutorialTest, StagesAndTheEndPlayTheirSoundsAndTheEndScreenStartsAStandardGame) {
    EXPECT_EQ(Plays("tutorial-pass-stage"), 0) << "the first stage is not a pass";
    EXPECT_EQ(Plays("clear-board"), 1);
    const nlohmann::json first = Tutorial();
    EXPECT_FALSE(first["endScreen"].get<bool>());
    EXPECT_TRUE(first["hint"].is_null());
    // Set to something other than the mode expected at the end, so the later check for Standard
    // shows that the Play button chose it.
    GameStats::Instance().gameMode = GameMode::Timed;

    PlayAllStages();
    // Three stages have two passes, 1 to 2 and 2 to 3; completing the third plays the finish sound
    // instead.
    EXPECT_EQ(Plays("tutorial-pass-stage"), 2);
    EXPECT_EQ(Plays("tutorial-finish"), 1);

    const nlohmann::json end = Tutorial();
    EXPECT_TRUE(end["endScreen"].get<bool>());
    EXPECT_EQ(end["state"], "Tutorial") << "until a game is started";
    EXPECT_TRUE(end["targetSlots"].empty());
    EXPECT_FALSE(end["isFirstPlay"].get<bool>());
    ASSERT_TRUE(end["playButtonPixel"].is_array());
    EXPECT_EQ(gm->previewContainer->GetPiecesCount(), 0);
    for (const TutorialStage& s : gm->tutorialStages)
        for (const Ref<GameObject>& hint : s.objectsToActivate) EXPECT_FALSE(hint->activeSelf());
    // Read from the settings store before Play is clicked, so finishing the stages must have saved
    // the flag by itself.
    EXPECT_NE(Settings::GetString(GameStats::PREFS_GAME_STATS).find("\"isFirstPlay\":false"), std::string::npos);

    Click("Play Button");
    Frames(4);
    const nlohmann::json game = ObservableState::Snapshot()["game"];
    EXPECT_EQ(game["state"], "Active");
    EXPECT_EQ(game["mode"], "Standard");
    EXPECT_EQ(game["screen"], "In Game");
    EXPECT_EQ(gm->previewContainer->GetPiecesCount(), 3);
    for (const auto& row : game["board"]) EXPECT_EQ(row, ".........");
    EXPECT_FALSE(Tutorial()["endScreen"].get<bool>());
}

TEST_F(TutorialTest, QuittingMidwayStartsOverAndAFinishedTutorialIsNotShownAgain) {
    Frames(2);
    ASSERT_TRUE(Drop(Shown().placePosition.x, Shown().placePosition.y));
    ASSERT_EQ(gm->tutorialStage, 2);
    // Drops the record in memory, so the launch that follows has to read the stored one, as after
    // a restart.
    GameStats::ResetInstance();
    Launch();
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Tutorial);
    EXPECT_EQ(gm->tutorialStage, 1);

    PlayAllStages();
    GameStats::ResetInstance();
    Launch();
    Frames(3);
    EXPECT_EQ(ObservableState::Snapshot()["game"]["screen"], "Menus");
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Tutorial) << "as stored; the menus start the next game";
    EXPECT_EQ(Plays("tutorial-pass-stage"), 0);
}

// The content file: each fault names the file and the entry; the shipped file passes.
TEST(TutorialContentTest, FaultsNameTheFileAndTheStage) {
    // A valid stage put ahead of each faulty one, so the message has to name entry 1 and not
    // merely the first. Its two cells, on (7, 0) and (8, 0), end exactly on the last column.
    const std::string ok =
        R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}, {"x": 1, "y": 0}]},
            "target": {"x": 7, "y": 0}, "occupied": [{"x": 0, "y": 0}]})";
    // expected is what follows the file and entry prefix in the message. With target (8, 0) the
    // cell at offset 1 lands on 8 + 1 = 9, one past the last column. 4294967296 is 2 to the 32nd:
    // cut down to 32 bits it would turn into an ordinary-looking 0, so it must be refused before
    // any narrowing.
    struct Case {
        const char* stage;
        const char* expected;
    } cases[] = {
        {R"({"piece": {"cells": [{"x": 0, "y": 0}]}, "target": {"x": 0, "y": 0}})", "\"caption\""},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": []}, "target": {"x": 0, "y": 0}})",
         "\"piece\": a shape without cells"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}, {"x": 0, "y": 0}]},
             "target": {"x": 0, "y": 0}})",
         "\"piece\": cell (0, 0) listed twice"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}, {"x": 1, "y": 0}]},
             "target": {"x": 8, "y": 0}})",
         "\"target\": the piece would cover (9, 0), off the board"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}]}, "target": {"x": 2}})",
         "\"target\": a slot's \"y\""},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}, {"x": 1, "y": 0}]},
             "target": {"x": 3, "y": 3}, "occupied": [{"x": 1, "y": 1}, {"x": 4, "y": 3}]})",
         "\"occupied\"[1]: (4, 3) is one of the target's slots"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}]}, "target": {"x": 3, "y": 3},
             "occupied": [{"x": -1, "y": 1}]})",
         "\"occupied\"[0]: (-1, 1) is off the board"},
        // Offsets and slots near the end of int are refused before they are added together.
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 2147483647, "y": 0}]},
             "target": {"x": 1, "y": 0}})",
         "\"piece\": cell (2147483647, 0) lies beyond 16 from the origin"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 0, "y": 0}]},
             "target": {"x": 2147483647, "y": 0}})",
         "\"target\": a slot's \"x\" 2147483647 is out of range"},
        {R"({"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 4294967296, "y": 0}]},
             "target": {"x": 1, "y": 0}})",
         "\"piece\": a cell's \"x\" 4294967296 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        std::vector<Grainfall::TutorialStageContent> out;
        std::string error;
        LogCapture cap;
        EXPECT_FALSE(Grainfall::TutorialContentLoader::Parse(
            std::string(R"({"stages": [)") + ok + ", " + c.stage + "]}", "stages.json", 9, out, &error));
        EXPECT_NE(error.find(std::string("stages.json: \"stages\"[1]: ") + c.expected), std::string::npos) << error;
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
        // The first stage was valid, yet nothing is handed out: one bad entry refuses the whole
        // list.
        EXPECT_TRUE(out.empty());
    }
    std::vector<Grainfall::TutorialStageContent> out;
    std::string error;
    EXPECT_FALSE(Grainfall::TutorialContentLoader::Parse(R"({"stages": []})", "stages.json", 9, out, &error));
    EXPECT_NE(error.find("stages.json: \"stages\": no stage listed"), std::string::npos) << error;

    ASSERT_TRUE(Grainfall::TutorialContentLoader::Load(Grainfall::TutorialContentLoader::DefaultPath(), 9, out, &error))
        << error;
    ASSERT_EQ(out.size(), 3u);
    for (const auto& stage : out) EXPECT_FALSE(stage.captionKey.empty());
}

} // namespace
