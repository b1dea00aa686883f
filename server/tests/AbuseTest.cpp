// Refused requests change nothing and answer with a JSON error; the limits hold.
#include "ServerFixture.h"

#include <sodium.h>

namespace grainfall::server::testing {
namespace {

using nlohmann::json;

class AbuseTest : public ServerTest {
protected:
    // Everything a refused request could have changed.
    json Snapshot() {
        json s;
        auto c = service_->database().Acquire();
        for (const char* table : {"accounts", "tokens", "auth_users", "players"}) {
            Rows rows = c->Exec(std::string("SELECT * FROM ") + table + " ORDER BY 1");
            json t = json::array();
            for (const Row& r : rows) {
                json row = json::array();
                for (const Cell& cell : r) row.push_back(cell ? json(*cell) : json(nullptr));
                t.push_back(row);
            }
            s[table] = t;
        }
        return s;
    }
};

TEST_P(AbuseTest, BadRequestsAreRefusedWithNothingChanged) {
    Player ann = MakePlayer("ann");
    Player bob = MakePlayer("bob");
    ASSERT_EQ(Put("/db/user/" + ann.uid + "/score-default", "1200", Bearer(ann.idToken)).status, 200);
    Player gone = MakePlayer("gone");
    ASSERT_EQ(Post("/v1/logout", "", Bearer(gone.accessToken)).status, 200);
    // An id token that has run out: made, then the clock moves past it.
    Answer late = Post("/v1/signin", json{{"access_token", bob.accessToken}}.dump());
    const std::string expired = late.body["id_token"];
    now_ += service_->config().idTokenSeconds + 1;
    bob = Player{bob.id, bob.accessToken, bob.uid, Post("/v1/signin", json{{"access_token", bob.accessToken}}.dump()).body["id_token"]};
    ann.idToken = Post("/v1/signin", json{{"access_token", ann.accessToken}}.dump()).body["id_token"];

    const std::string forged(64, 'a');
    const std::string annScore = "/db/user/" + ann.uid + "/score-default";
    const std::string bigBody(10 * 1024 * 1024, ' ');
    const json before = Snapshot();

    struct Case {
        const char* what;
        std::string method, path, body, token;
        int status;
    };
    const Case cases[] = {
        {"another player's token", "PUT", annScore, "5000", bob.idToken, 403},
        {"an expired id token", "PUT", "/db/user/" + bob.uid + "/score-default", "5000", expired, 401},
        {"a revoked token", "PUT", "/db/user/" + gone.uid + "/score-default", "5000", gone.idToken, 401},
        {"a revoked access token signs in", "POST", "/v1/signin", json{{"access_token", gone.accessToken}}.dump(), "", 401},
        {"a forged token", "PUT", annScore, "5000", forged, 401},
        {"a token that is no token", "PUT", annScore, "5000", "' OR '1'='1", 401},
        {"no token", "PUT", annScore, "5000", "", 401},
        {"a negative score", "PUT", annScore, "-1", ann.idToken, 400},
        {"a score of 2^40", "PUT", annScore, "1099511627776", ann.idToken, 400},
        {"a score past 64 bits", "PUT", annScore, "18446744073709551616", ann.idToken, 400},
        {"a fraction", "PUT", annScore, "12.5", ann.idToken, 400},
        {"a score as text", "PUT", annScore, "\"1200\"", ann.idToken, 400},
        {"a non-numeric score", "PUT", annScore, "abc", ann.idToken, 400},
        {"a JSON object for a score", "PUT", annScore, R"({"$gt":0})", ann.idToken, 400},
        {"JSON with trailing data", "PUT", annScore, "1 2", ann.idToken, 400},
        {"true for a score", "PUT", annScore, "true", ann.idToken, 400},
        {"a number for fb-id", "PUT", "/db/user/" + ann.uid + "/fb-id", "12", ann.idToken, 400},
        {"someone else's fb-id", "PUT", "/db/user/" + ann.uid + "/fb-id", json(bob.id).dump(), ann.idToken, 403},
        {"an unknown child", "PUT", "/db/user/" + ann.uid + "/score-relaxing", "1", ann.idToken, 404},
        {"SQL in the uid", "PUT", "/db/user/x';DROP%20TABLE%20players;--/score-default", "1", ann.idToken, 404},
        {"a 10 MB body", "PUT", annScore, bigBody, ann.idToken, 413},
        {"SQL in the account name", "POST", "/v1/accounts",
         R"({"name":"x'); DROP TABLE accounts;--","first_name":"a","last_name":"b","password":"12345678"})", "", 400},
        {"a control character in a name", "POST", "/v1/accounts",
         R"({"name":"carl","first_name":"a\u0000b","last_name":"b","password":"12345678"})", "", 400},
        {"a number for a name", "POST", "/v1/accounts", R"({"name":5,"first_name":"a","last_name":"b","password":"12345678"})", "", 400},
        {"a short password", "POST", "/v1/accounts", R"({"name":"carl","first_name":"a","last_name":"b","password":"1234"})", "", 400},
        {"a bad e-mail", "POST", "/v1/accounts",
         R"({"name":"carl","first_name":"a","last_name":"b","password":"12345678","email":"x'--"})", "", 400},
        {"an array body", "POST", "/v1/accounts", "[1,2]", "", 400},
        {"a body that is not JSON", "POST", "/v1/login", "{name:", "", 400},
        {"SQL in the login name", "POST", "/v1/login", R"({"name":"' OR 1=1 --","password":"x"})", "", 401},
        {"SQL in the order", "GET", "/db/user?orderBy=score-default;DROP%20TABLE%20players&limitToLast=5", "", "", 400},
        {"SQL in equalTo", "GET", "/db/user?orderBy=fb-id&equalTo=%27%20OR%20%271%27=%271&limitToFirst=1", "", "", 200},
        {"a limit of 10^6", "GET", "/db/user?orderBy=score-default&limitToLast=1000000", "", "", 400},
        {"a limit of 0", "GET", "/db/user?orderBy=score-default&limitToFirst=0", "", "", 400},
        {"a negative limit", "GET", "/db/user?orderBy=score-default&limitToFirst=-5", "", "", 400},
        {"both limits", "GET", "/db/user?orderBy=score-default&limitToFirst=5&limitToLast=5", "", "", 400},
        {"no order", "GET", "/db/user?limitToFirst=5", "", "", 400},
        {"an unknown query parameter", "GET", "/db/user?orderBy=score-default&startAt=5", "", "", 400},
        {"an unknown path", "GET", "/admin", "", "", 404},
        {"an unknown graph field", "GET", "/graph/me?fields=password_hash", "", ann.accessToken, 400},
        {"a graph path with SQL", "GET", "/graph/1%20OR%201=1", "", ann.accessToken, 404},
        {"another picture type", "GET", "/graph/me/picture?type=large", "", ann.accessToken, 400},
        {"a graph path without token", "GET", "/graph/" + ann.id, "", "", 401},
    };
    for (const Case& c : cases) {
        httplib::Headers h;
        if (!c.token.empty()) h = Bearer(c.token);
        Answer a;
        if (c.method == "PUT") a = Put(c.path, c.body, h);
        else if (c.method == "POST") a = Post(c.path, c.body, h);
        else a = Get(c.path, h);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.raw.substr(0, 200);
        if (c.status >= 400) {
            EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.what << ": " << a.raw.substr(0, 200);
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(AbuseTest, OddButValidTextIsStoredLiterally) {
    const std::string name = "Robert'); DROP TABLE players;-- \xc3\xa9";
    Answer created = Post("/v1/accounts", json{{"name", "bobby"}, {"first_name", name}, {"last_name", "\"}"}, {"password", "12345678"}}.dump());
    ASSERT_EQ(created.status, 201) << created.raw;
    Answer login = Post("/v1/login", R"({"name":"bobby","password":"12345678"})");
    Answer me = Get("/graph/me?fields=first_name,last_name", Bearer(login.body["access_token"]));
    EXPECT_EQ(me.body, json({{"first_name", name}, {"last_name", "\"}"}}));
    EXPECT_EQ(Get("/db/user?orderBy=score-default&limitToLast=5").status, 200);
}

TEST_P(AbuseTest, TokensAreStoredOnlyAsHashes) {
    Player ann = MakePlayer("ann");
    const std::string everything = Snapshot().dump();
    EXPECT_EQ(everything.find(ann.accessToken), std::string::npos);
    EXPECT_EQ(everything.find(ann.idToken), std::string::npos);
    EXPECT_EQ(everything.find("pw-ann-long"), std::string::npos);
    EXPECT_NE(everything.find("$argon2id$"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, AbuseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

class LimitsTest : public ServerTest {
protected:
    void Configure(Config& c) override {
        c.addressRate = 1;
        c.addressBurst = 5;
        c.corsOrigins = {"http://127.0.0.1:8080"};
    }
};

TEST_P(LimitsTest, AddressRateLimitAndCors) {
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        Answer a = Get("/health");
        if (a.status == 429) {
            ++refused;
            EXPECT_EQ(a.body["error"], "too many requests from this address");
        }
    }
    EXPECT_GE(refused, 2);
    EXPECT_LE(refused, 3);

    auto allowed = client_->Options("/db/user", {{"Origin", "http://127.0.0.1:8080"}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 204);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
    EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    auto other = client_->Options("/db/user", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
}

INSTANTIATE_TEST_SUITE_P(Backends, LimitsTest, ::testing::Values(Backend::Sqlite), BackendName);

} // namespace
} // namespace grainfall::server::testing
