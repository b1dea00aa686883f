// The real program killed (SIGKILL) in the middle of a stream of score writes keeps every write
// it answered.
#include "ServerFixture.h"
#include "support/ServerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace grainfall::server::testing {
namespace {

using nlohmann::json;

// Writes unthrottled, so the stream goes as fast as the clients send it.
ServerProcess StartServer(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--rate-limit", "0", "--token-rate-limit", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return ServerProcess::Start(GRAINFALL_SERVER_PATH, args);
}

class CrashTest : public ::testing::TestWithParam<Backend> {};

TEST_P(CrashTest, EveryAnsweredWriteSurvivesSigkill) {
    if (GetParam() == Backend::Postgres && !PostgresUrl()) GTEST_SKIP() << "GRAINFALL_TEST_POSTGRES is not set";
    TestDatabase data(GetParam());

    ServerProcess first = StartServer(data.Arguments());
    ASSERT_GT(first.port(), 0);
    httplib::Client client("127.0.0.1", first.port());
    client.set_read_timeout(5, 0);
    ASSERT_EQ(client.Post("/v1/accounts", R"({"name":"ann","first_name":"A","last_name":"L","password":"12345678"})",
                          "application/json")->status, 201);
    json login = json::parse(client.Post("/v1/login", R"({"name":"ann","password":"12345678"})", "application/json")->body);
    json signin = json::parse(
        client.Post("/v1/signin", json{{"access_token", login["access_token"]}}.dump(), "application/json")->body);
    const std::string uid = signin["uid"], token = signin["id_token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

    // Writers on two children; the killer strikes while they run.
    std::atomic<std::int64_t> acknowledged[2] = {-1, -1};
    std::atomic<bool> stop{false};
    auto writer = [&](int which) {
        httplib::Client c("127.0.0.1", first.port());
        c.set_read_timeout(2, 0);
        const std::string path = "/db/user/" + uid + (which == 0 ? "/score-default" : "/score-timed");
        for (std::int64_t v = 1; v < 100000 && !stop; ++v) {
            auto r = c.Put(path.c_str(), auth, std::to_string(v), "application/json");
            if (!r || r->status != 200) break;
            acknowledged[which] = v;
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((acknowledged[0] < 50 || acknowledged[1] < 50) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    first.Kill(SIGKILL);
    stop = true;
    a.join();
    b.join();
    ASSERT_GE(acknowledged[0].load(), 50);

    ServerProcess second = StartServer(data.Arguments());
    ASSERT_GT(second.port(), 0);
    httplib::Client after("127.0.0.1", second.port());
    json row = json::parse(after.Get("/db/user?orderBy=score-default&limitToLast=1")->body)[uid];
    // The write in flight at the kill may or may not have landed; none before it is missing.
    for (int which = 0; which < 2; ++which) {
        std::int64_t stored = row[which == 0 ? "score-default" : "score-timed"];
        EXPECT_GE(stored, acknowledged[which].load());
        EXPECT_LE(stored, acknowledged[which].load() + 1);
    }
    // The token outlives the restart too.
    EXPECT_EQ(after.Put(("/db/user/" + uid + "/score-default").c_str(), auth, "1", "application/json")->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
} // namespace grainfall::server::testing
