// The real app launched on progress records damaged the ways old builds, full disks and hand
// edits left them: it starts, plays, and the next launch still shows the best scores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/StoredGameApp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr long long kMax = std::numeric_limits<int>::max();

// A game in progress as the game writes it, for the records below to spoil.
ordered_json ActiveRecord() {
    stored_game::StoredPosition p;
    p.stock = {3, 3, 3, 3};
    p.board = {".........", ".........", ".........", ".........", "....#....",
               ".........", ".........", ".........", "........."};
    p.tray = {{stored_game::kSingle, false}, {stored_game::kDominoAcross, false}, {stored_game::kDominoUp, false}};
    p.score = 120;
    p.best = 5000;
    GameStats s = stored_game::StatsOf(p);
    s.bestScoreTimed = 700;
    return ordered_json::parse(s.ToJson());
}

struct Hostile {
    const char* what;
    std::function<void(ordered_json&)> spoil;
    long long standard, timed; // the best scores every later launch shows
    const char* state = "Active"; // after the first moves
};

class HostileRecordTest : public ::testing::TestWithParam<Hostile> {
protected:
    ordered_json Play(const std::string& name, const std::string& body) {
        const fs::path script = dir / (name + ".txt");
        const fs::path state = dir / (name + ".json");
        std::ofstream(script) << AfterStartup(body + "state " + state.string() + "\n");
        const AppRun r = RunApp("--headless --fixed-dt 0.05 --seed 3 --data-dir " + (dir / "data").string() +
                                " --script " + script.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(state);
        return ordered_json::parse(in, nullptr, false);
    }
    TempDir dir{"grainfall-hostile"};
};

TEST_P(HostileRecordTest, TheAppStartsAndPlaysAndTheNextLaunchKeepsTheBestScores) {
    const Hostile& h = GetParam();
    ordered_json record = ActiveRecord();
    h.spoil(record);
    ASSERT_TRUE(SeedPlayer((dir / "data").string(), nullptr));
    {
        std::string error;
        auto store = engine::SettingsStore::Open((dir / "data").string(), &error);
        ASSERT_TRUE(store) << error;
        store->SetString(GameStats::PREFS_GAME_STATS, record.dump());
        ASSERT_TRUE(store->Commit());
    }

    // Whatever comes up (the resumed game or the menu), tap where the menu's Standard button and
    // the board's middle lie, and drag from the tray's middle slot onto the board.
    const ordered_json first = Play("first", "wait 0.5\ntap 360 520\nwait 1\ndrag 360 1090 360 640 0.5\nwait 1\n");
    ASSERT_TRUE(first.contains("game")) << first.dump();
    EXPECT_EQ(first["game"]["state"], h.state);
    EXPECT_EQ(first["game"]["tray"].size(), 3u);
    EXPECT_EQ(first["game"]["bestScoreStandard"], h.standard);
    EXPECT_EQ(first["game"]["bestScoreTimed"], h.timed);

    const ordered_json again = Play("again", "wait 0.5\n");
    ASSERT_TRUE(again.contains("game")) << again.dump();
    EXPECT_EQ(again["game"]["bestScoreStandard"], h.standard);
    EXPECT_EQ(again["game"]["bestScoreTimed"], h.timed);
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileRecordTest,
    ::testing::Values(
        Hostile{"best score of 2^31", [](ordered_json& j) { j["bestScoreStandard"] = 2147483648LL; }, kMax, 700},
        Hostile{"best score of 2^63", [](ordered_json& j) { j["bestScoreTimed"] = 9223372036854775808ULL; }, 5000,
                kMax},
        Hostile{"score and chain at the top of int",
                [](ordered_json& j) {
                    j["currentScore"] = kMax;
                    j["currentStateFrame"]["score"] = kMax;
                    j["squaresInComboCount"] = kMax;
                },
                5000, 700},
        Hostile{"timed counter of 1e39",
                [](ordered_json& j) {
                    j["gameMode"] = 1;
                    j["timedModeCounter"] = 1e39;
                },
                5000, 700, "Paused"}, // read as far past its time: the game ends at once
        Hostile{"one member of the wrong type", [](ordered_json& j) { j["sfxOn"] = "yes"; }, 5000, 700},
        Hostile{"tray offset near 2^31",
                [](ordered_json& j) { j["currentStateFrame"]["previewPieces"][0]["cells"][0]["x"] = kMax; }, 5000,
                700},
        Hostile{"tray shape with a cell twice",
                [](ordered_json& j) { j["currentStateFrame"]["previewPieces"][1]["cells"][1] = {{"x", 0}, {"y", 0}}; },
                5000, 700},
        Hostile{"tray of three empty slots",
                [](ordered_json& j) { j["currentStateFrame"]["previewPieces"] = {nullptr, nullptr, nullptr}; }, 5000,
                700},
        Hostile{"board of the wrong length",
                [](ordered_json& j) { j["currentStateFrame"]["occupiedCells"]["occupiedPositions"].erase(0); }, 5000,
                700}),
    [](const ::testing::TestParamInfo<Hostile>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
