// The revive in the real app: a Timed game left to run out, the offer's button tapped where the
// observable state says it is, and the video the embedded network plays, with the fill mode given
// on the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class EndScreenAppTest : public ::testing::Test {
protected:
    // A fresh returning player each run, so every run plays the same game.
    nlohmann::json Run(const std::string& fill, const std::string& script, const std::string& stateName) {
        fs::remove_all(dir / "data");
        EXPECT_TRUE(SeedReturningPlayer((dir / "data").string()));
        const fs::path path = dir / "script.txt";
        std::ofstream(path) << script << "state " << (dir / stateName).string() << "\n";
        const AppRun r = RunApp("--headless --fixed-dt 0.25 --seed 7 --ads " + fill + " --data-dir " +
                                (dir / "data").string() + " --script " + path.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(dir / stateName);
        return nlohmann::json::parse(f, nullptr, false);
    }
    static std::string At(const nlohmann::json& pixel) {
        return std::to_string(pixel[0].get<float>()) + " " + std::to_string(pixel[1].get<float>());
    }

    TempDir dir{"grainfall-endscreen"};
};

TEST_F(EndScreenAppTest, ATimedGameRunsOutOffersTheReviveAndTheVideoPlaysOrFailsByTheFillMode) {
    const nlohmann::json menus = Run("instant", AfterStartup("wait 0.5\n"), "menus.json")["menus"];
    ASSERT_TRUE(menus["pixels"]["next"].is_array()) << menus.dump();
    // To the Timed page, play it, place one piece (a revive needs a move to take back), and let
    // its minute run out.
    const std::string timedStart = AfterStartup("wait 0.5\ntap " + At(menus["pixels"]["next"]) + "\nwait 1\ntap " +
                                                At(menus["pixels"]["play"]) + "\nwait 1\n");
    const nlohmann::json started = Run("instant", timedStart, "started.json")["game"];
    int slot = 0;
    while (slot < 2 && started["tray"][static_cast<size_t>(slot)]["locked"].get<bool>()) ++slot;
    // Any first piece fits with its origin in the middle of the empty board.
    const std::string drop = "down " + At(started["trayPiecePixels"][static_cast<size_t>(slot)]) + "\nmove " +
                             At(started["boardSlotPixels"][4 + 4 * 9]) + "\nwait 1\nup\nwait 0.5\n";
    const std::string timedGame = timedStart + drop + "wait 60\n";

    const nlohmann::json offer = Run("instant", timedGame, "offer.json");
    ASSERT_EQ(offer["game"]["mode"], "Timed");
    ASSERT_EQ(offer["game"]["undoFrames"], 2) << "the piece was placed";
    ASSERT_EQ(offer["endscreen"]["panel"], "offer");
    EXPECT_EQ(offer["endscreen"]["offerTitle"], "Time's up!");
    EXPECT_TRUE(offer["ads"]["ready"]);
    EXPECT_EQ(offer["ads"]["fill"], "instant");
    const nlohmann::json revive = offer["endscreen"]["reviveButtonPixel"];
    ASSERT_TRUE(revive.is_array());
    const nlohmann::json stockBefore = offer["game"]["powerUps"];

    const nlohmann::json playing = Run("instant", timedGame + "tap " + At(revive) + "\nwait 1\n", "playing.json");
    EXPECT_TRUE(playing["ads"]["showing"]);
    EXPECT_TRUE(playing["ads"]["screenKeptOn"]);
    EXPECT_TRUE(playing["ads"]["closeButtonPixel"].is_array());
    EXPECT_GT(playing["ads"]["secondsLeft"].get<float>(), 3.0f);

    // Watched: the clock had run out, so the revive gives seconds back and the game goes on, until
    // the clock ends it again, straight on the score screen.
    const nlohmann::json watched = Run("instant", timedGame + "tap " + At(revive) + "\nwait 8\n", "watched.json");
    EXPECT_FALSE(watched["ads"]["showing"]);
    EXPECT_FALSE(watched["ads"]["screenKeptOn"]);
    EXPECT_EQ(watched["game"]["state"], "Active");
    EXPECT_EQ(watched["game"]["screen"], "In Game");
    const nlohmann::json overAgain =
        Run("instant", timedGame + "tap " + At(revive) + "\nwait 8\nwait 21\n", "over-again.json");
    EXPECT_EQ(overAgain["game"]["state"], "Paused");
    EXPECT_EQ(overAgain["endscreen"]["panel"], "score");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(watched["game"]["powerUps"][i].get<int>(), std::max(stockBefore[i].get<int>(), 0) + 1) << i;

    const nlohmann::json closed = Run("instant",
                                      timedGame + "tap " + At(revive) + "\nwait 1\ntap " +
                                          At(playing["ads"]["closeButtonPixel"]) + "\nwait 1\n",
                                      "closed.json");
    EXPECT_FALSE(closed["ads"]["showing"]);
    EXPECT_EQ(closed["endscreen"]["panel"], "score");
    EXPECT_EQ(closed["game"]["powerUps"], stockBefore);

    const nlohmann::json never = Run("never", timedGame + "tap " + At(revive) + "\nwait 1\n", "never.json");
    EXPECT_EQ(never["ads"]["fill"], "never");
    EXPECT_FALSE(never["ads"]["showing"]);
    EXPECT_EQ(never["endscreen"]["panel"], "score");
    EXPECT_EQ(never["game"]["powerUps"], stockBefore);
}

} // namespace
