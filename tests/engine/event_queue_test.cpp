// The desktop's event file: one row per event written per frame (on the writer thread or in the
// frame), uploaded in bounded batches, deleted only once acknowledged, kept and tried again later on
// a failed answer, a file that cannot be read moved aside, a full disk reported once, and nothing
// lost at a clean quit.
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

class EventQueueTest : public EngineTest, public ::testing::WithParamInterface<bool> {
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
    // The queue the test runs, with the writer thread or without it.
    std::unique_ptr<SqliteEventQueue> Make(const std::string& install = "install-1") {
        auto queue = std::make_unique<SqliteEventQueue>(dir.string(), [install] { return install; });
        queue->UseWriterThread(GetParam());
        return queue;
    }
    // Frames, then the writer's last unit taken in, so that both ways reach the same point.
    void Step(SqliteEventQueue& queue, int frames) {
        Frames(frames);
        queue.Settle();
    }
    HeldHttp http;
};

INSTANTIATE_TEST_SUITE_P(Writer, EventQueueTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WriterThread" : "InFrame"; });

TEST_P(EventQueueTest, RowsAreDeletedOnlyOnceTheServiceAcknowledgesThem) {
    auto owned = Make();
    SqliteEventQueue& queue = *owned;
    queue.LogEvent(Event("installs"));
    queue.LogEvent(AnalyticsEvent{"attribution", "D0", std::nullopt, {}});
    EXPECT_EQ(queue.Stored(), 0) << "written with the frame";
    Step(queue, 1);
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
    Step(queue, 5);
    EXPECT_TRUE(http.held.empty()) << "waits out its back-off";
    Step(queue, 20);
    ASSERT_EQ(http.held.size(), 1u);
    http.Answer(200, "<html>garbage</html>");
    EXPECT_EQ(queue.Backoff(), 4);
    EXPECT_EQ(queue.Stored(), 2);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1) << "one line per failing streak";
    Step(queue, 45);
    ASSERT_EQ(http.held.size(), 1u);
    // Events logged while a batch is out are not in it, and an acknowledgement of the batch leaves them.
    queue.LogEvent(Event("back_1"));
    Step(queue, 1);
    EXPECT_EQ(queue.Stored(), 3);
    http.Answer(200, "{\"accepted\":2,\"new\":2}");
    EXPECT_EQ(queue.Stored(), 1);
    EXPECT_EQ(queue.Backoff(), 0);
    Step(queue, 1);
    ASSERT_EQ(http.held.size(), 1u);
    EXPECT_EQ(http.Batch()[0]["name"], "back_1");
    // Fewer accepted than sent is no acknowledgement: the batch stays.
    http.Answer(200, "{\"accepted\":0,\"new\":0}");
    EXPECT_EQ(queue.Stored(), 1);
}

TEST_P(EventQueueTest, AHundredThousandEventsGoInBoundedBatches) {
    // The batches are read the same way with or without the thread; the long run goes once, the game's way.
    if (!GetParam()) GTEST_SKIP() << "run with the writer thread only";
    auto owned = Make();
    SqliteEventQueue& queue = *owned;
    for (int i = 0; i < 100000; ++i) queue.LogEvent(Event("finished_game_" + std::to_string(i)));
    queue.Flush();
    EXPECT_EQ(queue.Stored(), 100000);
    int batches = 0;
    size_t sent = 0;
    for (; batches < 3000; ++batches) {
        Step(queue, 1);
        // An empty store sends nothing.
        if (http.held.empty()) break;
        EXPECT_LE(http.held[0].first.body.size(), SqliteEventQueue::kBatchBytes + 200);
        const size_t n = http.Batch().size();
        EXPECT_LE(n, static_cast<size_t>(SqliteEventQueue::kBatchEvents));
        sent += n;
        http.Answer(200, "{\"accepted\":" + std::to_string(n) + "}");
    }
    EXPECT_EQ(sent, 100000u);
    EXPECT_EQ(queue.Stored(), 0);
    EXPECT_GE(batches, 1000);
}

TEST_P(EventQueueTest, AnUnreadableFileIsMovedAsideAndAFreshOneStarted) {
    fs::create_directories(dir);
    std::ofstream(dir / "events.db") << std::string(4096, 'x');
    LogCapture cap;
    auto owned = Make("i");
    SqliteEventQueue& queue = *owned;
    queue.uploads = false;
    queue.LogEvent(Event("installs"));
    Step(queue, 1);
    EXPECT_EQ(queue.Stored(), 1);
    int aside = 0;
    for (const auto& f : fs::directory_iterator(dir)) aside += f.path().filename().string().rfind("events.db.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
}

TEST_P(EventQueueTest, AFullDiskDropsTheFramesEventsWithOneErrorAndTheRunGoesOn) {
    auto owned = Make();
    SqliteEventQueue& queue = *owned;
    queue.uploads = false;
    queue.LogEvent(Event("installs"));
    Step(queue, 1);
    ASSERT_EQ(queue.Stored(), 1);
    // A file capped at its present size stands for a disk with no room left.
    queue.LimitFileSize(static_cast<std::int64_t>(fs::file_size(dir / "events.db")));
    LogCapture cap;
    const std::string big(2000, 'p');
    for (int frame = 0; frame < 5; ++frame) {
        for (int i = 0; i < 20; ++i)
            queue.LogEvent(AnalyticsEvent{"social", "finished_game_" + std::to_string(i), 0.0, {{"af_score", big}}});
        Step(queue, 1);
    }
    EXPECT_EQ(queue.Stored(), 1) << "the frames' events are dropped, the stored one kept";
    ASSERT_EQ(cap.CountLevel(LogLevel::Error), 1) << "one line for the run, not one a frame";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Analytics: cannot write to " + queue.FilePath() + " (database or disk is full)"
                                              "; events are dropped"));
    // Room again (the service took the stored rows): small events are kept once more, without another line.
    queue.LimitFileSize(1 << 30);
    queue.LogEvent(Event("back_1"));
    Step(queue, 1);
    EXPECT_EQ(queue.Stored(), 2);
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
}

TEST_P(EventQueueTest, AQuitWritesWhatTheLastFramesLeftAndTheNextRunSendsIt) {
    {
        auto queue = Make();
        queue->uploads = false;
        queue->LogEvent(Event("installs"));
        Step(*queue, 1);
        // Logged after the last frame's hand-over: written by the quit.
        queue->LogEvent(Event("back_1"));
        queue->LogEvent(Event("D1"));
    }
    auto queue = Make();
    Step(*queue, 1);
    ASSERT_EQ(http.held.size(), 1u);
    const nlohmann::json batch = http.Batch();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[2]["name"], "D1");
    EXPECT_LT(batch[0]["seq"].get<int64_t>(), batch[2]["seq"].get<int64_t>());
}

} // namespace
