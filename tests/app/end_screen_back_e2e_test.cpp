// The phone's back key on the score screen, through the real game: it closes what is on top of the
// score (the rate-us question, the leaderboard panel) and only that, and the question it closed
// does not come back over a later score screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/StoredGameApp.h"

namespace {

using namespace stored_game;

class EndScreenBackAppTest : public StoredGameAppTest {
protected:
    EndScreenBackAppTest() : StoredGameAppTest("grainfall-end-back", 5, "--ads instant --server http://127.0.0.1:9") {}

    // A Standard game one move from its end, `played` games finished before it.
    void SeedLastMove(int played) {
        SeedPosition(OneBarFromTheEnd());
        StoreInts({{"games_played", played}});
    }
    // The first bar to the free row at the top left: the other two fit nowhere, the game ends.
    static std::string LastMove() { return Keys({"1"}) + KeysToTheTopLeft() + Keys({"Enter"}) + "wait 2\n" + kState; }
};

TEST_F(EndScreenBackAppTest, TheBackKeyClosesTheRateUsQuestionAndItStaysClosed) {
    UseOnlyShapes({kBar});
    SeedLastMove(1); // the game ending now is the second: the question comes
    // Back once: the question goes and the score stays; back again: the menus.
    const std::string backTwice = LastMove() + "key Escape\nwait 1\n" + kState + "key Escape\nwait 1.5\n" + kState;
    const std::vector<json> states = Run(backTwice);
    ASSERT_EQ(states.size(), 3u);
    ASSERT_EQ(states[0]["game"]["screen"], "End Screen") << states[0]["game"].dump();
    ASSERT_TRUE(states[0]["endscreen"]["rating"]["visible"]) << states[0]["endscreen"].dump();
    EXPECT_EQ(states[1]["game"]["screen"], "End Screen");
    EXPECT_EQ(states[1]["endscreen"]["panel"], "score");
    EXPECT_FALSE(states[1]["endscreen"]["rating"]["visible"]) << states[1]["endscreen"].dump();
    EXPECT_EQ(states[1]["endscreen"]["rating"]["alpha"], 0.0);
    ASSERT_EQ(states[2]["game"]["screen"], "Menus");

    // The same again, then, in the same run, a Timed game (the third: no question due) left to run
    // out: its score screen comes without the question.
    SeedLastMove(1);
    const json& menus = states[2]["menus"]["pixels"];
    const std::vector<json> timed =
        Run(backTwice + "tap " + At(menus["next"]) + "\nwait 1\ntap " + At(menus["play"]) + "\nwait 66\n" + kState);
    ASSERT_EQ(timed.size(), 4u);
    ASSERT_EQ(timed[3]["game"]["mode"], "Timed");
    ASSERT_EQ(timed[3]["game"]["screen"], "End Screen") << timed[3]["game"].dump();
    EXPECT_FALSE(timed[3]["endscreen"]["rating"]["visible"]) << timed[3]["endscreen"].dump();
    EXPECT_EQ(timed[3]["endscreen"]["rating"]["alpha"], 0.0);
}

TEST_F(EndScreenBackAppTest, TheBackKeyClosesTheLeaderboardOverTheScoreAndNotTheScore) {
    UseOnlyShapes({kBar});
    SeedLastMove(5); // no question due
    const std::vector<json> over = Run(LastMove());
    ASSERT_EQ(over.size(), 1u);
    const json& button = over[0]["leaderboard"]["pixels"]["endButton"];
    ASSERT_TRUE(button.is_array()) << over[0]["leaderboard"].dump();

    SeedLastMove(5);
    const std::vector<json> states =
        Run(LastMove() + "tap " + At(button) + "\nwait 1\n" + kState + "key Escape\nwait 1\n" + kState);
    ASSERT_EQ(states.size(), 3u);
    ASSERT_TRUE(states[1]["leaderboard"]["open"]) << states[1]["leaderboard"].dump();
    EXPECT_FALSE(states[2]["leaderboard"]["open"]);
    EXPECT_EQ(states[2]["game"]["screen"], "End Screen");
    EXPECT_EQ(states[2]["endscreen"]["panel"], "score");
}

} // namespace
