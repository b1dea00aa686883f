// What a relaunch, an undo and a revive bring back, played through the real app headless: the score
// and chain the player saw, the shapes the power-ups made, and never a game that can neither go on
// nor end. Most runs resume a stored position set up for the case at hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/StoredGameApp.h"

namespace fs = std::filesystem;
using nlohmann::json;

using namespace stored_game;

namespace {

// Ten free slots, none above another, one per row, column and square but for (1, 0) beside (0, 0):
// a domino fits only lying down, nothing of three or more fits, and no line is full.
const std::vector<std::string> kOnlyAcross = {
    "########.", "#####.###", "##.######", "#######.#", "####.####",
    "#.#######", "######.##", "###.#####", "..#######"};

struct Tray {
    Shape shape;
    bool locked = false;
};

// The same shape moved so that its lowest, leftmost corner is at (0, 0).
Shape Normalized(Shape shape) {
    int minX = 0, minY = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        minX = i == 0 ? shape[i].first : std::min(minX, shape[i].first);
        minY = i == 0 ? shape[i].second : std::min(minY, shape[i].second);
    }
    for (auto& [x, y] : shape) x -= minX, y -= minY;
    return Sorted(shape);
}

std::string Tap(const json& pixel) { return "tap " + At(pixel) + "\nwait 1\n"; }

class ResumeAppTest : public StoredGameAppTest {
protected:
    ResumeAppTest() : StoredGameAppTest("grainfall-resume", 7, "--ads instant") {}

    // A returning player with `stock`, in the middle of a Standard game at this position (board rows
    // top first, '#' for a block) with this score and best.
    void Seed(const Stock& stock, const std::vector<Tray>& tray, const std::vector<std::string>& board,
              int score = 0, int best = 0) {
        StoredPosition p;
        p.stock = stock;
        p.board = board;
        p.score = score;
        p.best = best;
        for (const Tray& t : tray) p.tray.emplace_back(t.shape, t.locked);
        SeedPosition(p);
    }
};

bool AnyPlayable(const json& game) { return ChooseMove(game).slot >= 0; }

} // namespace

TEST_F(ResumeAppTest, AGamePlayedWithARelaunchBeforeEveryMoveKeepsItsScoreAndEndsForGood) {
    // Long bars, big squares and Ls clear a row now and then and jam the board before long.
    UseOnlyShapes({kBar5, kBigSquare, kL});
    Seed({0, 0, 0, 0}, {{kBar}, {kBar}, {kBar}}, {}, 0, 0);
    json last = Look()["game"];
    ASSERT_EQ(last["state"], "Active") << last.dump();
    int moves = 0, clearings = 0, movesAfterAClearing = 0;
    for (int move = 0; move < 150; ++move) {
        SCOPED_TRACE("move " + std::to_string(move));
        const Move m = ChooseMove(last);
        ASSERT_GE(m.slot, 0) << "a resumed game with nothing to play: " << last.dump();
        // Each relaunch draws with a seed of its own, as a phone's launches do: the same seed at
        // every launch would deal the same next piece every time.
        std::vector<json> states =
            Run(kState + Drag(last["trayPiecePixels"][static_cast<size_t>(m.slot)],
                              last["boardSlotPixels"][static_cast<size_t>(m.x + m.y * 9)]) +
                    kState,
                "--ads instant --seed " + std::to_string(20 + move));
        ASSERT_EQ(states.size(), 2u);
        json resumed = states[0]["game"];
        json played = states[1]["game"];
        ASSERT_EQ(resumed["state"], "Active");
        EXPECT_EQ(resumed["score"], last["score"]) << "the score seen before the relaunch";
        EXPECT_EQ(resumed["scoreText"], std::to_string(last["score"].get<int>()));
        EXPECT_EQ(resumed["chain"], last["chain"]);
        EXPECT_EQ(resumed["slots"], last["slots"]);
        ASSERT_GE(played["score"], resumed["score"]);
        if (played["score"] > resumed["score"]) ++clearings;
        else if (clearings > 0) ++movesAfterAClearing;
        last = played;
        ++moves;
        if (last["state"] != "Active") break;
    }
    std::printf("%d moves, a launch each, %d clearings, final score %d\n", moves, clearings,
                last["score"].get<int>());
    EXPECT_GE(clearings, 2);
    EXPECT_GE(movesAfterAClearing, 1);
    ASSERT_EQ(last["state"], "Paused") << "the game ran to its end: " << last.dump();
    EXPECT_FALSE(AnyPlayable(last));

    json after = Look();
    EXPECT_EQ(after["game"]["state"], "Paused") << "an ended game is not brought back";
    EXPECT_EQ(after["game"]["screen"], "Menus");
    EXPECT_EQ(after["game"]["bestScoreStandard"], last["score"]);
}

TEST_F(ResumeAppTest, UndoBringsBackTheScoreChainLookAndDisplayOfEachPosition) {
    // Rows 1 to 7 hold a block in the middle and row 8 two, so a bar of five fits nowhere until
    // the bottom row, six blocks long, is completed by the bar of three.
    const std::vector<std::string> board = {"..#....#.", "....#....", "....#....", "....#....", "....#....",
                                            "....#....", "....#....", "....#....", "######..."};
    Seed({0, 0, 0, 2}, {{kSingle}, {kBar}, {kBar5}}, board, 0, 100);
    json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    ASSERT_EQ(look["game"]["tray"][2]["unplayable"], true) << look["game"].dump();

    json tray = look["game"]["trayPiecePixels"];
    std::vector<json> states =
        Run(Drag(tray[0], SlotPixel(look, 0, 8)) + Drag(tray[1], SlotPixel(look, 6, 0)) + kState +
            Drag(tray[2], SlotPixel(look, 0, 0)) + kState + Tap(ButtonPixel(look, UndoButton)) + kState +
            Tap(ButtonPixel(look, UndoButton)) + kState);
    ASSERT_EQ(states.size(), 4u);
    json cleared = states[0]["game"];
    json placed = states[1]["game"];
    json undoneOnce = states[2]["game"];
    json undoneTwice = states[3]["game"];

    ASSERT_EQ(cleared["score"], 180) << cleared.dump();
    ASSERT_EQ(cleared["chain"], 9);
    ASSERT_EQ(cleared["newBestScore"], true);
    ASSERT_EQ(placed["undoFrames"], 3);
    ASSERT_EQ(placed["chain"], 0);

    // Back to the position after the clearing: its points and chain with it.
    EXPECT_EQ(undoneOnce["slots"], cleared["slots"]);
    EXPECT_EQ(undoneOnce["score"], 180);
    EXPECT_EQ(undoneOnce["scoreText"], "180");
    EXPECT_EQ(undoneOnce["chain"], 9);
    EXPECT_EQ(undoneOnce["bestScoreStandard"], 180);
    EXPECT_EQ(undoneOnce["newBestScore"], true);
    EXPECT_EQ(undoneOnce["tray"][2]["unplayable"], false) << "the bar of five fits in the emptied row";

    // Back before the clearing: the display follows at once, the best stays where the game took
    // it, and the position no longer holds a new best.
    EXPECT_EQ(undoneTwice["score"], 0);
    EXPECT_EQ(undoneTwice["scoreText"], "0");
    EXPECT_EQ(undoneTwice["chain"], 0);
    EXPECT_EQ(undoneTwice["bestScoreStandard"], 180);
    EXPECT_EQ(undoneTwice["newBestScore"], false);
    EXPECT_EQ(undoneTwice["tray"][2]["unplayable"], true) << "the bar of five fits nowhere again";
    EXPECT_EQ(undoneTwice["state"], "Active");

    // The same through a relaunch after the clearing.
    Seed({0, 0, 0, 2}, {{kSingle}, {kBar}, {kBar5}}, board, 0, 100);
    Run(Drag(tray[0], SlotPixel(look, 0, 8)) + Drag(tray[1], SlotPixel(look, 6, 0)));
    json resumed = Look()["game"];
    EXPECT_EQ(resumed["score"], 180);
    EXPECT_EQ(resumed["scoreText"], "180");
    EXPECT_EQ(resumed["chain"], 9);
    EXPECT_EQ(resumed["newBestScore"], true) << "the score standing at the best is this game's";
}

TEST_F(ResumeAppTest, PowerUpsThatLeaveNothingPlayableEndTheGame) {
    struct Case {
        const char* name;
        Button button;
        std::vector<Shape> set;
    };
    // Turned or swapped, the lying domino stands up and fits nowhere; the other two are locked.
    const Case cases[] = {
        {"rotate", RotateButton, {}},
        {"swap", SwapButton, {kDominoAcross, kDominoUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefix.clear();
        if (!c.set.empty()) UseOnlyShapes(c.set);
        Seed({2, 2, 2, 2}, {{kDominoAcross}, {kSingle, true}, {kSingle, true}}, kOnlyAcross);
        json look = Look();
        ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
        std::vector<json> states =
            Run(Tap(ButtonPixel(look, c.button)) + Tap(look["game"]["trayPiecePixels"][0]) + kState);
        json used = states.at(0);
        EXPECT_EQ(Normalized(CellsOf(used["game"]["tray"][0])), Sorted(kDominoUp));
        EXPECT_EQ(used["game"]["state"], "Paused") << used["game"].dump();
        EXPECT_EQ(used["endscreen"]["shown"], true);
        // Nothing to take back since the relaunch: no revive to offer.
        EXPECT_EQ(used["endscreen"]["panel"], "score") << used["endscreen"].dump();
        EXPECT_EQ(Look()["game"]["state"], "Paused") << "the dead game is not resumed";
    }
}

TEST_F(ResumeAppTest, ARelaunchIntoAPositionWhereNothingFitsEndsTheGame) {
    Seed({2, 2, 2, 2}, {{kDominoUp}, {kBar}, {kL}}, kOnlyAcross, 240, 300);
    json first = Look();
    EXPECT_EQ(first["game"]["state"], "Paused") << first["game"].dump();
    EXPECT_EQ(first["endscreen"]["shown"], true);
    EXPECT_EQ(first["endscreen"]["panel"], "score") << "a revive could take nothing back";
    EXPECT_EQ(first["endscreen"]["currentScore"], "240");
    EXPECT_EQ(first["endscreen"]["bestScore"], "300");
    json second = Look();
    EXPECT_EQ(second["game"]["state"], "Paused");
    EXPECT_EQ(second["game"]["screen"], "Menus");
}

TEST_F(ResumeAppTest, TheFirstMoveAfterARelaunchThatEndsTheGameOffersNoRevive) {
    // The single is the only piece to play; what is dealt after it is too big for the board.
    UseOnlyShapes({kBigSquare});
    Seed({2, 2, 2, 2}, {{kSingle}, {kBigSquare, true}, {kBigSquare, true}}, kOnlyAcross);
    json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    json ended = Run(Drag(look["game"]["trayPiecePixels"][0], SlotPixel(look, 1, 0)) + kState).at(0);
    EXPECT_EQ(ended["game"]["state"], "Paused") << ended["game"].dump();
    EXPECT_EQ(ended["game"]["undoFrames"], 1);
    EXPECT_EQ(ended["endscreen"]["panel"], "score") << "a revive would bring back the same dead game";
    EXPECT_EQ(Look()["game"]["state"], "Paused");
}

TEST_F(ResumeAppTest, PowerUpEffectsSurviveARelaunch) {
    const std::vector<std::string> board = {".........", ".........", ".........", ".........", "....#....",
                                            ".........", ".........", ".........", "........."};
    Seed({2, 2, 2, 2}, {{kL}, {kSingle}, {kSingle}}, board);
    json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    json pieces = look["game"]["trayPiecePixels"];

    json turned = Run(Tap(ButtonPixel(look, RotateButton)) + Tap(pieces[0]) + kState).at(0)["game"];
    ASSERT_NE(CellsOf(turned["tray"][0]), Sorted(kL)) << "the L is turned";
    ASSERT_EQ(turned["powerUps"][0], 1);
    json afterRotate = Look()["game"];
    EXPECT_EQ(CellsOf(afterRotate["tray"][0]), CellsOf(turned["tray"][0])) << "still turned after a relaunch";
    EXPECT_EQ(afterRotate["powerUps"][0], 1);

    json destroyed = Run(Tap(ButtonPixel(look, DestroyButton)) + Tap(SlotPixel(look, 4, 4)) + kState).at(0);
    ASSERT_EQ(destroyed["game"]["powerUps"][1], 1);
    json afterDestroy = Look()["game"];
    EXPECT_EQ(afterDestroy["slots"][4 + 4 * 9], false);
    EXPECT_EQ(CellsOf(afterDestroy["tray"][0]), CellsOf(turned["tray"][0]));

    json swapped = Run(Tap(ButtonPixel(look, SwapButton)) + Tap(pieces[1]) + kState).at(0)["game"];
    ASSERT_EQ(swapped["powerUps"][2], 1);
    ASSERT_NE(CellsOf(swapped["tray"][1]), Sorted(kSingle));
    json afterSwap = Look()["game"];
    EXPECT_EQ(CellsOf(afterSwap["tray"][1]), CellsOf(swapped["tray"][1]));
    EXPECT_EQ(CellsOf(afterSwap["tray"][0]), CellsOf(turned["tray"][0]));
    EXPECT_EQ(afterSwap["slots"][4 + 4 * 9], false);
}

TEST_F(ResumeAppTest, LeavingKeepsTheBoardUntilANewGameReplacesIt) {
    const std::vector<std::string> board = {".........", ".........", ".........", ".........", "....#....",
                                            ".........", ".........", ".........", "#........"};
    Seed({2, 2, 2, 2}, {{kL}, {kSingle}, {kSingle}}, board, 60, 100);
    json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    json menus = look["menus"]["pixels"];

    std::vector<json> states = Run(Tap(menus["leave"]) + kState + Tap(menus["confirm"]) + kState);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(states[0]["menus"]["warningShown"], true);
    const std::string warning = states[0]["menus"]["warningBody"];
    EXPECT_EQ(warning.find("lost"), std::string::npos) << "the board is not lost by leaving: " << warning;
    EXPECT_NE(warning.find("new game"), std::string::npos) << "a new game is what replaces it: " << warning;
    EXPECT_EQ(states[1]["game"]["screen"], "Menus");
    json play = states[1]["menus"]["pixels"]["play"];

    // Left for the menus, the board comes back at the next launch...
    json back = Look()["game"];
    EXPECT_EQ(back["state"], "Active");
    EXPECT_EQ(back["board"], json(board));
    EXPECT_EQ(back["score"], 60);
    // ...until a new game replaces it.
    Run(Tap(menus["leave"]) + Tap(menus["confirm"]) + Tap(play));
    json replaced = Look()["game"];
    EXPECT_EQ(replaced["state"], "Active");
    EXPECT_EQ(replaced["score"], 0);
    EXPECT_NE(replaced["board"], json(board));
}
