// The main thread's frame while the leaderboard's requests are in flight: a loopback service
// (answering each read after 5 ms, like a nearby server) keeps 100 score reads and profile reads
// going through the real HTTP client; each frame delivers the completions that arrived and parses
// their JSON. The frame's time is what the game pays for the network.
// Run: grainfall_bench --benchmark_filter=Leaderboard
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/sdk/CloudDatabase.h"
#include "engine/sdk/Http.h"
#include "game/leaderboard/FirebaseDB.h"

namespace {

void BM_LeaderboardFrameWithRequestsInFlight(benchmark::State& state) {
    httplib::Server server;
    std::string node = R"({"U1":{"fb-id":"100000000000001","score-default":123456,"score-timed":65432}})";
    server.Get("/db/user", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(node, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    engine::HeadlessPlatform platform(1.0 / 60.0);
    engine::Application app(platform);
    engine::sdk::Cloud::Embedded().SetDatabaseUrl("http://127.0.0.1:" + std::to_string(port));
    FirebaseDB::databaseReference = &engine::sdk::Cloud::Database();
    long answered = 0;
    std::function<void()> ask = [&] {
        FirebaseDB::GetUserData("100000000000001", [&](const engine::sdk::DbTask& t) {
            int a = 0, b = 0;
            FirebaseDB::ReadScores(t.Result.value, a, b);
            benchmark::DoNotOptimize(a + b);
            ++answered;
            ask(); // keep the number in flight steady
        });
    };
    for (int i = 0; i < 100; ++i) ask();
    std::vector<double> frames;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        app.RunFrame();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Frames come at their own pace; the network answers in between.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frame_p50_ms"] = frames[frames.size() / 2];
    state.counters["frame_p99_ms"] = frames[frames.size() * 99 / 100];
    state.counters["frame_max_ms"] = frames.back();
    state.counters["answers"] = static_cast<double>(answered);
    state.counters["in_flight"] = engine::sdk::HttpCompletions::Instance().InFlight();
    // Let the last requests land before the server goes.
    ask = [] {};
    for (int i = 0; i < 200 && engine::sdk::HttpCompletions::Instance().InFlight() > 0; ++i) {
        app.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.stop();
    serving.join();
    FirebaseDB::databaseReference = nullptr;
}
BENCHMARK(BM_LeaderboardFrameWithRequestsInFlight)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
