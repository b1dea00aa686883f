// The real app from its first scene: a fresh install is asked for consent over the splash and
// reaches the game only after answering and never before 5 s; a returning player is not asked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Plays scripted launches of the real app and checks when consent is asked, how the answer is
// stored and when the game scene arrives. Tests join script lines from Write and TapAt, Run plays
// them in a headless process, and State reads back the JSON snapshots they left. Launches within a
// test share one data directory, so a later launch finds what an earlier one stored. A button's
// position is known only from a snapshot, so a test that taps needs a first launch to learn it.
class StartupAppTest : public ::testing::Test {
protected:
    void Run(const std::string& script) {
        const fs::path path = dir / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the app starts.
        std::ofstream(path) << script;
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed 3 --data-dir " + (dir / "data").string() +
                                " --script " + path.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    nlohmann::json State(const std::string& name) {
        // A missing or broken snapshot gives a discarded value instead of a parse exception;
        // looking up a key in it then throws, which fails the test.
        std::ifstream f(dir / name);
        return nlohmann::json::parse(f, nullptr, false);
    }
    // Only builds a script line; the snapshot is written when the app reaches it.
    std::string Write(const std::string& name) const { return "state " + (dir / name).string() + "\n"; }
    int StoredInt(const std::string& key, int missing) {
        std::string error;
        auto store = engine::SettingsStore::Open((dir / "data").string(), &error);
        // A store that cannot be opened must not look like an absent key: with `missing` at -1 it
        // gives -2, so a check for "nothing stored" fails.
        return store ? store->GetInt(key, missing) : missing - 1;
    }
    static std::string TapAt(const nlohmann::json& pixel) {
        std::ostringstream s;
        s << "tap " << pixel[0].get<double>() << " " << pixel[1].get<double>() << "\n";
        return s.str();
    }
    // How long after the later of "5 s since the load began" and "the answer's fade ended" the
    // game scene came.
    static double Beyond(const nlohmann::json& startup) {
        // With the load begun at 0, an answer at 3 s gives max(5, 3.25) = 5, and one at 7 s gives
        // max(5, 7.25) = 7.25. Both times must be numbers, as get<double>() throws on null.
        const double earliest = std::max(startup["loadStartedAt"].get<double>() + 5.0,
                                         startup["consentAnsweredAt"].get<double>() + 0.25);
        return startup["gameSceneAt"].get<double>() - earliest;
    }

    TempDir dir{"grainfall-startup"};
};

} // namespace

TEST_F(StartupAppTest, AFreshInstallIsAskedAndTheGameComesFiveSecondsAfterTheLoadBegan) {
    // Where the buttons are: the question is up by 3 s and the app stays on it.
    Run("wait 3\n" + Write("asked.json") + "wait 4\n" + Write("still.json"));
    const nlohmann::json asked = State("asked.json")["startup"];
    ASSERT_TRUE(asked.is_object()) << State("asked.json").dump();
    EXPECT_EQ(asked["scene"], "Startup");
    EXPECT_EQ(asked["consentShown"], true);
    EXPECT_EQ(State("still.json")["startup"]["scene"], "Startup") << "no answer, no game";
    // Nothing stored means the next launch asks again, which the tap below relies on.
    EXPECT_EQ(StoredInt("ads-consent", -1), -1);
    ASSERT_EQ(asked["acceptPixel"].size(), 2u);

    // Answered early: the minimum time decides.
    Run("wait 3\n" + TapAt(asked["acceptPixel"]) + "wait 0.1\n" + Write("answered.json") + "wait 3\n" +
        Write("arrived.json"));
    const nlohmann::json answered = State("answered.json")["startup"];
    const nlohmann::json arrived = State("arrived.json")["startup"];
    EXPECT_EQ(answered["scene"], "Startup");
    EXPECT_NEAR(answered["consentAnsweredAt"].get<double>(), 3.0, 0.1);
    EXPECT_EQ(arrived["scene"], "Game");
    ASSERT_TRUE(arrived["gameSceneAt"].is_number()) << arrived.dump();
    const double afterLoad = arrived["gameSceneAt"].get<double>() - arrived["loadStartedAt"].get<double>();
    EXPECT_GE(afterLoad, 5.0 - 1e-6);
    // Allows four frames of 0.05 s; the line above holds the lower bound.
    EXPECT_LE(Beyond(arrived), 0.2);
    // Adding 0.0 turns a rounded -0.0 into 0.0, so the report does not print "-0 ms".
    std::printf("consent at %.2f s: game scene %.3f s after the load began, %.0f ms beyond 5 s\n",
                answered["consentAnsweredAt"].get<double>(), afterLoad,
                std::round(Beyond(arrived) * 1e6) / 1e3 + 0.0);
    EXPECT_EQ(StoredInt("ads-consent", -1), 1);
    EXPECT_TRUE(State("arrived.json")["game"].is_object()) << "the game scene's own state is there";
}

TEST_F(StartupAppTest, ALateRefusalMovesOnOnceItsFadeHasRun) {
    Run("wait 3\n" + Write("asked.json"));
    const nlohmann::json pixel = State("asked.json")["startup"]["refusePixel"];
    ASSERT_EQ(pixel.size(), 2u);
    // The tap comes after the 5 s minimum, so the 0.25 s fade decides, and the last second leaves
    // room for it.
    Run("wait 7\n" + TapAt(pixel) + "wait 1\n" + Write("arrived.json"));
    const nlohmann::json arrived = State("arrived.json")["startup"];
    EXPECT_EQ(arrived["scene"], "Game");
    ASSERT_TRUE(arrived["gameSceneAt"].is_number()) << arrived.dump();
    EXPECT_GE(arrived["gameSceneAt"].get<double>(), arrived["consentAnsweredAt"].get<double>() + 0.25 - 1e-6);
    EXPECT_LE(Beyond(arrived), 0.2);
    std::printf("consent at %.2f s: game scene %.0f ms after the fade ended\n",
                arrived["consentAnsweredAt"].get<double>(), std::round(Beyond(arrived) * 1e6) / 1e3 + 0.0);
    // A refusal is stored as 0, distinct from -1 for no answer.
    EXPECT_EQ(StoredInt("ads-consent", -1), 0);
}

TEST_F(StartupAppTest, AReturningPlayerSeesTheSplashButNoQuestion) {
    ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    // The snapshots fall at about 3 s and 5.3 s, on either side of the minimum.
    Run("wait 3\n" + Write("splash.json") + "wait 2.3\n" + Write("menus.json"));
    const nlohmann::json splash = State("splash.json")["startup"];
    EXPECT_EQ(splash["scene"], "Startup");
    EXPECT_EQ(splash["consentShown"], false);
    const nlohmann::json menus = State("menus.json");
    EXPECT_EQ(menus["startup"]["scene"], "Game");
    // Measured directly because Beyond needs an answer time; 0.06 leaves room for one 0.05 s
    // frame.
    EXPECT_NEAR(menus["startup"]["gameSceneAt"].get<double>() -
                    menus["startup"]["loadStartedAt"].get<double>(),
                5.0, 0.06);
    ASSERT_TRUE(menus["game"].is_object()) << menus.dump();
    EXPECT_EQ(menus["game"]["screen"], "Menus");
}
