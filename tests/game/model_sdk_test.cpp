/*
 * Exercises a list of pending local notifications and an analytics recorder that keeps events in
 * memory or appends them to a file as JSON lines. Each service has a locator: Get returns the
 * object last given to Provide, or the embedded one after Provide(nullptr). That choice is shared
 * by the whole process, so a test that provides a local object must withdraw it before returning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/NotificationService.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace engine::sdk;

namespace {

TEST(NotificationsTest, SameIdReplacesAndCancelAllEmptiesTheList) {
    LocalNotificationList list;
    int initialized = 0;
    list.onInitialized.Subscribe([&] { ++initialized; });
    list.Initialize();
    EXPECT_TRUE(list.IsInitialized());
    EXPECT_EQ(initialized, 1);

    list.Schedule(86400, "Come back", "first", 67492);
    list.Schedule(3600, "Best", "score", 67499);
    // Scheduling a known id again overwrites the entry where it stands: 67492 stays first but
    // takes the new delay and text.
    list.Schedule(172800, "Come back", "moved", 67492);
    const auto pending = list.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, 67492);
    EXPECT_EQ(pending[0].seconds, 172800);
    EXPECT_EQ(pending[0].text, "moved");

    std::vector<int> tapped;
    list.onTapped.Subscribe([&](int id) { tapped.push_back(id); });
    EXPECT_TRUE(list.Tap(67499));
    // A tap uses the notification up, so the second one finds nothing and does not raise onTapped
    // again.
    EXPECT_FALSE(list.Tap(67499));
    EXPECT_EQ(tapped, std::vector<int>{67499});

    list.CancelAll();
    EXPECT_TRUE(list.Pending().empty());
}

TEST(NotificationsTest, LocatorServesTheProvidedServiceOrTheEmbeddedList) {
    EXPECT_EQ(&Notifications::Get(), &Notifications::Embedded());
    LocalNotificationList device;
    Notifications::Provide(&device);
    Notifications::Get().Schedule(10, "t", "b", 1);
    EXPECT_EQ(device.Pending().size(), 1u);
    // The local object dies with the test; without this reset Get would go on returning its
    // address.
    Notifications::Provide(nullptr);
    EXPECT_EQ(&Notifications::Get(), &Notifications::Embedded());
}

AnalyticsEvent RichEvent() {
    // A value of 0.0 is a real value, unlike the nullopt used elsewhere. The parameters mix text
    // and an integer so both kinds are written.
    return AnalyticsEvent{"attribution", "finished_game_4", 0.0,
                          {{"af_content_id", std::string("gamemode_Timed")}, {"af_score", std::string("1520")},
                           {"Time", int64_t{95}}}};
}

TEST(AnalyticsTest, WithoutDirectoryEventsStayInMemory) {
    JsonLinesAnalytics recorder;
    EXPECT_TRUE(recorder.FilePath().empty());
    recorder.LogEvent(RichEvent());
    recorder.LogEvent({"cloud", "session_time", std::nullopt, {}});
    ASSERT_EQ(recorder.Recorded().size(), 2u);
    EXPECT_EQ(recorder.Recorded()[0].name, "finished_game_4");
    EXPECT_FALSE(recorder.Recorded()[1].value.has_value());
}

TEST(AnalyticsTest, WithDirectoryEachEventIsAppendedAsOneJsonLine) {
    // Not made yet: the recorder makes its own folder.
    const TempDir tmp("grainfall-analytics");
    const fs::path dir = tmp / "analytics";
    {
        JsonLinesAnalytics recorder(dir.string());
        recorder.LogEvent(RichEvent());
        recorder.LogEvent({"cloud", "session_time", std::nullopt, {}});
        // With a folder, events go to the file and are not also kept in memory.
        EXPECT_TRUE(recorder.Recorded().empty());
    }
    // A second recorder on the same folder must add to the file, not start it afresh; the line
    // count of 3 below depends on that.
    JsonLinesAnalytics(dir.string()).LogEvent({"social", "installs", 0.0, {}});

    std::ifstream in(dir / "analytics.jsonl");
    std::vector<nlohmann::ordered_json> lines;
    // parse throws on an incomplete value, so every line has to be a whole JSON document.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::ordered_json::parse(line));

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["channel"], "attribution");
    EXPECT_EQ(lines[0]["name"], "finished_game_4");
    EXPECT_EQ(lines[0]["value"], 0.0);
    EXPECT_EQ(lines[0]["parameters"], (nlohmann::ordered_json{{"af_content_id", "gamemode_Timed"},
                                                              {"af_score", "1520"}, {"Time", 95}}));
    EXPECT_TRUE(lines[0]["time_ms"].is_number_integer());
    // An absent value and an empty parameter list leave their keys out, whereas the 0.0 above is
    // written.
    EXPECT_FALSE(lines[1].contains("value"));
    EXPECT_FALSE(lines[1].contains("parameters"));
    EXPECT_EQ(lines[2]["name"], "installs");
}

TEST(AnalyticsTest, LocatorServesTheProvidedServiceOrTheEmbeddedRecorder) {
    EXPECT_EQ(&Analytics::Get(), &Analytics::Embedded());
    JsonLinesAnalytics other;
    Analytics::Provide(&other);
    Analytics::Get().LogEvent({"social", "ads_revive", 0.0, {}});
    EXPECT_EQ(other.Recorded().size(), 1u);
    Analytics::Provide(nullptr);
    EXPECT_EQ(&Analytics::Get(), &Analytics::Embedded());
}

} // namespace
