// Score service benchmarks, on loopback only and bounded in count and time:
//   grainfall_server_bench latency TARGET   top-50 query and score write, p50/p99, 100,000 players
//   grainfall_server_bench load TARGET N    200 clients for 30 s against N server processes
// TARGET: a directory (SQLite) or a postgresql:// URL (an empty database or schema).
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Crypto.h"
#include "server/Service.h"
#include "BenchConfig.h"
#include "support/ServerProcess.h"

using namespace grainfall::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPlayers = 100000;

// The 32 threads match the --threads value in Spawn, so both modes measure the same thread count
// per service.
Config ConfigFor(const std::string& target) { return BenchConfig(target, 32); }

// Parallel vectors: index k holds the plain tokens and uid of account k. The plain tokens have to
// be kept here because the database stores only their hashes.
struct Seeded {
    std::vector<std::string> accessTokens, uids, idTokens;
};

// Players straight into the tables (one transaction), and `accounts` of them with live tokens.
Seeded Seed(Service& service, int accounts) {
    Seeded s;
    Database& db = service.database();
    // Computed once and shared by all seeded accounts, as password hashing is slow by design and
    // would otherwise dominate seeding.
    const std::string hash = Crypto::HashPassword("bench-password");
    const std::int64_t expires = static_cast<std::int64_t>(std::time(nullptr)) + 24 * 3600;
    db.Transaction([&](Connection& c) {
        for (int i = 0; i < kPlayers; ++i) {
            const std::string id = std::to_string(100000000000000LL + i), uid = "bench" + std::to_string(i);
            // Multiplying by a prime scatters the scores over their range instead of loading them
            // in sorted order: player 1 gets 7919, and player 253 gets 2003507 % 2000000 = 3507.
            // As neither prime divides its modulus, no two players share a score. The products are
            // taken in 64 bits, since 99999 * 104729 does not fit in an int.
            const std::int64_t standard = (static_cast<std::int64_t>(i) * 7919) % 2000000, timed = (i * 104729LL) % 500000;
            c.Exec("INSERT INTO players (uid, fb_id, score_default, score_timed) VALUES ($1, $2, $3, $4)",
                   {uid, id, standard, timed});
            if (i < accounts) {
                c.Exec("INSERT INTO accounts (id, login, display_name, first_name, last_name, email, password_hash, "
                       "created_at) VALUES ($1, $2, $2, 'Bench', $3, NULL, $4, 0)",
                       {id, "bench" + std::to_string(i), std::to_string(i), hash});
                // Ties the account to the uid of the player row inserted above, so signing in
                // leads to that player and not to a newly made uid.
                c.Exec("INSERT INTO auth_users (uid, account_id) VALUES ($1, $2)", {uid, id});
                std::string access = Crypto::RandomToken(), idToken = Crypto::RandomToken();
                // An access token's subject is the account id, while the id token below names the
                // uid, which is what the score path contains.
                c.Exec("INSERT INTO tokens (hash, kind, subject, parent, expires_at) VALUES ($1, 'access', $2, NULL, $3)",
                       {Crypto::TokenHash(access), id, expires});
                c.Exec("INSERT INTO tokens (hash, kind, subject, parent, expires_at) VALUES ($1, 'id', $2, NULL, $3)",
                       {Crypto::TokenHash(idToken), uid, expires});
                s.accessTokens.push_back(access);
                s.uids.push_back(uid);
                s.idTokens.push_back(idToken);
            }
        }
    });
    // Refreshes the planner's statistics after the bulk insert, so the timed queries are planned
    // for a full table and not an empty one.
    if (db.backend() == Backend::Postgres) db.Acquire()->ExecScript("ANALYZE");
    else db.Acquire()->ExecScript("ANALYZE");
    return s;
}

// Takes a copy so that sorting leaves the caller's samples in order. The index is p times the
// count, rounded down: four values at p 0.5 give index 2, the third smallest. The min keeps p = 1
// inside the vector, and no samples give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Runs the service inside this process and sends one request at a time, so the figures are latency
// without competing clients. The seeded ids are fixed, so a target that already holds them fails
// on its primary keys.
int Latency(const std::string& target) {
    Service service(ConfigFor(target));
    std::string error;
    if (!service.Open(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Seeded s = Seed(service, 1);
    const int port = service.Start();
    // A connection per request, as a phone's occasional request makes it.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    const httplib::Headers auth = {{"Authorization", "Bearer " + s.idTokens[0]}};
    const std::string path = "/db/user/" + s.uids[0] + "/score-default";
    // Times n sequential calls, including the check each callback makes on its answer. One failed
    // request throws away the whole series; the empty vector then prints as 0 ms and makes Latency
    // return 1.
    auto measure = [](int n, auto&& request) {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            if (!request(i)) return std::vector<double>{};
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return ms;
    };
    // %22 is an encoded double quote around the order key. Requiring exactly 50 rows keeps a fast
    // but short answer from counting as a success.
    auto top = measure(2000, [&](int) {
        auto r = client.Get("/db/user?orderBy=%22score-default%22&limitToLast=50");
        return r && r->status == 200 && nlohmann::json::parse(r->body).size() == 50;
    });
    // Writes 0 to 1999 to one player's row, so after the first request each write changes the
    // stored value.
    auto write = measure(2000, [&](int i) {
        auto r = client.Put(path.c_str(), auth, std::to_string(i), "application/json");
        return r && r->status == 200;
    });
    std::printf("%s, %d players: top-50 query p50 %.3f ms p99 %.3f ms; score write p50 %.3f ms p99 %.3f ms (%zu + %zu requests)\n",
                service.database().backend() == Backend::Postgres ? "PostgreSQL" : "SQLite", kPlayers, Percentile(top, 0.5),
                Percentile(top, 0.99), Percentile(write, 0.5), Percentile(write, 0.99), top.size(), write.size());
    service.Stop();
    return top.empty() || write.empty() ? 1 : 0;
}

// A rate of 0 turns a limit off, as BenchConfig does for the in-process service; with limits on,
// 200 clients sharing one loopback address would mostly measure refusals.
ServerProcess Spawn(const std::string& server, const std::string& target) {
    std::vector<std::string> args = {"--rate-limit", "0", "--token-rate-limit", "0", "--threads", "32"};
    if (target.rfind("postgres", 0) == 0) args.insert(args.end(), {"--database", target});
    else args.insert(args.end(), {"--data-dir", target});
    return ServerProcess::Start(server, args);
}

// Looks for the VmRSS field in Linux's /proc status file, whose value is in kB. A process that has
// gone, or a file without the field, yields 0 and so drops out of the sum in Load.
long RssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (f >> key) {
        if (key == "VmRSS:") {
            f >> value;
            return value;
        }
        // Skips the rest of the line, so the next word read is again a field name.
        f.ignore(4096, '\n');
    }
    return 0;
}

int Load(const std::string& server, const std::string& target, int processes) {
    constexpr int kClients = 200;
    constexpr int kSeconds = 30;
    Seeded s;
    {
        // The seeding service lives only in this block. It is destroyed before the server
        // processes start, so they alone use the database during the measurement.
        Service seeder(ConfigFor(target));
        std::string error;
        if (!seeder.Open(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        s = Seed(seeder, kClients);
    }
    std::vector<ServerProcess> children;
    for (int i = 0; i < processes; ++i) children.push_back(Spawn(server, target));
    // A port of 0 or less means that child did not come up, and the run ends before any client
    // starts.
    for (const ServerProcess& c : children)
        if (c.port() <= 0) return 1;

    std::atomic<long> done{0}, failed{0};
    std::mutex mutex;
    std::vector<double> all;
    // Set before the threads are created, so all clients stop at the same moment however long
    // starting them takes.
    const auto end = Clock::now() + std::chrono::seconds(kSeconds);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k] {
            // Spreads the clients round-robin: with 3 processes, two of them get 67 clients and
            // one gets 66.
            httplib::Client client("127.0.0.1", children[static_cast<size_t>(k) % children.size()].port());
            client.set_read_timeout(10, 0);
            const httplib::Headers auth = {{"Authorization", "Bearer " + s.idTokens[static_cast<size_t>(k)]}};
            const std::string path = "/db/user/" + s.uids[static_cast<size_t>(k)] + "/score-default";
            const std::string signin = nlohmann::json{{"access_token", s.accessTokens[static_cast<size_t>(k)]}}.dump();
            std::vector<double> mine;
            for (long i = 0; Clock::now() < end && i < 1000000; ++i) {
                auto t0 = Clock::now();
                // Each run of ten requests has one sign-in (i % 10 is 0), three score writes (1 to
                // 3) and six top-50 queries (4 to 9). Every client writes with its own token to
                // its own player.
                httplib::Result r = (i % 10 == 0)  ? client.Post("/v1/signin", signin, "application/json")
                                    : (i % 10 < 4) ? client.Put(path.c_str(), auth, std::to_string(i), "application/json")
                                                   : client.Get("/db/user?orderBy=%22score-default%22&limitToLast=50");
                // Failed requests are timed too, so the percentiles include them, while the
                // requests per second count only answers with status 200.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (r && r->status == 200) ++done;
                else ++failed;
            }
            // Samples are gathered per thread and merged once at the end, so waiting for the lock
            // never enters a measured time.
            std::lock_guard lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    long rss = 0;
    // Sums all processes once a second and keeps the largest sum, which is the peak of the total
    // and not the total of separate peaks: 100 + 50 followed by 60 + 80 gives 150, not 180.
    for (int t = 0; t < kSeconds; ++t) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        long now = 0;
        for (const ServerProcess& c : children) now += RssKb(c.pid());
        rss = std::max(rss, now);
    }
    for (auto& t : clients) t.join();
    // Sent only after all clients have joined, so shutting down cannot turn late requests into
    // failures.
    for (ServerProcess& c : children) c.Kill(SIGTERM);
    std::printf("%s, %d server process%s, %d clients, %d s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms, %ld failed, "
                "peak RSS %.1f MB (all processes)\n",
                target.rfind("postgres", 0) == 0 ? "PostgreSQL" : "SQLite", processes, processes == 1 ? "" : "es",
                kClients, kSeconds, static_cast<double>(done) / kSeconds, Percentile(all, 0.5), Percentile(all, 0.99),
                failed.load(), static_cast<double>(rss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without this, writing to a connection the server has closed would kill the benchmark; now
    // the write returns an error and counts as a failed request.
    signal(SIGPIPE, SIG_IGN);
    Crypto::Init();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "latency" && argc == 3) return Latency(argv[2]);
    // Here the server binary comes first, then the target and the number of processes.
    if (mode == "load" && argc == 5) return Load(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: grainfall_server_bench latency TARGET | load SERVER_BINARY TARGET PROCESSES\n");
    return 2;
}
