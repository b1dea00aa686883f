// The power-ups played through the real app, headless, by a finger on the board buttons, the tray
// and the board at the pixels the app reports. Most runs resume a stored game set up for the
// power-up at hand; a first run of the same position tells where things are on the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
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

std::string Tap(const json& pixel) {
    return "tap " + At(pixel) + "\n";
}

class PowerupsAppTest : public StoredGameAppTest {
protected:
    PowerupsAppTest() : StoredGameAppTest("grainfall-powerups", 5) {}

    // A fresh store of a returning player holding `stock`; with a tray, also a Standard game in
    // progress at that position (board rows top first, '#' for a block, as the state shows them).
    void Seed(const Stock& stock, const std::vector<Shape>& tray = {},
              const std::vector<std::string>& board = {}, GameMode mode = GameMode::Standard,
              float timedModeCounter = 0) {
        StoredPosition p;
        p.stock = stock;
        p.board = board;
        p.inGame = !tray.empty();
        p.mode = mode;
        p.timedModeCounter = timedModeCounter;
        for (const Shape& shape : tray) p.tray.emplace_back(shape, false);
        SeedPosition(p);
    }
};

} // namespace

TEST_F(PowerupsAppTest, RotateOnASquareTurnsItBackAndRefundsTheUnit) {
    Seed({1, 2, 2, 2}, {kSquare, kDominoAcross, kSingle}, {"#........"});
    const json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    ASSERT_EQ(CellsOf(look["game"]["tray"][0]), Sorted(kSquare));

    // A tap lifts its finger a frame after pressing and a state line takes a frame of its own, so
    // these read the tray 0.3, 0.55 and 0.85 s after the piece was pressed.
    const std::string s1 = Tap(ButtonPixel(look, RotateButton)) + "wait 1\n" + kState;
    const std::string s2 = Tap(look["game"]["trayPiecePixels"][0]) + "wait 0.2\n" + kState;
    const std::string s3 = "wait 0.2\n" + kState;
    const std::string s4 = "wait 0.25\n" + kState;
    const std::vector<json> states = Run(s1 + s2 + s3 + s4);
    ASSERT_EQ(states.size(), 4u);
    const json& chosen = states[0];
    const json& turned = states[1];
    const json& back = states[2];
    const json& refunded = states[3];

    EXPECT_EQ(chosen["game"]["selectedPowerUp"], "Rotate");
    EXPECT_EQ(chosen["game"]["powerUps"][0], 1);

    EXPECT_EQ(turned["game"]["powerUps"][0], 0) << "spent at the tap";
    EXPECT_EQ(turned["powerups"]["buttons"][0]["count"], 0);
    EXPECT_NE(CellsOf(turned["game"]["tray"][0]), Sorted(kSquare)) << "the square is turned";

    EXPECT_EQ(CellsOf(back["game"]["tray"][0]), Sorted(kSquare)) << "turned back after 0.5 s";
    EXPECT_EQ(back["game"]["powerUps"][0], 0) << "the refund comes 0.125 s after the turn back";

    EXPECT_EQ(refunded["game"]["powerUps"][0], 1);
    EXPECT_EQ(refunded["powerups"]["buttons"][0]["count"], 1);
    EXPECT_EQ(refunded["game"]["selectedPowerUp"], "None");
    EXPECT_EQ(refunded["game"]["tray"], look["game"]["tray"]);
    EXPECT_EQ(refunded["game"]["board"], look["game"]["board"]);
}

TEST_F(PowerupsAppTest, ARefundOnItsWayWhenThePlayerQuitsIsThereAtTheNextLaunch) {
    Seed({1, 2, 2, 2}, {kSquare, kDominoAcross, kSingle}, {"#........"});
    const json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();

    // The square turned, and the game closed before it turns back and the unit comes back.
    const std::vector<json> states = Run(Tap(ButtonPixel(look, RotateButton)) + "wait 1\n" +
                                         Tap(look["game"]["trayPiecePixels"][0]) + "wait 0.2\n" + kState + "quit\n");
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(states[0]["game"]["powerUps"][0], 0) << "spent at the tap, shown so until the refund";

    const json relaunched = Look();
    ASSERT_EQ(relaunched["game"]["state"], "Active");
    EXPECT_EQ(relaunched["game"]["powerUps"][0], 1) << "the turn changed nothing and cost nothing";
    EXPECT_EQ(relaunched["powerups"]["buttons"][0]["count"], 1);
}

TEST_F(PowerupsAppTest, DestroyFreesTheSlotForADropAtOnce) {
    // The block at (4, 4) is all that keeps the domino from (3, 4).
    const std::vector<std::string> board = {".........", ".........", ".........", ".........", "....#....",
                                            ".........", ".........", ".........", "#.......#"};
    Seed({2, 2, 2, 2}, {kDominoAcross, kSingle, kSingle}, board);
    const json look = Look();
    ASSERT_EQ(look["game"]["board"], json(board)) << look.dump();
    const json& domino = look["game"]["trayPiecePixels"][0];

    const std::vector<json> states = Run(
        Drag(domino, SlotPixel(look, 3, 4)) + kState + Tap(ButtonPixel(look, DestroyButton)) + "wait 1\n" +
        kState + Tap(SlotPixel(look, 2, 2)) + "wait 0.5\n" + kState + Tap(SlotPixel(look, 4, 4)) +
        "wait 0.1\n" + kState + Drag(domino, SlotPixel(look, 3, 4)) + kState);
    ASSERT_EQ(states.size(), 5u);
    const json& blocked = states[0]["game"];
    const json& chosen = states[1];
    const json& missed = states[2];
    const json& destroyed = states[3]["game"];
    const json& placed = states[4]["game"];

    EXPECT_EQ(blocked["board"], json(board)) << "the block is in the way";
    EXPECT_EQ(blocked["tray"], look["game"]["tray"]);

    EXPECT_EQ(chosen["game"]["selectedPowerUp"], "Destroy");
    EXPECT_EQ(chosen["powerups"]["feedbackPanel"], "Destroy");
    EXPECT_EQ(chosen["powerups"]["blockPieceInput"], true);

    EXPECT_EQ(missed["game"]["selectedPowerUp"], "Destroy") << "an empty slot keeps Destroy chosen";
    EXPECT_EQ(missed["game"]["powerUps"][1], 2);
    EXPECT_EQ(missed["game"]["board"], json(board));

    std::vector<std::string> freed = board;
    freed[4] = ".........";
    EXPECT_EQ(destroyed["board"], json(freed));
    EXPECT_EQ(destroyed["powerUps"][1], 1);
    EXPECT_EQ(destroyed["selectedPowerUp"], "None");

    std::vector<std::string> expected = board;
    expected[4] = "...##....";
    EXPECT_EQ(placed["board"], json(expected))
        << "dropped on the freed slot while its block was still flying off";
    EXPECT_EQ(placed["undoFrames"], 1);
    EXPECT_EQ(placed["powerUps"][1], 1);
}

TEST_F(PowerupsAppTest, SwapInASetOfTwoShapesAlwaysGivesTheOther) {
    UseOnlyShapes({kSquare, kDominoAcross});
    // Each swap, drawn at random, must still give the other shape.
    constexpr int swaps = 6;
    Seed({2, 2, swaps, 2}, {kSquare, kDominoAcross, kSquare});
    const json look = Look();
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    // A piece sits in its slot by its shape, so the domino's block in the first slot is where the
    // one in the second slot is, shifted by the distance between the slots.
    const json& pieces = look["game"]["trayPiecePixels"];
    const json& slots = look["game"]["traySlotPixels"];
    const json square = pieces[0];
    const json domino = {pieces[1][0].get<double>() - slots[1][0].get<double>() + slots[0][0].get<double>(),
                         pieces[1][1].get<double>() - slots[1][1].get<double>() + slots[0][1].get<double>()};

    std::string body;
    for (int i = 0; i < swaps; ++i)
        body += Tap(ButtonPixel(look, SwapButton)) + "wait 1\n" + Tap(i % 2 ? domino : square) + "wait 1\n" +
                kState;
    const std::vector<json> states = Run(body);
    ASSERT_EQ(states.size(), static_cast<size_t>(swaps));
    for (int i = 0; i < swaps; ++i) {
        SCOPED_TRACE(i);
        const json& game = states[static_cast<size_t>(i)]["game"];
        EXPECT_EQ(CellsOf(game["tray"][0]), Sorted(i % 2 ? kSquare : kDominoAcross));
        EXPECT_EQ(CellsOf(game["tray"][1]), Sorted(kDominoAcross)) << "the other slots are left alone";
        EXPECT_EQ(CellsOf(game["tray"][2]), Sorted(kSquare));
        EXPECT_EQ(game["powerUps"][2], swaps - 1 - i);
        EXPECT_EQ(game["selectedPowerUp"], "None");
    }
}

TEST_F(PowerupsAppTest, UndoWithOnlyTheFirstFrameDoesNothingAndSpendsNothing) {
    const std::string start = "tap 360 520\nwait 1\n";
    Seed({2, 2, 2, 2});
    const json first = Run(start + kState).at(0);
    ASSERT_EQ(first["game"]["state"], "Active") << first.dump();
    ASSERT_EQ(first["game"]["undoFrames"], 1);
    // A piece with a block at its origin, dropped where all of it lies on the empty board.
    int slot = -1, minX = 0, minY = 0;
    for (int i = 0; i < 3 && slot < 0; ++i) {
        const Shape cells = CellsOf(first["game"]["tray"][static_cast<size_t>(i)]);
        if (std::find(cells.begin(), cells.end(), std::make_pair(0, 0)) == cells.end()) continue;
        slot = i;
        for (const auto& [x, y] : cells)
            minX = std::min(minX, x), minY = std::min(minY, y);
    }
    ASSERT_GE(slot, 0) << first["game"]["tray"].dump();

    // The same seed and the same start replay the same tray.
    Seed({2, 2, 2, 2});
    const std::vector<json> states = Run(
        start + kState + Tap(ButtonPixel(first, UndoButton)) + "wait 1\n" + kState +
        Drag(first["game"]["trayPiecePixels"][static_cast<size_t>(slot)], SlotPixel(first, -minX, -minY)) +
        kState + Tap(ButtonPixel(first, UndoButton)) + "wait 1\n" + kState);
    ASSERT_EQ(states.size(), 4u);
    const json& started = states[0]["game"];
    const json& ignored = states[1]["game"];
    const json& placed = states[2]["game"];
    const json& undone = states[3]["game"];
    ASSERT_EQ(started["tray"], first["game"]["tray"]);

    EXPECT_EQ(ignored["powerUps"][3], 2) << "nothing to take back, nothing spent";
    EXPECT_EQ(ignored["undoFrames"], 1);
    EXPECT_EQ(ignored["board"], started["board"]);
    EXPECT_EQ(ignored["tray"], started["tray"]);
    EXPECT_EQ(states[1]["powerups"]["buttons"][3]["count"], 2);

    // The same button once there is a placement to take back.
    ASSERT_EQ(placed["undoFrames"], 2) << placed.dump();
    EXPECT_NE(placed["board"], started["board"]);
    EXPECT_EQ(undone["powerUps"][3], 1);
    EXPECT_EQ(undone["undoFrames"], 1);
    EXPECT_EQ(undone["board"], started["board"]);
    EXPECT_EQ(undone["tray"], started["tray"]);
    EXPECT_EQ(undone["score"], 0);
}

TEST_F(PowerupsAppTest, AnEmptyButtonOpensTheOfferAndAWatchedVideoAddsOne) {
    Seed({2, 0, 2, 2}, {kDominoAcross, kSingle, kSingle});
    const std::string ads = "--ads instant";
    const std::string open = Tap(ButtonPixel(Look(), DestroyButton)) + "wait 1\n";
    const json offer = Run(open + kState, ads).at(0);
    const json& controls = offer["powerups"];
    ASSERT_EQ(controls["offerShown"], true) << controls.dump();
    EXPECT_EQ(controls["offerCategory"], "powerup_destroy");
    EXPECT_EQ(controls["offerProduct"], "Destroy") << "the offer names what the video refills";
    EXPECT_EQ(offer["game"]["state"], "Paused") << "the game stands still while the offer is open";
    EXPECT_EQ(offer["game"]["selectedPowerUp"], "None") << "an empty power-up is offered, not chosen";
    EXPECT_EQ(offer["game"]["powerUps"][1], 0);
    ASSERT_TRUE(controls["offerAdsPixel"].is_array());

    // The video runs 5 s, then its end card.
    const std::string watch =
        open + Tap(controls["offerAdsPixel"]) + "wait 1\n" + kState + "wait 7\n" + kState;
    std::vector<json> states = Run(watch, ads);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["ads"]["showing"], true) << states[0]["ads"].dump();
    EXPECT_EQ(states[0]["game"]["powerUps"][1], 0) << "no reward before the end";
    const json& rewarded = states[1];
    EXPECT_EQ(rewarded["ads"]["showing"], false);
    EXPECT_EQ(rewarded["game"]["powerUps"][1], 1);
    EXPECT_EQ(rewarded["powerups"]["buttons"][1]["count"], 1);
    EXPECT_EQ(rewarded["powerups"]["buttons"][1]["active"], true);
    EXPECT_EQ(rewarded["powerups"]["confirmationShown"], true);
    EXPECT_EQ(rewarded["powerups"]["confirmationProduct"], "Destroy x1");
    EXPECT_EQ(rewarded["powerups"]["offerShown"], false) << "the offer gives way to the confirmation";
    ASSERT_TRUE(rewarded["powerups"]["confirmationBackPixel"].is_array()) << rewarded["powerups"].dump();
    // Quitting with the confirmation up keeps the game: the next launch resumes it with the reward.
    const json relaunched = Look()["game"];
    EXPECT_EQ(relaunched["state"], "Active") << relaunched.dump();
    EXPECT_EQ(relaunched["screen"], "In Game");
    EXPECT_EQ(relaunched["powerUps"][1], 1);

    // Leaving the confirmation goes back to the game.
    Seed({2, 0, 2, 2}, {kDominoAcross, kSingle, kSingle});
    states = Run(watch + Tap(rewarded["powerups"]["confirmationBackPixel"]) + "wait 1\n" + kState, ads);
    ASSERT_EQ(states.size(), 3u);
    const json& back = states[2];
    EXPECT_EQ(back["powerups"]["confirmationShown"], false);
    EXPECT_EQ(back["powerups"]["offerShown"], false);
    EXPECT_EQ(back["game"]["state"], "Active");
    EXPECT_EQ(back["game"]["powerUps"][1], 1);
}

TEST_F(PowerupsAppTest, AnEarlyEndRevivesToTheFirstFrameOnceThenGoesToTheScores) {
    // Only crosses of five by five, which look the same at every turn: three of them, set where
    // they complete no line, leave no room for a fourth, so the game ends after three placements.
    const Shape cross = {{0, 0}, {-1, 0}, {-2, 0}, {1, 0}, {2, 0}, {0, -1}, {0, -2}, {0, 1}, {0, 2}};
    UseOnlyShapes({cross});
    const Stock stock = {2, 2, 2, 2};
    const std::string ads = "--ads instant";
    const std::string start = "tap 360 520\nwait 1\n";
    Seed(stock);
    const json first = Run(start + kState, ads).at(0);
    ASSERT_EQ(first["game"]["state"], "Active") << first.dump();

    const std::pair<int, int> centres[] = {{2, 2}, {3, 5}, {6, 3}};
    std::string moves;
    for (size_t i = 0; i < 3; ++i)
        moves +=
            Drag(first["game"]["trayPiecePixels"][i], SlotPixel(first, centres[i].first, centres[i].second));
    Seed(stock);
    const json ended = Run(start + moves + kState, ads).at(0);
    ASSERT_EQ(ended["game"]["state"], "Paused") << ended["game"].dump();
    ASSERT_EQ(ended["game"]["undoFrames"], 4);
    ASSERT_EQ(ended["endscreen"]["panel"], "offer") << ended["endscreen"].dump();
    ASSERT_TRUE(ended["endscreen"]["reviveButtonPixel"].is_array());

    Seed(stock);
    const std::string revive =
        Tap(ended["endscreen"]["reviveButtonPixel"]) + "wait 1\n" + kState + "wait 7\n" + kState;
    const std::vector<json> states = Run(start + moves + revive + moves + kState, ads);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["ads"]["showing"], true) << "the revive plays the video";
    const json& revived = states[1];
    EXPECT_EQ(revived["game"]["state"], "Active") << revived.dump();
    EXPECT_EQ(revived["endscreen"]["shown"], false);
    EXPECT_EQ(revived["game"]["board"], first["game"]["board"]) << "back to the start of the game";
    EXPECT_EQ(revived["game"]["tray"], first["game"]["tray"]);
    EXPECT_EQ(revived["game"]["undoFrames"], 1);
    EXPECT_EQ(revived["game"]["score"], 0);
    EXPECT_EQ(revived["game"]["powerUps"], json({3, 3, 3, 3})) << "one of each added, none spent by the undo";
    for (const json& button : revived["powerups"]["buttons"])
        EXPECT_EQ(button["count"], 3) << button.dump();

    const json& again = states[2];
    EXPECT_EQ(again["game"]["state"], "Paused");
    EXPECT_EQ(again["game"]["board"], ended["game"]["board"]);
    EXPECT_EQ(again["endscreen"]["shown"], true);
    EXPECT_EQ(again["endscreen"]["panel"], "score") << "no second revive";
}

TEST_F(PowerupsAppTest, APowerUpChosenAndNotUsedEndsWithItsGame) {
    // A Timed game two seconds from its end, Destroy chosen and waiting for its block.
    Seed({2, 2, 2, 2}, {kDominoAcross, kSingle, kSingle}, {"#........"}, GameMode::Timed, 58);
    const json look = Look();
    ASSERT_EQ(look["game"]["mode"], "Timed") << look["game"].dump();
    const std::string choose = Tap(ButtonPixel(look, DestroyButton)) + "wait 0.25\n" + kState;
    const std::string runOut = "wait 3\n" + kState;
    Seed({2, 2, 2, 2}, {kDominoAcross, kSingle, kSingle}, {"#........"}, GameMode::Timed, 58);
    std::vector<json> states = Run(choose + runOut);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(states[0]["powerups"]["selectedPowerUp"], "Destroy");
    const json& ended = states[1];
    ASSERT_EQ(ended["game"]["state"], "Paused");
    EXPECT_EQ(ended["powerups"]["selectedPowerUp"], "None") << "the end of the game ends the choice";
    EXPECT_EQ(ended["powerups"]["feedbackPanel"], "None");
    ASSERT_TRUE(ended["endscreen"]["giveUpButtonPixel"].is_array()) << ended["endscreen"].dump();

    // Given up, and a new game from the score screen: a plain game with a tray to pick from.
    const std::string giveUp = Tap(ended["endscreen"]["giveUpButtonPixel"]) + "wait 1\n" + kState;
    Seed({2, 2, 2, 2}, {kDominoAcross, kSingle, kSingle}, {"#........"}, GameMode::Timed, 58);
    states = Run(choose + runOut + giveUp);
    ASSERT_EQ(states.size(), 3u);
    ASSERT_TRUE(states[2]["endscreen"]["newGameButtonPixel"].is_array());
    const std::string newGame = Tap(states[2]["endscreen"]["newGameButtonPixel"]) + "wait 1\n" + kState;
    Seed({2, 2, 2, 2}, {kDominoAcross, kSingle, kSingle}, {"#........"}, GameMode::Timed, 58);
    states = Run(choose + runOut + giveUp + newGame);
    ASSERT_EQ(states.size(), 4u);
    const json& next = states[3];
    EXPECT_EQ(next["game"]["state"], "Active");
    EXPECT_EQ(next["powerups"]["selectedPowerUp"], "None");
    EXPECT_EQ(next["powerups"]["feedbackPanel"], "None");
    EXPECT_EQ(next["powerups"]["blockPieceInput"], false) << "the tray can be picked from";
    EXPECT_EQ(next["powerups"]["buttons"][1]["count"], 2) << "the unused Destroy was not spent";
}

TEST_F(PowerupsAppTest, AVideoForAPowerUpNotYetIntroducedMakesItUsableAndIntroducesIt) {
    Seed({2, -1, 2, 2}, {kDominoAcross, kSingle, kSingle});
    const std::string ads = "--ads instant";
    const json look = Look();
    ASSERT_EQ(look["powerups"]["buttons"][1]["active"], false) << "locked until introduced";
    const std::string open = Tap(ButtonPixel(look, DestroyButton)) + "wait 1\n" + kState;
    const json offer = Run(open, ads).at(0);
    ASSERT_TRUE(offer["powerups"]["offerAdsPixel"].is_array()) << offer["powerups"].dump();
    const std::string watch = open + Tap(offer["powerups"]["offerAdsPixel"]) + "wait 8\n" + kState;
    Seed({2, -1, 2, 2}, {kDominoAcross, kSingle, kSingle});
    const json rewarded = Run(watch, ads).at(1);
    ASSERT_EQ(rewarded["powerups"]["confirmationShown"], true) << rewarded["powerups"].dump();
    EXPECT_EQ(rewarded["powerups"]["confirmationProduct"], "Destroy x1");
    EXPECT_EQ(rewarded["game"]["powerUps"][1], 1) << "what the confirmation says is what the player has";
    EXPECT_EQ(rewarded["powerups"]["buttons"][1]["active"], true);

    // Back in the game, the power-up's hint introduces it; pressing the button chooses it.
    const std::string back = watch + Tap(rewarded["powerups"]["confirmationBackPixel"]) + "wait 1\n" + kState;
    const std::string use = Tap(ButtonPixel(look, DestroyButton)) + "wait 1\n" + kState;
    Seed({2, -1, 2, 2}, {kDominoAcross, kSingle, kSingle});
    const std::vector<json> states = Run(back + use, ads);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[2]["game"]["state"], "Active");
    EXPECT_EQ(states[2]["tutorial"]["hint"], "Destroy");
    EXPECT_EQ(states[3]["powerups"]["selectedPowerUp"], "Destroy");
    EXPECT_TRUE(states[3]["tutorial"]["hint"].is_null());
}

TEST_F(PowerupsAppTest, ThePanelShowsALockForAPowerUpNotYetIntroducedAndItsCountOnceItIs) {
    // In a landscape window the panel beside the board shows the stock too; a power-up the
    // onboarding has not reached is stored as -1, which is no count to show a player.
    Seed({-1, 0, 3, -1}, {kDominoAcross, kSingle, kSingle});
    const std::string wide = "resize 1280 720\nwait 1\n";
    const json look = Run(wide + kState).at(0);
    const json panel = look["panelPowerups"]["buttons"];
    ASSERT_EQ(panel.size(), 4u);
    ASSERT_TRUE(panel[0]["pixel"].is_array()) << "the panel shows in landscape: " << panel.dump();
    struct Expect {
        const char* mark;
        bool locked;
    };
    const Expect expected[] = {{"lock", true}, {"count", false}, {"count", false}, {"lock", true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(panel[i]["powerUp"].get<std::string>());
        EXPECT_EQ(panel[i]["mark"], expected[i].mark) << panel[i].dump();
        EXPECT_EQ(panel[i]["locked"], expected[i].locked);
    }
    EXPECT_EQ(panel[1]["count"], "0");
    EXPECT_EQ(panel[2]["count"], "3");

    // A video on the board's Rotate button brings Rotate its first unit: the lock gives way to it.
    const std::string open = wide + Tap(ButtonPixel(look, RotateButton)) + "wait 1\n" + kState;
    Seed({-1, 0, 3, -1}, {kDominoAcross, kSingle, kSingle});
    const json offer = Run(open, "--ads instant").at(0);
    ASSERT_TRUE(offer["powerups"]["offerAdsPixel"].is_array()) << offer["powerups"].dump();
    Seed({-1, 0, 3, -1}, {kDominoAcross, kSingle, kSingle});
    const json rewarded =
        Run(open + Tap(offer["powerups"]["offerAdsPixel"]) + "wait 8\n" + kState, "--ads instant").at(1);
    const json rotate = rewarded["panelPowerups"]["buttons"][0];
    EXPECT_EQ(rewarded["game"]["powerUps"][0], 1);
    EXPECT_EQ(rotate["mark"], "count") << rotate.dump();
    EXPECT_EQ(rotate["count"], "1");
    EXPECT_EQ(rotate["locked"], false);
    EXPECT_EQ(rewarded["panelPowerups"]["buttons"][3]["mark"], "lock") << "Undo is still to come";
}
