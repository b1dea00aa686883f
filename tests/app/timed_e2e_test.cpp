// Timed games through the real app: the countdown's last ten seconds, the end by the clock with
// its revive offer, what follows it, and the clock kept across a quit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each run is a separate launch of the app on one data folder that lives as long as the test.
// Calling Fresh() before Run() replays a script from the same starting point; leaving it out makes
// the next launch continue from what the last one stored.
class TimedAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fresh();
        // The button positions have to be known before TimedGame() can build a script, so a first
        // launch only reports them.
        menus = Run(AfterStartup("wait 0.5\n" + State("menus.json")), "menus.json")["menus"]["pixels"];
        ASSERT_TRUE(menus["next"].is_array() && menus["play"].is_array()) << menus.dump();
    }

    // A returning player who has not played yet.
    void Fresh() {
        // Everything earlier runs stored goes first, so a replay cannot pick up a saved game.
        // State files lie beside the data folder and survive.
        fs::remove_all(dir / "data");
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }
    std::string State(const std::string& name) const { return "state " + (dir / name).string() + "\n"; }
    json Read(const std::string& name) const {
        std::ifstream f(dir / name);
        // With exceptions turned off, a missing or broken file gives a discarded value instead of
        // throwing.
        return json::parse(f, nullptr, false);
    }
    // Runs `script` on the current store and returns the state written to `name`.
    json Run(const std::string& script, const std::string& name) {
        // The old state goes first, so a run that writes nothing cannot pass off an earlier run's
        // answer as its own.
        fs::remove(dir / name);
        const fs::path path = dir / "script.txt";
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the app starts.
        std::ofstream(path) << script;
        // The fixed step and seed make runs repeatable. The tests rely on that when they tap
        // pixels, or compare trays, read in an earlier run.
        const AppRun r = RunApp("--headless --fixed-dt 0.25 --seed 7 --ads instant --data-dir " +
                                (dir / "data").string() + " --script " + path.string());
        // A fatal ASSERT needs a function returning void, so a bad exit code is recorded here and
        // the run goes on.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return Read(name);
    }
    static std::string Tap(const json& pixel) {
        return "tap " + std::to_string(pixel[0].get<double>()) + " " + std::to_string(pixel[1].get<double>()) + "\n";
    }
    // From the menus to a Timed game that has just started.
    std::string TimedGame() const { return AfterStartup("wait 0.5\n" + Tap(menus["next"]) + "wait 1\n" + Tap(menus["play"])); }

    TempDir dir{"grainfall-timed"};
    json menus;
};

// A button's position is known only from the state of the run before, so each script extends the
// last one and replays it from a fresh store.
TEST_F(TimedAppTest, TheTickAndTheLowTimeLookLastUntilTheClockRunsOutAndNoLonger) {
    const json early = Run(TimedGame() + "wait 20\n" + State("s.json"), "s.json")["game"];
    ASSERT_EQ(early["mode"], "Timed") << early.dump();
    EXPECT_FALSE(early["countdown"]["ticking"]);
    EXPECT_FALSE(early["countdown"]["lowTime"]);

    // One script writes two states: 52 seconds in, about eight are left of the minute, and ten
    // more carry it past the end.
    const std::string toTheEnd = TimedGame() + "wait 52\n" + State("low.json") + "wait 10\n" + State("over.json");
    Fresh();
    Run(toTheEnd, "over.json");
    const json low = Read("low.json");
    EXPECT_TRUE(low["game"]["countdown"]["ticking"]) << low["game"]["countdown"].dump();
    EXPECT_TRUE(low["game"]["countdown"]["lowTime"]);

    const json over = Read("over.json");
    ASSERT_EQ(over["game"]["state"], "Paused");
    ASSERT_EQ(over["endscreen"]["panel"], "offer");
    EXPECT_EQ(over["endscreen"]["offerTitle"], "Time's up!") << "the clock ended it, not a stuck tray";
    EXPECT_FALSE(over["game"]["countdown"]["ticking"]) << "the tick ends with the game";
    EXPECT_FALSE(over["game"]["countdown"]["lowTime"]);

    // The score screen, the menus and a Standard game after it: silent all the way.
    const std::string after = toTheEnd + Tap(over["endscreen"]["giveUpButtonPixel"]) + "wait 1\n" + State("score.json");
    Fresh();
    const json score = Run(after, "score.json");
    ASSERT_EQ(score["endscreen"]["panel"], "score");
    EXPECT_FALSE(score["game"]["countdown"]["ticking"]);
    // TimedGame() reached Timed with one tap on "next", so one tap on "prev" leads back to
    // Standard.
    const std::string standard = after + Tap(score["endscreen"]["menuButtonPixel"]) + "wait 1\n" + Tap(menus["prev"]) +
                                 "wait 1\n" + Tap(menus["play"]) + "wait 3\n" + State("standard.json");
    Fresh();
    const json game = Run(standard, "standard.json")["game"];
    EXPECT_EQ(game["mode"], "Standard");
    EXPECT_EQ(game["state"], "Active");
    EXPECT_FALSE(game["countdown"]["ticking"]);
}

// There is no Fresh() between the two launches: the second must find the game the first one
// stored.
TEST_F(TimedAppTest, QuittingAndRelaunchingKeepsTheTimeAlreadyPlayed) {
    const json before = Run(TimedGame() + "wait 21\n" + State("before.json") + "quit\n", "before.json")["game"];
    ASSERT_EQ(before["mode"], "Timed");
    // The counter counts up. This makes sure there is enough played time to lose, or the
    // comparison below would prove little.
    ASSERT_GT(before["timedModeCounter"].get<float>(), 20.5f);

    // Nothing is tapped here: the launch itself must bring the game back.
    const json resumed = Run(AfterStartup("wait 0.25\n" + State("resumed.json")), "resumed.json")["game"];
    ASSERT_EQ(resumed["state"], "Active") << resumed.dump();
    EXPECT_EQ(resumed["mode"], "Timed");
    EXPECT_GE(resumed["timedModeCounter"].get<float>(), before["timedModeCounter"].get<float>())
        << "the relaunch goes on from where the player left, not from the last placement";
    // What runs on after the relaunch is the start-up's half second or so.
    EXPECT_LT(resumed["timedModeCounter"].get<float>(), before["timedModeCounter"].get<float>() + 2.0f);
}

TEST_F(TimedAppTest, APieceHeldWhenTheClockRunsOutIsBackInItsSlotAfterARevive) {
    // A first run finds where the piece of slot 0 stands; the same seed puts it there again in the
    // replays.
    const std::string start = TimedGame() + "wait 0.5\n" + State("started.json");
    const json started = Run(start, "started.json")["game"];
    const json& from = started["trayPiecePixels"][0];
    ASSERT_TRUE(from.is_array()) << started.dump();
    // Lifted over the board and held there while the whole minute runs out.
    const std::string held = start + "down " + std::to_string(from[0].get<double>()) + " " +
                             std::to_string(from[1].get<double>()) + "\nmove 360 640\nwait 61\nup\nwait 0.5\n";
    Fresh();
    const json ended = Run(held + State("ended.json"), "ended.json");
    ASSERT_EQ(ended["endscreen"]["panel"], "offer") << ended["endscreen"].dump();
    EXPECT_TRUE(ended["game"]["tray"][0].is_null()) << "the held piece went with the clock";

    Fresh();
    const json revived = Run(held + Tap(ended["endscreen"]["reviveButtonPixel"]) + "wait 8\n" + State("r.json"), "r.json")["game"];
    ASSERT_EQ(revived["state"], "Active") << revived.dump();
    // The trays come from different runs, and can be compared because both deal from the same
    // seed.
    EXPECT_EQ(revived["tray"], started["tray"]) << "a revive gives the tray back whole";
}

} // namespace

// The first launch quits with about eight seconds left, and the second looks one second after
// start-up, so the clock is still inside the warning period.
TEST_F(TimedAppTest, AGameResumedInItsLastTenSecondsTicksFromTheStart) {
    const json before = Run(TimedGame() + "wait 52\n" + State("before.json") + "quit\n", "before.json")["game"];
    ASSERT_TRUE(before["countdown"]["ticking"]) << before["countdown"].dump();

    const json resumed = Run(AfterStartup("wait 1\n" + State("resumed.json")), "resumed.json")["game"];
    ASSERT_EQ(resumed["state"], "Active") << resumed.dump();
    ASSERT_EQ(resumed["mode"], "Timed");
    EXPECT_TRUE(resumed["countdown"]["lowTime"]);
    EXPECT_TRUE(resumed["countdown"]["ticking"]) << "the warning colour and its tick go together: "
                                                 << resumed["countdown"].dump();
}
