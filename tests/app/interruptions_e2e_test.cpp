// A game interrupted while the player's hand is busy, played through the real app headless: a
// piece held when a question comes up, a panel button opened and closed again, the panel beside
// the board answering the onboarding's hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/StoredGameApp.h"

using nlohmann::json;

using namespace stored_game;

namespace {

class InterruptionsAppTest : public StoredGameAppTest {
protected:
    InterruptionsAppTest() : StoredGameAppTest("grainfall-interruptions", 7, "--ads instant") {}

    void SeedOpenBoard() {
        StoredPosition p;
        p.stock = {2, 2, 2, 2};
        p.tray = {{kDominoAcross, false}, {kSingle, false}, {kDominoUp, false}};
        SeedPosition(p);
    }
};

// A finger that takes a piece over the board and is still holding it.
std::string HoldOver(const json& from, const json& to) {
    std::string s = "down " + At(from) + "\n";
    const double fx = from[0], fy = from[1], tx = to[0], ty = to[1];
    for (int i = 1; i <= 10; ++i)
        s += "move " + std::to_string(fx + (tx - fx) * i / 10) + " " + std::to_string(fy + (ty - fy) * i / 10) + "\n";
    return s + "wait 0.5\n";
}

} // namespace

TEST_F(InterruptionsAppTest, APieceHeldWhenTheLeaveQuestionOpensIsBackInItsSlotWhenThePlayerStays) {
    SeedOpenBoard();
    const json look = Run(kState).at(0);
    ASSERT_EQ(look["game"]["state"], "Active") << look.dump();
    const json tray = look["game"]["trayPiecePixels"];
    const json centre = SlotPixel(look, 4, 4);
    const json cancel = look["menus"]["pixels"]["cancel"];

    // The back key while the finger holds the domino over the board; the finger lets go while the
    // question is up, and the player stays.
    const std::vector<json> states =
        Run(HoldOver(tray[0], centre) + "key Escape\nwait 0.5\n" + kState + "up\nwait 0.5\n" + "tap " + At(cancel) +
            "\nwait 1\n" + kState + Drag(tray[0], centre) + kState);
    ASSERT_EQ(states.size(), 3u);
    const json asked = states[0], stayed = states[1]["game"], played = states[2]["game"];
    ASSERT_TRUE(asked["menus"]["warningShown"].get<bool>()) << asked["menus"].dump();
    ASSERT_FALSE(states[1]["menus"]["warningShown"].get<bool>());

    EXPECT_EQ(stayed["state"], "Active");
    EXPECT_EQ(stayed["dragging"], false) << "no piece hangs over the board with no finger on it";
    EXPECT_EQ(stayed["board"], look["game"]["board"]);
    EXPECT_EQ(stayed["tray"], look["game"]["tray"]) << "the domino is back in its slot";

    // The next drag is the player's own: the domino goes where it is taken.
    std::vector<std::string> expected(9, ".........");
    expected[4] = "....##...";
    EXPECT_EQ(played["board"], json(expected)) << played.dump();
    EXPECT_EQ(played["dragging"], false);
}

TEST_F(InterruptionsAppTest, APanelButtonClosedAgainIsBackWhereItWasAndOpensThereOnceMore) {
    // Closed by a second press, by using the power-up on a tray piece, or given up when the
    // screen turns to portrait (the panel goes) and back.
    enum class Close { Press, Use, Turn };
    struct Case {
        const char* name;
        Close how;
    };
    for (const Case& c : {Case{"pressed again", Close::Press}, Case{"used", Close::Use}, Case{"turned", Close::Turn}}) {
        SCOPED_TRACE(c.name);
        SeedOpenBoard();
        // The panel stands beside the board on a wide screen.
        const std::string wide = "resize 1280 720\nwait 1\n";
        const json look = Run(wide + kState).at(0);
        const json rest = look["panelPowerups"]["buttons"][0]["pixel"];
        ASSERT_TRUE(rest.is_array()) << look["panelPowerups"].dump();
        const std::string press = "tap " + At(rest) + "\nwait 1\n";
        const std::string close = c.how == Close::Use    ? "tap " + At(look["game"]["trayPiecePixels"][0]) + "\nwait 1.5\n"
                                  : c.how == Close::Turn ? "resize 720 1280\nwait 1\n" + wide
                                                         : press;

        const std::vector<json> states = Run(wide + press + kState + close + kState + press + kState);
        ASSERT_EQ(states.size(), 3u);
        const json opened = states[0], closed = states[1], again = states[2];
        ASSERT_TRUE(opened["panelPowerups"]["buttons"][0]["open"].get<bool>()) << opened["panelPowerups"].dump();
        ASSERT_EQ(opened["game"]["selectedPowerUp"], "Rotate");

        const json& button = closed["panelPowerups"]["buttons"][0];
        EXPECT_FALSE(button["open"].get<bool>());
        EXPECT_EQ(closed["game"]["selectedPowerUp"], "None");
        ASSERT_TRUE(button["pixel"].is_array()) << button.dump();
        EXPECT_NEAR(button["pixel"][0].get<double>(), rest[0].get<double>(), 0.5) << button.dump();
        EXPECT_NEAR(button["pixel"][1].get<double>(), rest[1].get<double>(), 0.5) << button.dump();
        EXPECT_EQ(closed["powerups"]["buttons"][0]["count"], c.how == Close::Use ? 1 : 2);
        for (const json& other : closed["panelPowerups"]["buttons"])
            EXPECT_EQ(other["alpha"], 1.0) << "every panel button shows again: " << other.dump();

        // Where the player found it, it answers again.
        EXPECT_TRUE(again["panelPowerups"]["buttons"][0]["open"].get<bool>()) << again["panelPowerups"].dump();
        EXPECT_EQ(again["game"]["selectedPowerUp"], "Rotate");
    }
}

TEST_F(InterruptionsAppTest, TheUndoHintIsAnsweredByTheUndoOfThePanelToo) {
    // A player who has not met the power-ups, in a landscape window: the placements after a resume
    // bring the Undo hint, which holds the tray until Undo is pressed.
    StoredPosition p;
    p.stock = {-1, -1, -1, -1};
    p.tray = {{kSingle, false}, {kSingle, false}, {kSingle, false}};
    SeedPosition(p);
    const std::string wide = "resize 1280 720\nwait 1\n";
    const json look = Run(wide + kState).at(0);
    const json tray = look["game"]["trayPiecePixels"];
    const std::string threeMoves = wide + Drag(tray[0], SlotPixel(look, 0, 0)) + Drag(tray[1], SlotPixel(look, 4, 0)) +
                                 Drag(tray[2], SlotPixel(look, 8, 0)) + "wait 1\n";
    const json hinted = Run(threeMoves + kState).at(0);
    ASSERT_EQ(hinted["tutorial"]["hint"], "Undo") << hinted["tutorial"].dump();
    ASSERT_TRUE(hinted["powerups"]["blockPieceInput"].get<bool>());
    const json undo = hinted["panelPowerups"]["buttons"][3];
    ASSERT_EQ(undo["powerUp"], "Undo");
    ASSERT_TRUE(undo["pixel"].is_array()) << undo.dump();

    SeedPosition(p);
    const std::vector<json> states =
        Run(threeMoves + "tap " + At(undo["pixel"]) + "\nwait 1\n" + kState + Drag(tray[2], SlotPixel(look, 4, 4)) + kState);
    ASSERT_EQ(states.size(), 2u);
    const json answered = states[0], played = states[1];
    EXPECT_EQ(answered["game"]["powerUps"][3], 3) << "the move was taken back";
    EXPECT_EQ(answered["tutorial"]["hint"], nullptr) << answered["tutorial"].dump();
    EXPECT_FALSE(answered["powerups"]["blockPieceInput"].get<bool>());
    EXPECT_EQ(played["game"]["board"][4], "....#....") << "the tray takes the finger again";
}

TEST_F(InterruptionsAppTest, APowerUpHintUpWhenTheGameIsLeftWaitsForTheNextGameAndCoversNothingMeanwhile) {
    // A player who has not met the power-ups: the third placement after a resume brings the Undo
    // hint. The game is then left for the menus, or a Timed clock runs out under the hint.
    struct Case {
        const char* name;
        GameMode mode;
    };
    // New games deal singles too, so the drag after the hint is known to fit.
    UseOnlyShapes({kSingle});
    for (const Case& c : {Case{"left for the menus", GameMode::Standard}, Case{"clock ran out", GameMode::Timed}}) {
        SCOPED_TRACE(c.name);
        StoredPosition p;
        p.stock = {-1, -1, -1, -1};
        p.tray = {{kSingle, false}, {kSingle, false}, {kSingle, false}};
        p.mode = c.mode;
        p.timedModeCounter = 45;
        SeedPosition(p);
        const json look = Run(kState).at(0);
        const json tray = look["game"]["trayPiecePixels"];
        const std::string threeMoves = Drag(tray[0], SlotPixel(look, 0, 0)) + Drag(tray[1], SlotPixel(look, 4, 0)) +
                                       Drag(tray[2], SlotPixel(look, 8, 0)) + "wait 0.5\n";
        const json menus = look["menus"]["pixels"];
        const std::string leave = c.mode == GameMode::Timed ? std::string("wait 10\n")
                                                            : "key Escape\nwait 1\ntap " + At(menus["confirm"]) + "\nwait 1.5\n";
        SeedPosition(p);
        const std::vector<json> left = Run(threeMoves + kState + leave + kState);
        ASSERT_EQ(left.size(), 2u);
        ASSERT_EQ(left[0]["tutorial"]["hint"], "Undo") << left[0]["tutorial"].dump();
        const json away = left[1];
        ASSERT_EQ(away["game"]["state"], "Paused");
        if (c.mode == GameMode::Timed) ASSERT_EQ(away["endscreen"]["panel"], "offer") << away["endscreen"].dump();
        else ASSERT_EQ(away["game"]["screen"], "Menus");
        EXPECT_EQ(away["tutorial"]["hint"], nullptr) << "nothing of the game's hint over " << c.name;
        EXPECT_EQ(away["tutorial"]["visible"]["balloons"], 0) << away["tutorial"].dump();
        EXPECT_FALSE(away["powerups"]["blockPieceInput"].get<bool>());

        // The next game brings the hint back, and its button answers it as before.
        std::string next;
        if (c.mode == GameMode::Timed)
            next = "tap " + At(away["endscreen"]["giveUpButtonPixel"]) + "\nwait 1.5\n" + kState;
        else
            next = "tap " + At(menus["play"]) + "\nwait 1.5\n" + kState;
        SeedPosition(p);
        std::vector<json> states = Run(threeMoves + leave + next);
        ASSERT_EQ(states.size(), 1u);
        if (c.mode == GameMode::Timed) {
            const json score = states[0]["endscreen"];
            ASSERT_EQ(score["panel"], "score") << score.dump();
            next += "tap " + At(score["newGameButtonPixel"]) + "\nwait 1.5\n" + kState;
            SeedPosition(p);
            states = Run(threeMoves + leave + next);
            ASSERT_EQ(states.size(), 2u);
        }
        const json again = states.back();
        ASSERT_EQ(again["game"]["state"], "Active") << again["game"].dump();
        EXPECT_EQ(again["tutorial"]["hint"], "Undo") << again["tutorial"].dump();
        const json undo = ButtonPixel(again, UndoButton);
        const json fresh = again["game"]["trayPiecePixels"];
        SeedPosition(p);
        states = Run(threeMoves + leave + next + "tap " + At(undo) + "\nwait 1\n" + kState +
                     Drag(fresh[0], SlotPixel(again, 4, 4)) + kState);
        const json answered = states.at(states.size() - 2), played = states.back();
        EXPECT_EQ(answered["tutorial"]["hint"], nullptr) << answered["tutorial"].dump();
        EXPECT_FALSE(answered["powerups"]["blockPieceInput"].get<bool>());
        EXPECT_EQ(played["game"]["board"][4], "....#....") << "the tray takes the finger again";
    }
}

TEST_F(InterruptionsAppTest, TheUpcomingPieceHintGoesWithTheGameLeftForTheMenus) {
    // The second placement after a resume shows the hint pointing at the tray; the player leaves
    // at once, before it would go by itself.
    StoredPosition p;
    p.stock = {-1, -1, -1, -1};
    p.tray = {{kSingle, false}, {kSingle, false}, {kSingle, false}};
    SeedPosition(p);
    const json look = Run(kState).at(0);
    const json tray = look["game"]["trayPiecePixels"];
    const std::string twoMoves = Drag(tray[0], SlotPixel(look, 0, 0)) + Drag(tray[1], SlotPixel(look, 4, 0), 0.2);
    const std::string leave = "key Escape\nwait 0.5\ntap " + At(look["menus"]["pixels"]["confirm"]) + "\nwait 0.5\n";
    SeedPosition(p);
    const std::vector<json> states = Run(twoMoves + kState + leave + kState);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(states[0]["tutorial"]["hint"], "Upcoming") << states[0]["tutorial"].dump();
    const json menus = states[1];
    ASSERT_EQ(menus["game"]["screen"], "Menus");
    EXPECT_EQ(menus["tutorial"]["hint"], nullptr) << "no pointer at a tray the menus do not show";
    EXPECT_EQ(menus["tutorial"]["visible"]["balloons"], 0) << menus["tutorial"].dump();
}

TEST_F(InterruptionsAppTest, ARowPreviewedUnderAPieceHeldWhenTheClockRunsOutStopsWobbling) {
    // A Timed game seven seconds from its end: a single held over the gap of a row of eight lights
    // the row up as a clearing to come, and the finger is still down when time runs out.
    StoredPosition p;
    p.stock = {2, 2, 2, 2};
    p.mode = GameMode::Timed;
    p.timedModeCounter = 53;
    p.board = {".........", ".........", ".........", ".........", ".........",
               ".........", ".........", "#........", "########."};
    p.tray = {{kSingle, false}, {kSingle, false}, {kSingle, false}};
    SeedPosition(p);
    const json look = Run(kState).at(0);
    const json tray = look["game"]["trayPiecePixels"];
    const std::string held = HoldOver(tray[1], SlotPixel(look, 8, 0)) + kState + "wait 6\nup\nwait 0.5\n" + kState +
                             "wait 2\n" + kState;
    SeedPosition(p);
    const std::vector<json> states = Run(held);
    ASSERT_EQ(states.size(), 3u);
    ASSERT_EQ(states[0]["game"]["highlightedBlocks"], 8) << "the row previews its clearing";
    const json ended = states[1], later = states[2];
    ASSERT_EQ(ended["endscreen"]["panel"], "offer") << ended["endscreen"].dump();
    EXPECT_EQ(ended["game"]["highlightedBlocks"], 0) << "no clearing is coming any more";
    EXPECT_EQ(later["feedback"]["sounds"]["block-shake"], ended["feedback"]["sounds"]["block-shake"])
        << "the row stays quiet under the offer";

    // Revived: the row is back in play, still and quiet.
    SeedPosition(p);
    const json revived =
        Run(held + "tap " + At(later["endscreen"]["reviveButtonPixel"]) + "\nwait 8\n" + kState + "wait 2\n" + kState)
            .at(4);
    ASSERT_EQ(revived["game"]["state"], "Active") << revived["game"].dump();
    EXPECT_EQ(revived["game"]["board"][8], "########.");
    EXPECT_EQ(revived["game"]["highlightedBlocks"], 0);
}
