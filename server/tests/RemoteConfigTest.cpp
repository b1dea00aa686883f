// The operator's A/B groups: checking a file, the stable split of installs, GET /config and the
// reload of a changed file.
#include "ServerFixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace grainfall::server::testing {
namespace {

using nlohmann::json;

json ExampleFile() {
    std::ifstream in(GRAINFALL_EXAMPLE_CONFIG);
    return json::parse(in);
}

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

TEST(RemoteGroupsTest, ExampleFileSplitsInstallsStablyByShare) {
    std::string error;
    auto groups = RemoteGroups::Parse(ExampleFile().dump(), "config.example.json", &error);
    ASSERT_TRUE(groups) << error;
    ASSERT_EQ(groups->groups.size(), 2u);
    int first = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "install-" + std::to_string(i);
        const RemoteGroup& g = groups->GroupFor(id);
        EXPECT_EQ(&g, &groups->GroupFor(id));
        first += &g == &groups->groups[0];
    }
    EXPECT_NEAR(first, 5000, 300) << "two halves";
    EXPECT_EQ(StableHash("abc"), 0xe71fa2190541574bull) << "FNV-1a, the same on every server";
}

TEST(RemoteGroupsTest, BadFilesAreRefusedNamingTheEntry) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"shares", [](json& f) { f["groups"][1]["share"] = 0.4; }, "groups: shares add up to 0.9, not 1"},
        {"unknown key", [](json& f) { f["groups"][0]["values"]["snap"] = 1; }, "group \"control\".values.snap: unknown remote key"},
        {"missing key", [](json& f) { f["groups"][1]["values"].erase("cohort_name"); }, "group \"calm\".values.cohort_name: missing"},
        {"text for int", [](json& f) { f["groups"][0]["values"]["rating_first"] = "3"; }, "group \"control\".values.rating_first: must be a whole number"},
        {"float for int", [](json& f) { f["groups"][0]["values"]["probability_int"] = 1.5; }, "values.probability_int: must be a whole number"},
        {"int for bool", [](json& f) { f["groups"][0]["values"]["auto_snap"] = 1; }, "values.auto_snap: must be true or false"},
        {"no theme", [](json& f) { f["groups"][1]["values"]["default_theme"] = "Pink"; }, "group \"calm\".values.default_theme: names no theme ('Pink')"},
        {"same name", [](json& f) { f["groups"][1]["name"] = "control"; }, "group \"control\": named twice"},
        {"top entry", [](json& f) { f["version"] = 2; }, "version: unknown entry"},
        {"no groups", [](json& f) { f["groups"] = json::array(); }, "groups: must be a list of one or more groups"},
    };
    for (const Case& c : cases) {
        json file = ExampleFile();
        c.edit(file);
        std::string error;
        EXPECT_FALSE(RemoteGroups::Parse(file.dump(), "ab.json", &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.rfind("ab.json: ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(RemoteGroups::Parse("{\"groups\": [", "ab.json", &error));
    EXPECT_EQ(error, "ab.json: (whole file): not valid JSON");
    json caseless = ExampleFile();
    caseless["groups"][0]["values"]["default_theme"] = "marble";
    EXPECT_TRUE(RemoteGroups::Parse(caseless.dump(), "ab.json", &error)) << "theme names are read without regard to case";
}

class RemoteConfigServerTest : public ServerTest {
protected:
    void Configure(Config& c) override {
        Write(file_, ExampleFile().dump());
        c.remoteConfigFile = file_.string();
    }
    TempDir dir_{"grainfall-ab"};
    const std::filesystem::path file_ = dir_ / "ab.json";
};

TEST_P(RemoteConfigServerTest, AnswersTheGroupOfTheInstallAndFollowsTheFile) {
    Answer a = Get("/config?install=player-one");
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string group = a.body["group"];
    EXPECT_EQ(a.body["values"].size(), 11u);
    EXPECT_EQ(Get("/config?install=player-one").body, a.body) << "the same group every launch";
    EXPECT_EQ(Get("/config").status, 400);
    EXPECT_EQ(Get("/config?install=" + std::string(200, 'x')).status, 400);

    // A bad edit is refused and the last good groups stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Write(file_, "{\"groups\": [");
    EXPECT_EQ(Get("/config?install=player-one").body, a.body);

    // A good edit is taken up.
    json edited = ExampleFile();
    for (auto& g : edited["groups"]) g["values"]["rating_first"] = 9;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Write(file_, edited.dump());
    Answer after = Get("/config?install=player-one");
    EXPECT_EQ(after.body["group"], group);
    EXPECT_EQ(after.body["values"]["rating_first"], 9);
}

INSTANTIATE_TEST_SUITE_P(Backends, RemoteConfigServerTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(RemoteConfigProgramTest, RefusesToStartWithABadFileNamingIt) {
    const TempDir tmp("grainfall-ab-bad");
    const std::filesystem::path& dir = tmp.path();
    json file = ExampleFile();
    file["groups"][0]["values"]["drag_sensitivity"] = "fast";
    Write(dir / "groups.json", file.dump());
    const std::string command = std::string(GRAINFALL_SERVER_PATH) + " --listen 127.0.0.1:0 --data-dir " + dir.string() +
                                " --config " + (dir / "groups.json").string() + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find((dir / "groups.json").string() + ": group \"control\".values.drag_sensitivity: must be a number"),
              std::string::npos)
        << out;
}

} // namespace
} // namespace grainfall::server::testing
