// The game played by keys alone, through input scripts with no pointer line: the menus, a
// Standard game with a clearing and each power-up, its end, the end screen and the way back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/StoredGameApp.h"

using namespace stored_game;

namespace {

class KeysAppTest : public StoredGameAppTest {
protected:
    KeysAppTest() : StoredGameAppTest("grainfall-keys", 5) {}

    // A returning player holding two of each power-up; with `board` (rows top first, '#' a
    // block), also a Standard game in progress there with a tray of three bars.
    void Seed(const std::vector<std::string>& board = {}) {
        StoredPosition p;
        p.stock = {2, 2, 2, 2};
        p.inGame = !board.empty();
        p.board = board;
        p.tray = {{kBar, false}, {kBar, false}, {kBar, false}};
        SeedPosition(p);
    }

    // One launch playing `body` by keys: the script must hold no pointer line.
    std::vector<json> Play(const std::string& body) {
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);)
            for (const char* pointer : {"down ", "move ", "up", "tap ", "drag "})
                EXPECT_NE(line.rfind(pointer, 0), 0u) << "a pointer line: " << line;
        return Run(body, "--ads instant");
    }
};

int Blocks(const json& game) {
    int n = 0;
    for (const json& row : game["board"])
        for (char c : row.get<std::string>()) n += c == '#';
    return n;
}

bool AnyUprightBar(const json& game) {
    for (const json& piece : game["tray"])
        if (piece.is_object() && piece["cells"].size() == 3 && piece["cells"][0][0] == piece["cells"][2][0]) return true;
    return false;
}



TEST_F(KeysAppTest, FromTheMenusAStandardGameWithAClearingAndThePowerUps) {
    UseOnlyShapes({kBigSquare});
    Seed();
    const std::vector<json> states = Play(
        // The first arrow shows the focus on the mode card, the next on Play.
        Keys({"Down", "Down"}) + kState + Keys({"Enter"}) + "wait 1\n" + kState +
        // Three squares side by side fill the middle rows: lifted over the middle, moved, dropped.
        Keys({"Tab"}) + "wait 0.3\n" + kState + Keys({"Enter"}) + "wait 0.5\n" +
        Keys({"Tab", "Left", "Left", "Left", "Enter"}) + "wait 0.5\n" +
        Keys({"Tab", "D", "D", "D", "Space"}) + "wait 1.5\n" + kState +
        // Swap on the piece the next key picks.
        Keys({"F3"}) + "wait 0.3\n" + kState + Keys({"1"}) + "wait 1\n" + kState +
        // A move (one slot off the middle square, which it would fill) taken back by Undo.
        Keys({"Tab", "Right", "Enter"}) + "wait 0.5\n" + kState + Keys({"F4"}) + "wait 1\n" + kState +
        // The same move, then Destroy on the middle slot, which it covers.
        Keys({"Tab", "Right", "Enter"}) + "wait 0.5\n" + Keys({"F2"}) + "wait 0.3\n" + kState + Keys({"Enter"}) +
        "wait 1\n" + kState);
    ASSERT_EQ(states.size(), 10u);

    EXPECT_EQ(states[0]["focus"]["focused"], "Play Button") << states[0]["focus"].dump();
    EXPECT_EQ(states[0]["game"]["screen"], "Menus");
    const json& started = states[1]["game"];
    EXPECT_EQ(started["screen"], "In Game");
    EXPECT_EQ(started["mode"], "Standard");
    EXPECT_EQ(started["state"], "Active");

    const json& lifted = states[2];
    EXPECT_TRUE(lifted["keyboard"]["carrying"].get<bool>()) << lifted["keyboard"].dump();
    EXPECT_TRUE(lifted["game"]["dragging"].get<bool>());
    // The carried piece is its own cursor: no ring.
    EXPECT_TRUE(lifted["focus"]["ring"].is_null());

    const json& cleared = states[3]["game"];
    EXPECT_EQ(Blocks(cleared), 0) << cleared["board"].dump();
    EXPECT_GT(cleared["score"].get<int>(), 0);

    EXPECT_EQ(states[4]["game"]["selectedPowerUp"], "Swap");
    EXPECT_EQ(states[5]["game"]["powerUps"][2], 1);
    EXPECT_EQ(states[5]["game"]["selectedPowerUp"], "None");
    EXPECT_EQ(Blocks(states[6]["game"]), 9);
    EXPECT_EQ(Blocks(states[7]["game"]), 0);
    EXPECT_EQ(states[7]["game"]["powerUps"][3], 1);

    const json& aiming = states[8];
    EXPECT_EQ(aiming["game"]["selectedPowerUp"], "Destroy");
    EXPECT_EQ(aiming["keyboard"]["destroyCursor"], json({4, 4}));
    EXPECT_FALSE(aiming["focus"]["ring"].is_null());
    EXPECT_EQ(Blocks(aiming["game"]), 9);
    const json& destroyed = states[9]["game"];
    EXPECT_EQ(Blocks(destroyed), 8) << destroyed["board"].dump();
    EXPECT_EQ(destroyed["board"][4].get<std::string>()[4], '.');
    EXPECT_EQ(destroyed["powerUps"][1], 1);
    EXPECT_EQ(destroyed["selectedPowerUp"], "None");
    EXPECT_EQ(destroyed["state"], "Active");
}

TEST_F(KeysAppTest, RotateTheLastMoveTheEndScreenAndBackToTheMenusAndANewGame) {
    UseOnlyShapes({kBar});
    Seed(NoRoomButTheTopLeft());
    const std::vector<json> states = Play(
        // Rotate turns the first bar upright.
        Keys({"F1", "1"}) + "wait 1\n" + kState +
        // The one place left for a bar, at the top left, for the next one.
        Keys({"Tab"}) + KeysToTheTopLeft() + kState + Keys({"Enter"}) + "wait 2\n" +
        kState + Keys({"Down", "Down"}) + kState + Keys({"Enter"}) + "wait 1\n" + kState +
        Keys({"Down", "Down", "Enter"}) + "wait 1\n" + kState);
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states[0]["game"]["powerUps"][0], 1);
    EXPECT_TRUE(AnyUprightBar(states[0]["game"])) << states[0]["game"]["tray"].dump();
    EXPECT_EQ(states[1]["keyboard"]["carriedSlot"], 1);
    EXPECT_EQ(states[1]["keyboard"]["cursor"], json({0, 8}));
    const json& over = states[2];
    EXPECT_EQ(over["game"]["board"][0], "####.##.#");
    EXPECT_EQ(over["game"]["screen"], "End Screen");
    EXPECT_EQ(over["endscreen"]["panel"], "score");
    EXPECT_EQ(states[3]["focus"]["focused"], "Score Menu Button") << states[3]["focus"].dump();
    EXPECT_EQ(states[4]["game"]["screen"], "Menus");
    const json& again = states[5]["game"];
    EXPECT_EQ(again["screen"], "In Game");
    EXPECT_EQ(again["state"], "Active");
    EXPECT_EQ(Blocks(again), 0);
}

// A first launch with no pointer: the consent question, the three tutorial stages and the first
// game, by keys.
TEST_F(KeysAppTest, AFirstVisitByKeysAnswersConsentAndPlaysTheTutorial) {
    const fs::path path = dir / "first.txt";
    const fs::path tutorialEnd = dir / "tutorial-end.json", firstGame = dir / "first-game.json";
    std::ofstream(path) << "wait 3\n" << Keys({"Down", "Enter"}) << "wait 6.5\n"
                        // A bar over the middle row; a bar one slot lower; an L one slot left and down.
                        << Keys({"Tab", "Enter"}) << "wait 1.5\n"
                        << Keys({"Tab", "Down", "Enter"}) << "wait 1.5\n"
                        << Keys({"Tab", "Left", "Down", "Enter"}) << "wait 2\nstate " << tutorialEnd.string() << "\n"
                        << Keys({"Down", "Enter"}) << "wait 1.5\nstate " << firstGame.string() << "\n";
    const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed 5 --data-dir " + (dir / "data").string() +
                            " --script " + path.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream endFile(tutorialEnd), gameFile(firstGame);
    const json end = json::parse(endFile, nullptr, false), game = json::parse(gameFile, nullptr, false);
    EXPECT_TRUE(end["tutorial"]["endScreen"].get<bool>()) << end["tutorial"].dump();
    EXPECT_EQ(end["tutorial"]["stage"], 3);
    EXPECT_EQ(game["game"]["state"], "Active") << game["game"].dump();
    EXPECT_EQ(game["game"]["screen"], "In Game");
    EXPECT_FALSE(game["tutorial"]["isFirstPlay"].get<bool>());
}

} // namespace
