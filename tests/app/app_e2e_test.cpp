// The real app, run as a player's machine would run it, driven by input scripts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"

namespace fs = std::filesystem;

namespace {
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("grainfall-app-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
    nlohmann::json ReadJson(const std::string& name) {
        std::ifstream f(dir / name);
        return nlohmann::json::parse(f, nullptr, false);
    }
    std::string Common() const {
        return "--headless --fixed-dt 0.05 --seed 7 --data-dir " + (dir / "data").string();
    }
    fs::path dir;
};
} // namespace

TEST_F(AppTest, ScriptStartsAGameFromTheMenuAndTheNextLaunchResumesIt) {
    // The Standard button sits in the upper middle of the portrait menu.
    const fs::path start = Write("start.txt", AfterStartup("wait 0.5\n"
                                                           "state " + (dir / "menu.json").string() + "\n"
                                                           "tap 360 520\n"
                                                           "wait 1\n"
                                                           "state " + (dir / "game.json").string() + "\n"));
    AppRun r = RunApp(Common() + " --script " + start.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json menu = ReadJson("menu.json");
    const nlohmann::json game = ReadJson("game.json");
    ASSERT_TRUE(game.contains("game")) << game.dump();
    EXPECT_EQ(menu["game"]["state"], "Paused");
    EXPECT_EQ(game["game"]["state"], "Active");
    EXPECT_EQ(game["game"]["mode"], "Standard");
    ASSERT_EQ(game["game"]["tray"].size(), 3u);
    // What scripts outside this repository read: the names stay.
    EXPECT_EQ(menu["game"]["screen"], "Menus");
    EXPECT_EQ(game["game"]["screen"], "In Game");
    EXPECT_EQ(game["game"]["slots"].size(), 81u);
    EXPECT_EQ(game["game"]["powerUps"].size(), 4u);
    EXPECT_EQ(game["game"]["boardSlotPixels"].size(), 81u);
    for (const char* key : {"bestScoreStandard", "bestScoreTimed", "chain", "newBestScore", "selectedPowerUp",
                            "timedModeCounter", "undoFrames", "traySlotPixels"})
        EXPECT_TRUE(game["game"].contains(key)) << key;

    // Launching again resumes the stored game with the same tray.
    const fs::path again = Write("again.txt", AfterStartup("wait 0.5\nstate " + (dir / "resumed.json").string() + "\n"));
    r = RunApp(Common() + " --script " + again.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json resumed = ReadJson("resumed.json");
    EXPECT_EQ(resumed["game"]["state"], "Active");
    EXPECT_EQ(resumed["game"]["tray"], game["game"]["tray"]);
    EXPECT_EQ(resumed["game"]["board"], game["game"]["board"]);
}

TEST_F(AppTest, ATimedGameLeftAloneEndsWhenItsClockRunsOut) {
    // Timed is the carousel's second page: one step on, then play. The menu says where its
    // buttons are.
    const fs::path look = Write("look.txt", AfterStartup("wait 0.5\nstate " + (dir / "menu.json").string() + "\n"));
    AppRun r = RunApp(Common() + " --script " + look.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    nlohmann::json pixels = ReadJson("menu.json")["menus"]["pixels"];
    ASSERT_TRUE(pixels["next"].is_array() && pixels["play"].is_array()) << pixels.dump();
    const auto tap = [](const nlohmann::json& at) {
        return "tap " + std::to_string(at[0].get<double>()) + " " + std::to_string(at[1].get<double>()) + "\n";
    };
    const fs::path timed = Write("timed.txt", AfterStartup("wait 0.5\n" + tap(pixels["next"]) + "wait 1\n" +
                                                           tap(pixels["play"]) +
                                                           "wait 30\n"
                                                           "state " + (dir / "half.json").string() + "\n"
                                                           "wait 31\n"
                                                           "state " + (dir / "over.json").string() + "\n"));
    r = RunApp("--headless --fixed-dt 0.25 --seed 7 --data-dir " + (dir / "data").string() + " --script " +
               timed.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json half = ReadJson("half.json")["game"];
    const nlohmann::json over = ReadJson("over.json")["game"];
    EXPECT_EQ(half["mode"], "Timed");
    EXPECT_EQ(half["state"], "Active");
    EXPECT_EQ(over["state"], "Paused") << "the clock reached the limit and ended the game";
    EXPECT_GE(over["timedModeCounter"].get<float>(), 60.0f);
    EXPECT_LT(over["timedModeCounter"].get<float>(), 60.5f) << "it stops counting once the game is over";
}

TEST_F(AppTest, BadScriptLinesAndBadArgumentsStopWithTheReason) {
    const fs::path bad = Write("bad.txt", "wait 1\ntap 1 2 3\n");
    AppRun r = RunApp(Common() + " --script " + bad.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find(bad.string() + ":2: tap needs X Y: 'tap 1 2 3'"), std::string::npos) << r.output;

    r = RunApp(Common() + " --frames ten");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("--frames needs a whole number of frames, not 'ten'"), std::string::npos) << r.output;
}

TEST_F(AppTest, BrokenPieceContentStopsTheAppNamingTheFileAndEntry) {
    fs::create_directories(dir / "content" / "pieces");
    std::ofstream(dir / "content" / "pieces" / "sets.json") << R"({"sets": []})";
    const AppRun r = RunApp(Common() + " --frames 1", "GRAINFALL_CONTENT_DIR=" + (dir / "content").string() + " ");
    const std::string& out = r.output;
    EXPECT_EQ(r.exitCode, 1) << out;
    EXPECT_NE(out.find("sets.json"), std::string::npos) << out;
}
