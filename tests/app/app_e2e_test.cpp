// The real app, run as a player's machine would run it, driven by input scripts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// Each test gets its own directory, with a returning player's record under data. Launches within
// one test share that record unless the test deletes it, so a later launch sees what an earlier
// one stored.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SeedReturningPlayer((dir / "data").string()));
    }

    nlohmann::json ReadJson(const std::string& name) {
        // A file the app never wrote, or wrote badly, parses to a discarded value rather than
        // throwing, so the caller's own checks report it.
        std::ifstream f(dir / name);
        return nlohmann::json::parse(f, nullptr, false);
    }
    // At 0.05 seconds a frame, one game second is 20 frames.
    std::string Common() const {
        return "--headless --fixed-dt 0.05 --seed 7 --data-dir " + (dir / "data").string();
    }
    TempDir dir{"grainfall-app"};
};
} // namespace

// Two launches share one data directory. The first records the state before and after the tap that
// starts a game; the second only waits and records, so what it shows must come from the store.
TEST_F(AppTest, ScriptStartsAGameFromTheMenuAndTheNextLaunchResumesIt) {
    // The Standard button sits in the upper middle of the portrait menu.
    const fs::path start = dir.Write("start.txt", AfterStartup("wait 0.5\n"
                                                           "state " + (dir / "menu.json").string() + "\n"
                                                           "tap 360 520\n"
                                                           "wait 1\n"
                                                           "state " + (dir / "game.json").string() + "\n"));
    AppRun r = RunApp(Common() + " --script " + start.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json menu = ReadJson("menu.json");
    const nlohmann::json game = ReadJson("game.json");
    // Has to come before the lookups below: operator[] on a const json does not create a missing
    // key, and using it for one is undefined.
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
    // Only the presence of these keys is checked, not their values.
    for (const char* key : {"bestScoreStandard", "bestScoreTimed", "chain", "newBestScore", "selectedPowerUp",
                            "timedModeCounter", "undoFrames", "traySlotPixels"})
        EXPECT_TRUE(game["game"].contains(key)) << key;

    // Launching again resumes the stored game with the same tray.
    const fs::path again = dir.Write("again.txt", AfterStartup("wait 0.5\nstate " + (dir / "resumed.json").string() + "\n"));
    r = RunApp(Common() + " --script " + again.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json resumed = ReadJson("resumed.json");
    // This script taps nothing, and the first launch stood at Paused until its tap, so Active here
    // means the stored game was taken up.
    EXPECT_EQ(resumed["game"]["state"], "Active");
    EXPECT_EQ(resumed["game"]["tray"], game["game"]["tray"]);
    EXPECT_EQ(resumed["game"]["board"], game["game"]["board"]);
}

// Needs two launches: the first only asks the menu where its buttons are, and the second taps
// those places and lets the clock run out without placing a piece.
TEST_F(AppTest, ATimedGameLeftAloneEndsWhenItsClockRunsOut) {
    // Timed is the carousel's second page: one step on, then play. The menu says where its
    // buttons are.
    const fs::path look = dir.Write("look.txt", AfterStartup("wait 0.5\nstate " + (dir / "menu.json").string() + "\n"));
    AppRun r = RunApp(Common() + " --script " + look.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    nlohmann::json pixels = ReadJson("menu.json")["menus"]["pixels"];
    // On a json that is not const, operator[] adds a missing key as null, so an absent button
    // fails here with the whole object printed instead of breaking the tap lines below.
    ASSERT_TRUE(pixels["next"].is_array() && pixels["play"].is_array()) << pixels.dump();
    const auto tap = [](const nlohmann::json& at) {
        // std::to_string writes a double with six decimals, so (360.5, 520) becomes "tap
        // 360.500000 520.000000".
        return "tap " + std::to_string(at[0].get<double>()) + " " + std::to_string(at[1].get<double>()) + "\n";
    };
    // The two waits make 61 seconds after the tap on play: the first state falls near the middle
    // of the game, the second just past the limit of 60.
    const fs::path timed = dir.Write("timed.txt", AfterStartup("wait 0.5\n" + tap(pixels["next"]) + "wait 1\n" +
                                                           tap(pixels["play"]) +
                                                           "wait 30\n"
                                                           "state " + (dir / "half.json").string() + "\n"
                                                           "wait 31\n"
                                                           "state " + (dir / "over.json").string() + "\n"));
    // Spelled out instead of using Common(), which fixes the frame at 0.05 seconds. At 0.25 the 61
    // seconds take 244 frames rather than 1220.
    r = RunApp("--headless --fixed-dt 0.25 --seed 7 --data-dir " + (dir / "data").string() + " --script " +
               timed.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json half = ReadJson("half.json")["game"];
    const nlohmann::json over = ReadJson("over.json")["game"];
    EXPECT_EQ(half["mode"], "Timed");
    EXPECT_EQ(half["state"], "Active");
    EXPECT_EQ(over["state"], "Paused") << "the clock reached the limit and ended the game";
    EXPECT_GE(over["timedModeCounter"].get<float>(), 60.0f);
    // A frame of 0.25 seconds can carry the counter a little past 60, to 60.25 at most when it
    // stood just short of it. A counter still running would be near 61 by now.
    EXPECT_LT(over["timedModeCounter"].get<float>(), 60.5f) << "it stops counting once the game is over";
}

// Mistakes in a script or on the command line end with exit code 2, while broken content, tested
// further down, ends with 1.
TEST_F(AppTest, BadScriptLinesAndBadArgumentsStopWithTheReason) {
    const fs::path bad = dir.Write("bad.txt", "wait 1\ntap 1 2 3\n");
    AppRun r = RunApp(Common() + " --script " + bad.string());
    EXPECT_EQ(r.exitCode, 2);
    // The first line is valid, so the 2 in the message shows that lines are counted from 1 and
    // that the faulty one is named, along with its text.
    EXPECT_NE(r.output.find(bad.string() + ":2: tap needs X Y: 'tap 1 2 3'"), std::string::npos) << r.output;

    r = RunApp(Common() + " --frames ten");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("--frames needs a whole number of frames, not 'ten'"), std::string::npos) << r.output;
}

TEST_F(AppTest, EndlessHugeOrOddScriptsAndFrameTimesAreRefusedWithExitTwo) {
    // Each line is 7 bytes and valid in itself, so only the total size can be the reason for
    // refusal. The loop stops at 149797 lines, 1048579 bytes, 3 over the limit.
    std::string big;
    while (big.size() <= (1u << 20)) big += "wait 0\n";
    fs::create_directories(dir / "folder");
    // Each case pairs extra arguments with a part of the message they must bring. /dev/zero has no
    // line break and no end, so the reader has to give up at the line limit instead of waiting for
    // either. 1e30 is a proper number, yet far beyond 3600. nan compares false with both ends of a
    // range, so a check that only asks "too small or too large" would let it through.
    struct Case {
        std::string args;
        std::string expected;
    } cases[] = {
        {"--script /dev/zero", "/dev/zero:1: a line longer than 4096 characters"},
        {"--script " + (dir / "folder").string(), "the input script " + (dir / "folder").string() + " is a directory"},
        {"--script " + dir.Write("big.txt", big).string(), "big.txt is larger than 1048576 bytes"},
        {"--script " + dir.Write("long.txt", "wait 1\n" + std::string(5000, ' ') + "up\n").string(),
         "long.txt:2: a line longer than 4096 characters"},
        {"--script " + dir.Write("forever.txt", "wait 1e30\n").string(), "forever.txt:1: wait needs SECONDS (0 to 3600)"},
        {"--fixed-dt 1e-9", "--fixed-dt needs seconds per frame from 0.001 to 1, not '1e-9'"},
        {"--fixed-dt nan", "--fixed-dt needs seconds per frame from 0.001 to 1, not 'nan'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The case's arguments come after the common ones, so in the --fixed-dt cases the option
        // appears twice, first with the valid 0.05 and then with the value to be refused.
        const AppRun r = RunApp(Common() + " --frames 5 " + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

TEST_F(AppTest, BrokenPieceContentStopsTheAppNamingTheFileAndEntry) {
    fs::create_directories(dir / "content" / "pieces");
    // This file is all the content there is: valid JSON, but with an empty list of sets.
    std::ofstream(dir / "content" / "pieces" / "sets.json") << R"({"sets": []})";
    const AppRun r = RunApp(Common() + " --frames 1", "GRAINFALL_CONTENT_DIR=" + (dir / "content").string() + " ");
    const std::string& out = r.output;
    EXPECT_EQ(r.exitCode, 1) << out;
    // Looks for the file's name alone; the test of damaged files at the end also checks the path
    // and the entry.
    EXPECT_NE(out.find("sets.json"), std::string::npos) << out;
}

namespace {

// A tray piece's blocks in a form that does not depend on how it was turned: the least of its
// four quarter turns, each moved to start at (0, 0) and sorted.
std::vector<std::pair<int, int>> ShapeOf(const nlohmann::json& piece) {
    std::vector<std::pair<int, int>> cells;
    for (const auto& c : piece["cells"]) cells.emplace_back(c[0].get<int>(), c[1].get<int>());
    std::vector<std::pair<int, int>> best;
    // Take two blocks side by side, (0,0) and (1,0). Turned once they are (0,0) and (0,-1), which
    // move to (0,0) and (0,1), and that list sorts lower. The same piece dealt upright ends at the
    // same list, so both compare equal. Mirror images are not tried and may remain different
    // shapes.
    for (int turn = 0; turn < 4; ++turn) {
        int minX = INT_MAX, minY = INT_MAX;
        for (const auto& [x, y] : cells) {
            minX = std::min(minX, x);
            minY = std::min(minY, y);
        }
        std::vector<std::pair<int, int>> moved;
        for (const auto& [x, y] : cells) moved.emplace_back(x - minX, y - minY);
        // Turning changes the order of the blocks, so without sorting equal shapes could compare
        // unequal.
        std::sort(moved.begin(), moved.end());
        // An empty list sorts before any other, so the first turn has to be taken without
        // comparing.
        if (best.empty() || moved < best) best = moved;
        // The pair is built from the old x and y before either is assigned; two plain assignments
        // would use the new x for y.
        for (auto& [x, y] : cells) std::tie(x, y) = std::make_pair(y, -x);
    }
    return best;
}

} // namespace

TEST_F(AppTest, TheSeedDealsTheFirstTrayAndTheSameSeedDealsItAgain) {
    const fs::path start = dir.Write("start.txt", AfterStartup("wait 0.5\ntap 360 520\nwait 1\nstate " +
                                                           (dir / "tray.json").string() + "\n"));
    auto firstTray = [&](int seed) {
        // A stored game would be resumed instead of a new one dealt, and the seed would have no
        // say in the tray.
        fs::remove_all(dir / "data");
        EXPECT_TRUE(SeedReturningPlayer((dir / "data").string()));
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed " + std::to_string(seed) + " --data-dir " +
                                (dir / "data").string() + " --script " + start.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return ReadJson("tray.json")["game"]["tray"];
    };
    // Trays as lists of three shapes in tray order. Equal deals fall together, so the size is the
    // number of different deals.
    std::set<std::vector<std::vector<std::pair<int, int>>>> deals;
    int threeAlike = 0;
    constexpr int kSeeds = 6;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const nlohmann::json tray = firstTray(seed);
        ASSERT_EQ(tray.size(), 3u) << tray.dump();
        std::vector<std::vector<std::pair<int, int>>> shapes;
        for (const auto& piece : tray) shapes.push_back(ShapeOf(piece));
        if (shapes[0] == shapes[1] && shapes[1] == shapes[2]) ++threeAlike;
        deals.insert(shapes);
        if (seed == 1) {
            // Compares the complete tray, not just the shapes, so turns and everything else
            // recorded about the pieces must match too.
            EXPECT_EQ(firstTray(1), tray) << "the same seed and input replay the same game";
        }
    }
    // One seed may well deal three alike; this fails only if all six do.
    EXPECT_LT(threeAlike, kSeeds) << "a first tray is not one shape three times";
    EXPECT_GT(deals.size(), 1u) << "another seed deals other pieces";
}

TEST_F(AppTest, TheThemeKeyWorksOnlyInADebugRun) {
    // T in the menus, then a game is started, which saves the record.
    const fs::path script = dir.Write("t.txt", AfterStartup("wait 0.5\nkey t\nwait 0.5\ntap 360 520\nwait 1\n"));
    // Plays the script on a fresh record and reads back the theme the app saved. The extra
    // argument brings its own leading space, as it is appended directly to the common ones.
    auto themeAfter = [&](const std::string& extra) {
        fs::remove_all(dir / "data");
        EXPECT_TRUE(SeedReturningPlayer((dir / "data").string()));
        const AppRun r = RunApp(Common() + extra + " --script " + script.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string error;
        std::unique_ptr<engine::SettingsStore> store = engine::SettingsStore::Open((dir / "data").string(), &error);
        EXPECT_TRUE(store) << error;
        GameStats stats;
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns one, so
        // a store that did not open is recorded above and skipped here.
        if (store) {
            EXPECT_TRUE(GameStats::FromJson(store->GetString(GameStats::PREFS_GAME_STATS, ""), stats));
        }
        return static_cast<int>(stats.activeTheme);
    };
    const int player = themeAfter("");
    const int debug = themeAfter(" --debug");
    EXPECT_EQ(player, static_cast<int>(Grainfall::Themes::Theme::LightWood)) << "a player's T changes nothing";
    EXPECT_NE(debug, player) << "with --debug, T moves on to the next theme";
}

TEST_F(AppTest, EveryDamagedContentFileStopsTheAppNamingTheFileAndEntry) {
    const fs::path shipped = fs::path(GRAINFALL_APP_PATH).parent_path();
    std::string contentRoot;
    // Climbs from the app's directory to the first parent that holds content/pieces/sets.json. The
    // root's parent is the root itself, so without the test against it the search would not end.
    for (fs::path at = shipped; !at.empty() && at != at.root_path(); at = at.parent_path())
        if (fs::exists(at / "content" / "pieces" / "sets.json")) {
            contentRoot = (at / "content").string();
            break;
        }
    ASSERT_FALSE(contentRoot.empty());
    // Each text replaces one file of an otherwise complete copy. 2147483647 is the largest 32-bit
    // int, where adding an offset would overflow, and 1e39 is valid JSON but too large for a
    // float; both must be refused by their range.
    struct Case {
        const char* file;
        const char* text;
        const char* expected; // after the file's path
    } cases[] = {
        {"tutorial/stages.json",
         R"({"stages": [{"caption": {"key": "k", "text": "t"}, "piece": {"cells": [{"x": 2147483647, "y": 0}]},
             "target": {"x": 1, "y": 0}}]})",
         ": \"stages\"[0]: \"piece\": cell (2147483647, 0) lies beyond 16 from the origin"},
        {"tutorial/stages.json", "{\"stages\": [", ": not a JSON object"},
        {"translations/translations.tsv", "key\tEnglish\tSpanish\nhello\tHello\n",
         ":2: \"hello\" has 1 texts for 2 languages"},
        {"sounds/sounds.json", R"({"sounds": [{"name": "pick-piece", "volume": 1e39}]})",
         ": \"sounds\"[0]: \"volume\" is outside 0..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path content = dir / "content";
        // Starts again from the shipped files, since damage left from the case before could be
        // reported in place of this one's.
        fs::remove_all(content);
        fs::copy(contentRoot, content, fs::copy_options::recursive);
        std::ofstream(content / c.file, std::ios::trunc) << c.text;
        const AppRun r = RunApp(Common() + " --frames 1", "GRAINFALL_CONTENT_DIR=" + content.string() + " ");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find((content / c.file).string() + c.expected), std::string::npos) << r.output;
    }
}
