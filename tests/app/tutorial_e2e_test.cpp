// The real app, headless, on a first launch: a finger drags each tutorial piece onto its target,
// the end screen comes up, and its Play button starts a Standard game. A tutorial left midway
// starts over, so every run plays from the first stage on a fresh record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/StoredGameApp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class TutorialAppTest : public ::testing::Test {
protected:
    // A fresh data folder of a player who answered the consent question but has no progress yet.
    std::string FreshData(int run) const {
        const std::string data = (dir / ("data" + std::to_string(run))).string();
        EXPECT_TRUE(SeedAnsweredConsent(data));
        return data;
    }
    // Runs the script on a fresh record and returns the state it wrote at its end.
    nlohmann::json Run(int run, const std::string& body) {
        const fs::path script = dir / ("run" + std::to_string(run) + ".txt");
        const fs::path state = dir / ("state" + std::to_string(run) + ".json");
        std::ofstream(script) << AfterStartup("wait 1\n" + body + "state " + state.string() + "\n");
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed 3 --data-dir " + FreshData(run) + " --script " +
                                script.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(state);
        return nlohmann::json::parse(f, nullptr, false);
    }
    // From the given piece's origin to the target's origin slot, in small steps; then the blocks
    // thrown off by the stage change are left to settle and go.
    static std::string Drag(const nlohmann::json& state) {
        const nlohmann::json& game = state["game"];
        const nlohmann::json& target = state["tutorial"]["targetSlots"][0];
        const nlohmann::json& from = game["trayPiecePixels"][1];
        const nlohmann::json& to = game["boardSlotPixels"][target[0].get<int>() + target[1].get<int>() * 9];
        return stored_game::Drag(from, to, 4);
    }

    static std::string TapAt(const nlohmann::json& pixel) {
        std::ostringstream s;
        s << "tap " << pixel[0].get<double>() << " " << pixel[1].get<double>() << "\n";
        return s.str();
    }
    // Tray piece `piece` dragged with its origin onto board slot (x, y), quickly.
    static std::string DragTo(const nlohmann::json& game, int piece, int x, int y) {
        const nlohmann::json& from = game["trayPiecePixels"][piece];
        const nlohmann::json& to = game["boardSlotPixels"][x + y * 9];
        const double fx = from[0], fy = from[1], tx = to[0], ty = to[1];
        std::ostringstream s;
        s << "down " << fx << " " << fy << "\n";
        for (int i = 1; i <= 5; ++i) s << "move " << fx + (tx - fx) * i / 5 << " " << fy + (ty - fy) * i / 5 << "\n";
        s << "wait 0.2\nup\n";
        return s.str();
    }

    TempDir dir{"grainfall-tutorial"};
};

TEST_F(TutorialAppTest, AFirstLaunchPlaysTheThreeStagesByDragAndPlayStartsAGame) {
    // Each run replays the stages learnt so far and reports the next one.
    std::string moves;
    nlohmann::json state = Run(0, "");
    for (int stage = 1; stage <= 3; ++stage) {
        SCOPED_TRACE(stage);
        ASSERT_EQ(state["tutorial"]["state"], "Tutorial") << state.dump();
        ASSERT_EQ(state["tutorial"]["stage"], stage);
        ASSERT_FALSE(state["tutorial"]["targetSlots"].empty());
        ASSERT_FALSE(state["game"]["trayPiecePixels"][1].is_null());
        moves += Drag(state);
        state = Run(stage, moves);
    }
    const nlohmann::json& end = state["tutorial"];
    ASSERT_TRUE(end["endScreen"].get<bool>()) << state.dump();
    EXPECT_FALSE(end["isFirstPlay"].get<bool>());
    ASSERT_TRUE(end["playButtonPixel"].is_array());

    std::ostringstream tap;
    tap << "tap " << end["playButtonPixel"][0].get<double>() << " " << end["playButtonPixel"][1].get<double>()
        << "\nwait 1\n";
    const nlohmann::json game = Run(4, moves + tap.str())["game"];
    EXPECT_EQ(game["state"], "Active") << game.dump();
    EXPECT_EQ(game["mode"], "Standard");
    EXPECT_EQ(game["screen"], "In Game");
    EXPECT_EQ(game["undoFrames"], 1);
    for (const auto& row : game["board"]) EXPECT_EQ(row, ".........");
}

} // namespace

namespace {

// The end of the tutorial and the first hints keep the game's interface whole around them: the
// board, its power-up buttons and the top bar stay under "Well done!", and a hint shows alone.
TEST_F(TutorialAppTest, TheEndPanelAndTheHintsKeepTheInterfaceWhole) {
    std::string moves;
    nlohmann::json state = Run(0, "");
    for (int stage = 1; stage <= 3; ++stage) {
        moves += Drag(state);
        state = Run(stage, moves);
    }
    const nlohmann::json& end = state["tutorial"];
    ASSERT_TRUE(end["endScreenReady"].get<bool>()) << end.dump();
    EXPECT_EQ(state["game"]["screen"], "In Game");
    EXPECT_GT(end["visible"]["hud"].get<double>(), 0.99) << end.dump();
    EXPECT_TRUE(end["visible"]["world"].get<bool>());
    EXPECT_EQ(end["visible"]["powerUpBadges"], 4);

    // The first game: the upcoming-piece hint after the first placement, the Undo hint after the
    // second, which comes before the first hint has gone.
    moves += TapAt(end["playButtonPixel"]) + "wait 1\n";
    const nlohmann::json game = Run(4, moves)["game"];
    ASSERT_EQ(game["state"], "Active") << game.dump();
    moves += DragTo(game, 0, 1, 1) + "wait 0.6\n" + DragTo(game, 2, 5, 5) + "wait 1\n";
    const nlohmann::json hinted = Run(5, moves);
    ASSERT_EQ(hinted["game"]["undoFrames"], 3) << hinted["game"].dump();
    const nlohmann::json& hint = hinted["tutorial"];
    EXPECT_EQ(hint["hint"], "Undo");
    EXPECT_EQ(hint["visible"]["balloons"], 1) << hint.dump();
    EXPECT_GT(hint["visible"]["hud"].get<double>(), 0.99) << "the Menu button and the score stay";
}

TEST_F(TutorialAppTest, ATutorialLeftForTheMenusLeavesNothingOverTheGameStartedThere) {
    const nlohmann::json first = Run(0, "");
    ASSERT_EQ(first["tutorial"]["state"], "Tutorial") << first["tutorial"].dump();
    ASSERT_GT(first["tutorial"]["visible"]["tutorialOverlay"].get<double>(), 0.99);
    const nlohmann::json& menus = first["menus"]["pixels"];
    // The back key asks and the player leaves for the menus, then plays from there.
    const std::string leave = "key Escape\nwait 1\n" + TapAt(menus["confirm"]) + "wait 1.5\n";
    const nlohmann::json left = Run(1, leave);
    ASSERT_EQ(left["game"]["screen"], "Menus") << left["game"].dump();
    EXPECT_EQ(left["tutorial"]["visible"]["tutorialOverlay"], 0.0) << "no caption or hand over the menus";
    const nlohmann::json game = Run(2, leave + TapAt(menus["play"]) + "wait 1.5\n");
    ASSERT_EQ(game["game"]["state"], "Active") << game["game"].dump();
    EXPECT_EQ(game["tutorial"]["visible"]["tutorialOverlay"], 0.0) << "no caption or hand over the game";
    EXPECT_EQ(game["tutorial"]["visible"]["powerUpBadges"], 4) << "the board buttons are back";
}

} // namespace
