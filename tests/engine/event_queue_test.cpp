// The desktop's event file: one row per event written per frame, uploaded in bounded batches,
// deleted only once acknowledged, kept and tried again later on a failed answer, and a file that
// cannot be read moved aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/sdk/Http.h"
#include "engine/sdk/SqliteEventQueue.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace engine;
using namespace engine::sdk;
namespace fs = std::filesystem;

namespace {

// Keeps each request; the test answers them.
class HeldHttp : public HttpClient {
public:
    std::vector<std::pair<HttpRequest, HttpCallback>> held;
    void Send(HttpRequest request, HttpCallback done) override { held.emplace_back(std::move(request), std::move(done)); }
    // Answers the oldest request.
    void Answer(int status, const std::string& body) {
        auto [request, done] = std::move(held.front());
        held.erase(held.begin());
        done(HttpResponse{status, body, {}});
    }
    nlohmann::json Batch(size_t i = 0) const { return nlohmann::json::parse(held.at(i).first.body)["events"]; }
};

class EventQueueTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Http::Provide(&http);
    }
    void TearDown() override {
        Http::Provide(nullptr);
        EngineTest::TearDown();
    }
    static AnalyticsEvent Event(const std::string& name) {
        return AnalyticsEvent{"social", name, 0.0, {{"af_score", std::string("1520")}, {"Time", int64_t{95}}}};
    }
    // Not made yet: the queue makes its own folder.
    TempDir tmp{"grainfall-events"};
    const fs::path dir = tmp / "events";
    HeldHttp http;
};

TEST_F(EventQueueTest, RowsAreDeletedOnlyOnceTheServiceAcknowledgesThem) {
    SqliteEventQueue queue(dir.string(), [] { return std::string("install-1"); });
    queue.LogEvent(Event("installs"));
    queue.LogEvent(AnalyticsEvent{"attribution", "D0", std::nullopt, {}});
    EXPECT_EQ(queue.Stored(), 0) << "written with the frame";
    Frames(1);
    EXPECT_EQ(queue.Stored(), 2);
    ASSERT_EQ(http.held.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(http.held[0].first.body);
    EXPECT_EQ(http.held[0].first.method, "POST");
    EXPECT_EQ(http.held[0].first.url.substr(http.held[0].first.url.size() - 7), "/events");
    EXPECT_EQ(body["install"], "install-1");
    EXPECT_EQ(body["events"][0]["name"], "installs");
    EXPECT_EQ(body["events"][0]["parameters"], (nlohmann::json{{"af_score", "1520"}, {"Time", 95}}));
    EXPECT_FALSE(body["events"][1].contains("value"));

    // A 500, then an answer that is not an acknowledgement: kept, and tried again later each time.
    LogCapture cap;
    http.Answer(500, "{\"error\":\"internal error\"}");
    EXPECT_EQ(queue.Backoff(), 2);
    Frames(5);
    EXPECT_TRUE(http.held.empty()) << "waits out its back-off";
    Frames(20);
    ASSERT_EQ(http.held.size(), 1u);
    http.Answer(200, "<html>garbage</html>");
    EXPECT_EQ(queue.Backoff(), 4);
    EXPECT_EQ(queue.Stored(), 2);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1) << "one line per failing streak";
    Frames(45);
    ASSERT_EQ(http.held.size(), 1u);
    http.Answer(200, "{\"accepted\":2,\"new\":2}");
    EXPECT_EQ(queue.Stored(), 0);
    EXPECT_EQ(queue.Backoff(), 0);
}

TEST_F(EventQueueTest, AHundredThousandEventsGoInBoundedBatches) {
    SqliteEventQueue queue(dir.string(), [] { return std::string("install-1"); });
    for (int i = 0; i < 100000; ++i) queue.LogEvent(Event("finished_game_" + std::to_string(i)));
    queue.Flush();
    EXPECT_EQ(queue.Stored(), 100000);
    int batches = 0;
    for (; batches < 3000 && queue.Stored() > 0; ++batches) {
        Frames(1);
        ASSERT_EQ(http.held.size(), 1u);
        EXPECT_LE(http.held[0].first.body.size(), SqliteEventQueue::kBatchBytes + 200);
        const size_t n = http.Batch().size();
        EXPECT_LE(n, static_cast<size_t>(SqliteEventQueue::kBatchEvents));
        http.Answer(200, "{\"accepted\":" + std::to_string(n) + "}");
    }
    EXPECT_EQ(queue.Stored(), 0);
    EXPECT_GE(batches, 1000);
}

TEST_F(EventQueueTest, AnUnreadableFileIsMovedAsideAndAFreshOneStarted) {
    fs::create_directories(dir);
    std::ofstream(dir / "events.db") << std::string(4096, 'x');
    LogCapture cap;
    SqliteEventQueue queue(dir.string(), [] { return std::string("i"); });
    queue.uploads = false;
    queue.LogEvent(Event("installs"));
    Frames(1);
    EXPECT_EQ(queue.Stored(), 1);
    int aside = 0;
    for (const auto& f : fs::directory_iterator(dir)) aside += f.path().filename().string().rfind("events.db.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
}

} // namespace
