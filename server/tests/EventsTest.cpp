// Uploaded analytics events: checked, stored once per install and sequence number on both
// backends, and summed up on the operator's page.
#include "ServerFixture.h"

namespace grainfall::server::testing {
namespace {

using nlohmann::json;

json Event(int seq, const std::string& route, const std::string& name, std::int64_t day, json params = json::object()) {
    return {{"seq", seq}, {"time_ms", day * 86400000 + 3600000}, {"route", route}, {"name", name}, {"value", 0},
            {"parameters", params}};
}

class EventsTest : public ServerTest {};

TEST_P(EventsTest, BatchesAreStoredOnceAndTheDashboardPlotsThem) {
    const std::int64_t day = 20526; // 2026-03-14
    json a = {{"install", "a"},
              {"events",
               {Event(1, "social", "installs", day), Event(2, "social", "D1", day + 1),
                Event(3, "social", "finished_game_1", day + 1, {{"af_content_id", "gamemode_Timed"}, {"af_score", "10"}}),
                Event(4, "cloud", "session_time", day + 1), Event(5, "cloud", "session_time", day + 1, {{"Time", 4}})}}};
    Answer first = Post("/events", a.dump());
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.body["accepted"], 5);
    EXPECT_EQ(first.body["new"], 5);
    Answer again = Post("/events", a.dump());
    EXPECT_EQ(again.body["accepted"], 5) << "a batch sent again after a lost answer is acknowledged";
    EXPECT_EQ(again.body["new"], 0) << "and stored once";
    ASSERT_EQ(Post("/events", json{{"install", "b"}, {"events", {Event(1, "social", "installs", day + 2)}}}.dump()).status, 200);

    auto page = client_->Get("/dashboard");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    const std::string& html = page->body;
    EXPECT_NE(html.find("id=\"installs\" data-points=\"2\""), std::string::npos) << html;
    EXPECT_NE(html.find("data-label=\"2026-03-14\" data-value=\"1\""), std::string::npos);
    EXPECT_NE(html.find("data-label=\"all D1\" data-value=\"50\""), std::string::npos) << "one of two installs";
    EXPECT_NE(html.find("data-label=\"Timed\" data-value=\"1\""), std::string::npos);
    EXPECT_NE(html.find("id=\"rateus\" data-points=\"1\""), std::string::npos);
}

TEST_P(EventsTest, BadUploadsAreRefusedWithNothingStored) {
    const std::int64_t day = 20526;
    const std::string bad[] = {
        "not json",
        json{{"events", json::array()}}.dump(),
        json{{"install", "a"}, {"events", {{{"seq", 0}, {"time_ms", 1}, {"route", "social"}, {"name", "x"}}}}}.dump(),
        json{{"install", "a"}, {"events", {{{"seq", 1}, {"time_ms", 1}, {"route", "social"}, {"name", ""}}}}}.dump(),
        json{{"install", "a"}, {"events", {Event(1, "social", "ok", day), {{"seq", 2}, {"time_ms", "x"}, {"route", "r"}, {"name", "n"}}}}}.dump(),
        json{{"install", "a"}, {"events", {{{"seq", 1}, {"time_ms", 1}, {"route", "social"}, {"name", "x"}, {"value", "1"}}}}}.dump(),
    };
    for (const std::string& body : bad) EXPECT_EQ(Post("/events", body).status, 400) << body;
    auto page = client_->Get("/dashboard");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("id=\"installs\" data-points=\"0\""), std::string::npos) << "the good event of a bad batch is not kept";
}

INSTANTIATE_TEST_SUITE_P(Backends, EventsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
} // namespace grainfall::server::testing
