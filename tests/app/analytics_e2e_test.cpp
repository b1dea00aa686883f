// The real game, headless, with its clock set by --now: retention days across launches on chosen
// days, and the remote A/B values of the service's groups taking effect on the next launch.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/SettingsStore.h"
#include "support/AppRunner.h"
#include "support/TempDir.h"
#include "support/ServerProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The dependency check and the fetch after it run on worker threads while headless frames race on;
// a few frames first so they are sent, then frames until nothing is in flight (twice, for the chain).
constexpr const char* kSettleRequests = "frames 40\nsettle 20\nwait 0.2\nsettle 20\nwait 0.2\n";

class AnalyticsAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "server");
        data = (dir / "device").string();
    }

    // The events of the device's file, "route:name", from row `from` on.
    std::vector<std::string> Events(size_t& from) {
        sqlite3* db = nullptr;
        std::vector<std::string> out;
        if (sqlite3_open((fs::path(data) / "events.db").c_str(), &db) != SQLITE_OK) return out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT seq, route, name FROM events WHERE seq > ?1 ORDER BY seq", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(from));
        while (sqlite3_step(s) == SQLITE_ROW) {
            from = static_cast<size_t>(sqlite3_column_int64(s, 0));
            out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) + ":" +
                          reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    TempDir dir{"grainfall-analytics"};
    std::string data;
};

TEST_F(AnalyticsAppTest, LaunchesOnDaysZeroOneThreeTwelveAndFifteenReportTheirRetentionDays) {
    const struct {
        const char* now;
        std::vector<std::string> days;
    } launches[] = {{"2027-03-14T10:00:00Z", {"attribution:D0"}},
                    {"2027-03-15T09:00:00Z", {"social:D1", "attribution:D1"}},
                    {"2027-03-17T22:00:00Z", {"social:D3", "attribution:D3"}},
                    {"2027-03-26T10:00:00Z", {"social:D10", "attribution:D10"}},
                    {"2027-03-29T10:00:00Z", {"social:D15", "attribution:D15"}}};
    size_t from = 0;
    for (const auto& l : launches) {
        SCOPED_TRACE(l.now);
        // Nothing listens on port 9: the launch goes on without remote values.
        // Headless frames do not wait for the network: the script lets the failed check come back.
        const fs::path script = dir / "launch.txt";
        std::ofstream(script) << kSettleRequests;
        AppRun run = RunApp(std::string("--headless --fixed-dt 0.05 --server http://127.0.0.1:9 --now ") + l.now +
                            " --data-dir " + data + " --script " + script.string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("ANALYTICS -- Could not resolve all Firebase dependencies: "), std::string::npos)
            << run.output;
        std::vector<std::string> days;
        bool installs = false;
        for (const std::string& e : Events(from)) {
            const auto colon = e.find(':');
            if (e.size() > colon + 2 && e[colon + 1] == 'D' && std::isdigit(static_cast<unsigned char>(e[colon + 2])))
                days.push_back(e);
            installs = installs || e == "social:installs";
        }
        EXPECT_EQ(days, l.days);
        EXPECT_EQ(installs, std::string(l.now) == launches[0].now) << "installs on the first launch only";
    }
}

TEST_F(AnalyticsAppTest, AGroupsValuesTakeEffectOnTheNextLaunch) {
    std::ifstream example(GRAINFALL_EXAMPLE_CONFIG);
    json groups = json::parse(example);
    for (auto& g : groups["groups"]) {
        g["values"]["auto_snap"] = true;
        g["values"]["rating_first"] = 3;
    }
    const fs::path config = dir / "groups.json";
    std::ofstream(config) << groups.dump();
    ServerProcess server((dir / "server").string(), {"--config", config.string()});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(SeedReturningPlayer(data));

    auto Launch = [&](const std::string& server) {
        const fs::path script = dir / "script.txt", state = dir / "state.json";
        fs::remove(state);
        std::ofstream(script) << kWaitForStartup << kSettleRequests << "state " << state.string() << "\n";
        AppRun run = RunApp("--headless --fixed-dt 0.05 --now 2027-03-14T10:00:00Z --data-dir " + data +
                            " --server " + server + " --script " + script.string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::ifstream f(state);
        return std::make_pair(run.output, json::parse(f, nullptr, false));
    };
    auto [offline, before] = Launch("http://127.0.0.1:9");
    EXPECT_EQ(before["game"]["autoSnap"], false) << "the scene's own setting";

    auto [online, fetched] = Launch(server.url());
    EXPECT_NE(online.find("ANALYTICS -- AB auto snap loaded (auto_snap): True"), std::string::npos) << online;
    EXPECT_NE(online.find("ANALYTICS -- Rating first loaded (rating_first): 3"), std::string::npos);
    {
        std::string error;
        auto store = engine::SettingsStore::Open(data, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->GetInt("auto_snap", -1), 1);
        EXPECT_EQ(store->GetInt("rating_first", -1), 3);
    }
    auto [next, after] = Launch("http://127.0.0.1:9");
    EXPECT_EQ(after["game"]["autoSnap"], true) << "the stored value wins, offline too";
}

} // namespace
