// The sign-in chain and the score reads when the service misbehaves: each request ends failed with
// its log line, nothing waits for ever, and a stalled server times out.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"
#include "engine/sdk/CloudDatabase.h"
#include "engine/sdk/Http.h"
#include "engine/storage/Settings.h"
#include "game/core/GameStats.h"
#include "game/leaderboard/FacebookManager.h"
#include "game/leaderboard/FirebaseDB.h"
#include "support/GameFixture.h"
#include "support/HandStartedSocialNetwork.h"

using engine::LogLevel;
using engine::sdk::HttpRequest;
using engine::sdk::HttpResponse;

namespace {

// Answers every request at once (delivered by the next frame) with what the test says.
class ScriptedHttp : public engine::sdk::HttpClient {
public:
    // Has to be set before the first request: calling an empty std::function throws.
    std::function<HttpResponse(const HttpRequest&)> answer;
    // Holds the requests in the order they were sent, across all chains of one test.
    std::vector<HttpRequest> sent;
    // Never calls done itself, so the sender does not get its callback while still inside Send.
    // The request is copied into the record because answer still needs it afterwards.
    void Send(HttpRequest request, engine::sdk::HttpCallback done) override {
        sent.push_back(request);
        engine::sdk::HttpCompletions::Instance().Started();
        engine::sdk::HttpCompletions::Instance().Push(std::move(done), answer(request));
    }
};

HttpResponse Answer(int status, std::string body) { return HttpResponse{status, std::move(body), {}}; }
// Status 0 with an error text stands for no HTTP answer at all. That text reaches the log line as
// it is, while a bad status is logged as "HTTP 500: " and a reason.
HttpResponse Gone() { return HttpResponse{0, {}, "CONNECTION_FAILURE: Couldn't connect to server"}; }

class LeaderboardChainTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::sdk::Cloud::Embedded().Reset();
        // The scripted client goes in before Init, so that nothing in the set-up can reach a real
        // server.
        engine::sdk::Http::Provide(&http);
        FirebaseDB::Init();
    }
    void TearDown() override {
        // Puts the real client back while the scripted one still exists; the pointer would
        // otherwise outlive the fixture that owns it.
        engine::sdk::Http::Provide(nullptr);
        engine::sdk::Cloud::Embedded().Reset();
        GameTest::TearDown();
    }
    // Frames until the chain ends (bounded).
    bool RunChain(const std::vector<std::shared_ptr<Request>>& chain) {
        // The bound turns a chain that never ends into a failed assertion instead of a test that
        // hangs.
        for (int i = 0; i < 50 && !Request::IsAllCompleted(chain); ++i) Frames(1);
        return Request::IsAllCompleted(chain);
    }
    // Each test gets a new fixture and with it an empty record, which the exact list of writes
    // further down relies on.
    ScriptedHttp http;
};

// A service that works, but for the one path the case breaks.
std::function<HttpResponse(const HttpRequest&)> ServiceBreaking(const std::string& path, HttpResponse broken) {
    // Captures by value, because the returned function is called after the arguments of this call
    // are gone.
    return [path, broken](const HttpRequest& r) {
        // Tested first, so that the broken path can also be the sign-in itself.
        if (r.url.find(path) != std::string::npos) return broken;
        if (r.url.find("/v1/signin") != std::string::npos)
            return Answer(200, R"({"uid":"U1","id_token":"t","display_name":"Ann Lee"})");
        // A write is answered with its own body. What is left is the read, which gets the user's
        // record with 900 and 350.
        if (r.method == "PUT") return Answer(200, r.body);
        return Answer(200, R"({"U1":{"fb-id":"42","score-default":900,"score-timed":350}})");
    };
}

TEST_F(LeaderboardChainTest, EveryFaultEndsTheChainWithItsLogLine) {
    struct Case {
        const char* what;
        std::string path;
        HttpResponse broken;
        int failedFrom; // the first request that fails: 0 login ... 4 update-timed-score
        std::string line;
    };
    const Case cases[] = {
        {"no server", "/v1/signin", Gone(), 0,
         "SignInWithCredentialAsync encountered an error: CONNECTION_FAILURE: Couldn't connect to server"},
        {"a 500 at sign-in", "/v1/signin", Answer(500, R"({"error":"internal error"})"), 0,
         "SignInWithCredentialAsync encountered an error: HTTP 500: internal error"},
        {"a sign-in answer that is not JSON", "/v1/signin", Answer(200, "<html>"), 0,
         "SignInWithCredentialAsync encountered an error: the sign-in answer is not JSON with a uid and an id token"},
        {"the server gone mid-chain", "/fb-id", Gone(), 1,
         "Set facebook user result: failed with exception: CONNECTION_FAILURE: Couldn't connect to server"},
        {"a read that is not JSON", "orderBy", Answer(200, "not json"), 2,
         "firebase - Get user data result: failed with exception: the answer is not JSON"},
        {"a 500 on a score write", "/score-default", Answer(500, "oops"), 3,
         "firebase - update score default: failed with exception: HTTP 500: no reason given"},
        {"a refused timed write", "/score-timed", Answer(403, R"({"error":"the token is not this user's"})"), 4,
         "firebase - update score timed: failed with exception: HTTP 403: the token is not this user's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases that reach the merge leave 900 behind; without the reset, the next one would
        // pass its score check on the old value.
        GameStats::ResetInstance();
        // A new capture for each case, so the count of errors below covers this chain alone.
        engine::LogCapture log;
        http.answer = ServiceBreaking(c.path, c.broken);
        auto chain = FirebaseDB::SignIn("token", "42");
        ASSERT_TRUE(RunChain(chain));
        for (int i = 0; i < 5; ++i) {
            // The two score writes run side by side: one failing leaves the other.
            const bool expected = i < c.failedFrom || (c.failedFrom >= 3 && i >= 3 && i != c.failedFrom);
            // With failedFrom 2, requests 0 and 1 succeed and the other three fail. With 3 only
            // request 3 fails, and with 4 only request 4.
            EXPECT_EQ(chain[static_cast<size_t>(i)]->succeeded, expected) << "request " << i;
        }
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.line));
        // Exactly one error: requests that fail because an earlier one did add no line of their
        // own.
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
        // The merge happens once the read succeeded, whatever the writes do after it.
        EXPECT_EQ(GameStats::Instance().bestScoreStandard, c.failedFrom >= 3 ? 900 : 0);
    }
}

// The merge keeps the higher score of each mode: 500 here against 800 on the server gives 800, and
// 600 against 100 gives 600. One best comes from each side, so neither copying the server nor
// keeping the local scores would pass.
TEST_F(LeaderboardChainTest, ChainWritesTheMergedBestsUnderTheSignedInUid) {
    GameStats::Instance().bestScoreStandard = 500;
    GameStats::Instance().bestScoreTimed = 600;
    http.answer = [](const HttpRequest& r) {
        if (r.url.find("/v1/signin") != std::string::npos) return Answer(200, R"({"uid":"U1","id_token":"t","display_name":"A"})");
        if (r.method == "PUT") return Answer(200, r.body);
        return Answer(200, R"({"U1":{"fb-id":"42","score-default":800,"score-timed":100}})");
    };
    auto chain = FirebaseDB::SignIn("token", "42");
    ASSERT_TRUE(RunChain(chain));
    for (const auto& r : chain) EXPECT_TRUE(r->succeeded);
    EXPECT_EQ(GameStats::Instance().bestScoreStandard, 800);
    EXPECT_EQ(GameStats::Instance().bestScoreTimed, 600);
    std::vector<std::string> writes;
    for (const HttpRequest& r : http.sent)
        if (r.method == "PUT") writes.push_back(r.url.substr(r.url.find("/db/")) + "=" + r.body);
    // Compares the full list, so an extra write or another order fails too. The id is a JSON
    // string and keeps its quotes; the scores are plain numbers.
    EXPECT_EQ(writes, (std::vector<std::string>{"/db/user/U1/fb-id=\"42\"", "/db/user/U1/score-default=800",
                                                "/db/user/U1/score-timed=600"}));
    // The leaderboard's ranking asks for the highest scores.
    FirebaseDB::GetTopPlayerOnNormalMode(nullptr);
    // No frame is needed before this, as the client records a request when it is sent. %22 is an
    // encoded quote. The database sorts upwards, so the last 50 entries are the highest.
    EXPECT_NE(http.sent.back().url.find("orderBy=%22score-default%22&limitToLast=50"), std::string::npos) << http.sent.back().url;
}

TEST_F(LeaderboardChainTest, StalledServerTimesOutWithoutHoldingAFrame) {
    // A socket that accepts connections into its backlog and never answers.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, which leaves the port at 0: bind then picks a free one, and getsockname below reads
    // back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

    engine::sdk::Http::Provide(nullptr); // the real client
    // Short, to keep the test quick. The usual 5 s go back in before the assertions that follow
    // the loop, since a failing one would leave the test early.
    engine::sdk::Cloud::Embedded().timeoutSeconds = 0.5f;
    // The port is stored in network byte order and has to be converted before it goes into the
    // address.
    engine::sdk::Cloud::Embedded().SetDatabaseUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    engine::LogCapture log;
    auto chain = FirebaseDB::SignIn("token", "42");
    const auto start = std::chrono::steady_clock::now();
    double slowestFrameMs = 0;
    // Bounded by the clock and not by a number of frames, as in RunChain: the timeout passes in
    // real time, and 50 quick frames could be over before it.
    while (!Request::IsAllCompleted(chain) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        const auto t0 = std::chrono::steady_clock::now();
        Frames(1);
        // Times the frame alone, without the sleep after it. A request that blocked would show
        // here as a frame of about 500 ms, far above the 100 ms allowed.
        slowestFrameMs = std::max(slowestFrameMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        usleep(2000);
    }
    engine::sdk::Cloud::Embedded().timeoutSeconds = 5.0f;
    // Closed only after the loop, because closing it earlier could end the request with a
    // connection error before the timeout.
    close(listener);
    ASSERT_TRUE(Request::IsAllCompleted(chain));
    EXPECT_FALSE(chain[0]->succeeded);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_LT(slowestFrameMs, 100.0);
    // Fatal, because the next check reads the first log entry and needs one to be there.
    ASSERT_EQ(log.CountLevel(LogLevel::Error), 1);
    // rfind from position 0 that returns 0 means "starts with". The rest of the message is the
    // client's own wording and is left open.
    EXPECT_EQ(log.Entries()[0].message.rfind("SignInWithCredentialAsync encountered an error: CONNECTION_FAILURE: ", 0), 0u)
        << log.Entries()[0].message;
}

} // namespace

// The leaderboard's wrapper of the social network: it starts the network unless someone did, the
// network's own screen pauses play, and permissions are read from the login's token.
TEST_F(GameTest, TheSocialNetworkStartsOnceItsScreenPausesPlayAndPermissionsComeFromTheToken) {
    const struct {
        const char* name;
        // In the last row startSucceeds only feeds the expected log count, as the block that
        // answers the start is skipped.
        bool startedBefore, startSucceeds;
        int inits, activations;
    } cases[] = {
        {"nobody started it", false, true, 1, 1},
        {"its start fails", false, false, 1, 0},
        {"the analytics started it first", true, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandStartedSocialNetwork network;
        // Set before the component exists, because this is what decides whether it starts the
        // network itself.
        network.initialized = c.startedBefore;
        engine::sdk::SocialNetworks::Provide(&network);
        // A static flag, so the previous row's result would still be in it.
        FacebookManager::facebookDone = false;
        engine::LogCapture cap;
        engine::GameObject::Create("Services")->AddComponent<FacebookManager>();
        Frames(1);
        if (!c.startedBefore) {
            // Fatal, so an unset callback is not called below.
            ASSERT_TRUE(network.onInit);
            EXPECT_FALSE(FacebookManager::facebookDone) << "not before the start has answered";
            // The argument says whether the game is visible: false stops time and true lets it run
            // again, which also leaves the scale at 1 for the next row.
            network.onHide(false);
            EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "play pauses under the network's login screen";
            network.onHide(true);
            EXPECT_EQ(engine::Time::timeScale(), 1.0f);
            // onInit carries no result, so the outcome has to be in the network before the call
            // for the manager to read it there.
            network.initialized = c.startSucceeds;
            network.onInit();
        }
        EXPECT_TRUE(FacebookManager::facebookDone);
        EXPECT_EQ(network.inits, c.inits);
        EXPECT_EQ(network.activations, c.activations);
        EXPECT_EQ(cap.Count(LogLevel::Error, "Could not initialize facebook"), c.startSucceeds ? 0 : 1);
        // Taken out before the local network of this row is destroyed.
        engine::sdk::SocialNetworks::Provide(nullptr);
    }

    HandStartedSocialNetwork network;
    engine::sdk::SocialNetworks::Provide(&network);
    engine::LogCapture cap;
    // This network has no token yet, so the answer is a refusal with an error in the log, not a
    // crash.
    EXPECT_FALSE(FacebookManager::HasPermission("email"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "can't get permissions without a token access"));
    network.token = engine::sdk::AccessToken{"u1", "t1", {"public_profile"}};
    EXPECT_FALSE(FacebookManager::HasPermission("email")) << "granted only the public profile";
    EXPECT_TRUE(FacebookManager::HasPermission("public_profile"));
    EXPECT_FALSE(FacebookManager::HasPermission("Public_profile")) << "names are compared exactly";
    engine::sdk::SocialNetworks::Provide(nullptr);
}
