// Event ingest: 50 concurrent uploaders on loopback, each sending batches of 100 events for a
// bounded time, against the in-process service. Prints events stored per second.
//   grainfall_events_bench TARGET [SECONDS]    TARGET: a directory (SQLite) or a postgresql:// URL
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Service.h"
#include "BenchConfig.h"

using namespace grainfall::server;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: grainfall_events_bench DIR|postgresql://... [SECONDS]\n");
        return 2;
    }
    const std::string target = argv[1];
    // Clamped to 1 to 60 seconds: "500" runs for 60, and text that atof cannot read counts as 0
    // and runs for 1.
    const double seconds = argc > 2 ? std::min(60.0, std::max(1.0, std::atof(argv[2]))) : 10.0;
    // In cpp-httplib a kept-alive connection occupies a worker between requests, so 64 threads
    // leave room for all 50 uploaders at once.
    Config c = BenchConfig(target, 64);
    c.maxBodyBytes = 16 * 1024;
    Service service(c);
    std::string error;
    if (!service.Open(&error)) {
        std::fprintf(stderr, "cannot open: %s\n", error.c_str());
        return 1;
    }
    const int port = service.Start();
    if (port <= 0) return 1;

    constexpr int kUploaders = 50, kBatch = 100;
    std::atomic<long> stored{0}, failed{0};
    // One deadline for all uploaders, checked only between batches. A batch already under way is
    // finished and counted, which is why the rate divides by the measured time up to the last join
    // and not by the requested seconds.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> uploaders;
    const auto start = Clock::now();
    for (int u = 0; u < kUploaders; ++u) {
        uploaders.emplace_back([&, u] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            long seq = 0;
            for (int round = 0; round < 100000 && Clock::now() < end; ++round) {
                nlohmann::json events = nlohmann::json::array();
                // Braced lists evaluate left to right, so ++seq takes effect before time_ms and
                // name read it: the first event is seq 1, 1800000000001 and finished_game_1.
                for (int i = 0; i < kBatch; ++i)
                    events.push_back({{"seq", ++seq}, {"time_ms", 1800000000000LL + seq}, {"route", "social"},
                                      {"name", "finished_game_" + std::to_string(seq)}, {"value", 0},
                                      {"parameters", {{"af_content_id", "gamemode_Standard"}, {"af_score", "1520"}}}});
                // Each uploader has its own install name, so their sequence numbers, which all
                // start at 1, do not collide on the (install, seq) key.
                const std::string body = nlohmann::json{{"install", "bench-" + std::to_string(u)}, {"events", events}}.dump();
                auto r = client.Post("/events", body, "application/json");
                // Counts whole batches: a missing response or any status but 200 adds nothing to
                // stored.
                if (r && r->status == 200) stored += kBatch;
                else ++failed;
            }
        });
    }
    for (auto& t : uploaders) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s: %d uploaders, batches of %d: %ld events in %.1f s = %.0f events/s (%ld failed batches)\n",
                target.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite", kUploaders, kBatch, stored.load(), elapsed,
                stored.load() / elapsed, failed.load());
    service.Stop();
    return 0;
}
