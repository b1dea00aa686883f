// The score service's paths as a game uses them, on both backends.
#include "ServerFixture.h"

namespace grainfall::server::testing {
namespace {

using nlohmann::json;

class ApiTest : public ServerTest {};

TEST_P(ApiTest, AccountLoginProfilePictureAndLogout) {
    Player plain = MakePlayer("ann");
    Player withEmail = MakePlayer("bob", true);
    EXPECT_EQ(plain.id.size(), 15u);
    EXPECT_EQ(plain.accessToken.size(), 64u);

    Answer login = Post("/v1/login", R"({"name":"BOB","password":"pw-bob-long"})");
    ASSERT_EQ(login.status, 200) << "names are not case-sensitive at login";
    EXPECT_EQ(login.body["permissions"], json({"public_profile", "email"}));
    EXPECT_EQ(Post("/v1/login", R"({"name":"ann","password":"pw-ann-long"})").body["permissions"], json({"public_profile"}));
    EXPECT_EQ(Post("/v1/login", R"({"name":"ann","password":"wrong-password"})").status, 401);
    EXPECT_EQ(Post("/v1/login", R"({"name":"nobody","password":"pw-ann-long"})").status, 401);
    EXPECT_EQ(Post("/v1/accounts", R"({"name":"Ann","first_name":"A","last_name":"B","password":"12345678"})").status, 409);

    Answer me = Get("/graph/me?fields=id,first_name,last_name", Bearer(plain.accessToken));
    ASSERT_EQ(me.status, 200) << me.raw;
    EXPECT_EQ(me.body, json({{"id", plain.id}, {"first_name", "annF"}, {"last_name", "annL"}}));
    Answer other = Get("/graph/" + withEmail.id + "?fields=id,first_name,last_name", Bearer(plain.accessToken));
    EXPECT_EQ(other.body["first_name"], "bobF");
    EXPECT_EQ(Get("/graph/999999999999999?fields=id", Bearer(plain.accessToken)).status, 404);

    auto picture = client_->Get(("/graph/" + plain.id + "/picture?type=small").c_str(), Bearer(plain.accessToken));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");

    // Logging out revokes the access token and the id tokens made from it.
    EXPECT_EQ(Post("/v1/logout", "", Bearer(plain.accessToken)).status, 200);
    EXPECT_EQ(Get("/graph/me", Bearer(plain.accessToken)).status, 401);
    EXPECT_EQ(Put("/db/user/" + plain.uid + "/score-default", "5", Bearer(plain.idToken)).status, 401);
    EXPECT_EQ(Post("/v1/signin", json{{"access_token", plain.accessToken}}.dump()).status, 401);
}

TEST_P(ApiTest, SignInKeepsOneUidPerAccountAndWritesOnlyItsOwnNode) {
    Player ann = MakePlayer("ann");
    Player bob = MakePlayer("bob");
    Answer again = Post("/v1/signin", json{{"access_token", ann.accessToken}}.dump());
    EXPECT_EQ(again.body["uid"], ann.uid);
    EXPECT_NE(again.body["id_token"], ann.idToken);
    EXPECT_EQ(again.body["display_name"], "annF annL");

    const std::string node = "/db/user/" + ann.uid + "/";
    EXPECT_EQ(Put(node + "fb-id", json(ann.id).dump(), Bearer(ann.idToken)).status, 200);
    EXPECT_EQ(Put(node + "score-default", "1200", Bearer(ann.idToken)).status, 200);
    EXPECT_EQ(Put(node + "score-timed", "0", Bearer(ann.idToken)).status, 200);
    EXPECT_EQ(Put(node + "score-default", "1300", Bearer(bob.idToken)).status, 403);
    EXPECT_EQ(Put(node + "score-default", "1300", Bearer(ann.accessToken)).status, 401) << "an access token is no id token";
    EXPECT_EQ(Put("/db/user/" + bob.uid + "/fb-id", json(ann.id).dump(), Bearer(bob.idToken)).status, 403);

    Answer byId = Get("/db/user?orderBy=%22fb-id%22&equalTo=%22" + ann.id + "%22&limitToFirst=1");
    ASSERT_EQ(byId.status, 200) << byId.raw;
    EXPECT_EQ(byId.body, json({{ann.uid, {{"fb-id", ann.id}, {"score-default", 1200}, {"score-timed", 0}}}}));
    EXPECT_EQ(Get("/db/user?orderBy=%22fb-id%22&equalTo=%22" + bob.id + "%22&limitToFirst=1").body, json::object());
}

TEST_P(ApiTest, RankingQueriesOrderByTheScore) {
    // Rows written straight into the store: the ranking does not depend on how they came.
    Store& store = service_->store();
    const std::int64_t scores[] = {900, 1500, 0, 2000000000, 1500, 42};
    for (int i = 0; i < 6; ++i) {
        std::string uid = "u" + std::to_string(i);
        store.SetPlayerField(uid, PlayerField::FbId, "f" + std::to_string(i), 0);
        store.SetPlayerField(uid, PlayerField::ScoreDefault, {}, scores[i]);
        if (i % 2 == 0) store.SetPlayerField(uid, PlayerField::ScoreTimed, {}, scores[i] / 2);
    }
    store.SetPlayerField("no-score", PlayerField::FbId, "f9", 0);

    // The raw answer keeps the query's order.
    auto order = [](const Answer& a) {
        std::vector<std::string> uids;
        const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(a.raw);
        for (const auto& [uid, node] : parsed.items()) uids.push_back(uid);
        return uids;
    };
    Answer top = Get("/db/user?orderBy=%22score-default%22&limitToLast=3");
    ASSERT_EQ(top.status, 200) << top.raw;
    EXPECT_EQ(order(top), (std::vector<std::string>{"u3", "u4", "u1"}));
    Answer lowest = Get("/db/user?orderBy=score-default&limitToFirst=2");
    EXPECT_EQ(order(lowest), (std::vector<std::string>{"u2", "u5"}));
    Answer timed = Get("/db/user?orderBy=%22score-timed%22&limitToLast=50");
    EXPECT_EQ(order(timed), (std::vector<std::string>{"u4", "u0", "u2"}));
    EXPECT_EQ(timed.body["u4"], json({{"fb-id", "f4"}, {"score-default", 1500}, {"score-timed", 750}}));
}

TEST_P(ApiTest, HealthNamesTheBackendAndARestartKeepsTheData) {
    Player ann = MakePlayer("ann");
    ASSERT_EQ(Put("/db/user/" + ann.uid + "/score-default", "77", Bearer(ann.idToken)).status, 200);
    Answer health = Get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["backend"], GetParam() == Backend::Sqlite ? "sqlite" : "postgresql");
    EXPECT_EQ(health.body["schema"], 2);

    service_->Stop();
    StartServer(); // migrates again: nothing to do, nothing lost
    EXPECT_EQ(Get("/health").body["schema"], 2);
    EXPECT_EQ(Get("/db/user?orderBy=score-default&limitToLast=1").body, json({{ann.uid, {{"score-default", 77}}}}));
    EXPECT_EQ(Post("/v1/login", R"({"name":"ann","password":"pw-ann-long"})").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
} // namespace grainfall::server::testing
