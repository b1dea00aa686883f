// The real game, headless, against the real score service: creating an account and logging in from
// the leaderboard panel, the best scores merged both ways at sign-in, the lists ordered by score,
// and logging out and in as another player.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"
#include "support/ServerProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Plays the game's leaderboard panel end to end: each test starts a local score service in a
// temporary directory, scripts the app by taps and checks the state file and log it leaves. Every
// launch goes through Run, which writes the script, runs the app to its end and returns the parsed
// state. Tap positions aren't constants but are read from earlier launches, so Discover must come
// before LogIn or Field. Player fills the service directly over HTTP, while Device prepares a
// local store, which lets a test set the two sides of a merge apart. Device stores and the
// service's data share one directory, removed after each test.
class LeaderboardAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service gets a subdirectory of its own beside the device stores, so restarting it on
        // the same path finds its data again.
        fs::create_directories(dir / "server");
        server = std::make_unique<ServerProcess>((dir / "server").string());
        // A port of 0 or less ends the set-up here, and googletest then skips the test body but
        // still runs TearDown, where api is still null and its reset does nothing.
        ASSERT_GT(server->port(), 0);
        api = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    void TearDown() override {
        // The client goes first, then the server, and only then the directory, so that no running
        // service still has its files under a path being deleted.
        api.reset();
        server.reset();
        fs::remove_all(dir);
    }

    // A device: its own store, with the given local bests.
    std::string Device(const std::string& name, int standard, int timed) {
        const std::string data = (dir / name).string();
        GameStats stats;
        // Without this the launch would be a first visit, with its consent question and tutorial
        // in the way of the leaderboard button.
        stats.isFirstPlay = false;
        stats.bestScoreStandard = standard;
        stats.bestScoreTimed = timed;
        // EXPECT is used because ASSERT can't be in a function that returns a value; the path is
        // returned even if seeding fails.
        EXPECT_TRUE(SeedPlayer(data, &stats));
        return data;
    }
    // Plays one launch on the store `data` and returns the state at the script's end. A non-empty
    // `extra` takes the place of the running server's address rather than being added to the
    // command.
    json Run(const std::string& data, const std::string& script, const std::string& extra = "") {
        const fs::path path = dir / "script.txt", state = dir / "state.json";
        // The same file name serves every launch, so the old state is removed first; otherwise a
        // launch that wrote nothing would be judged by the one before it.
        fs::remove(state);
        std::ofstream(path) << kWaitForStartup << script << "state " << state.string() << "\n";
        last = RunApp("--headless --fixed-dt 0.05 --seed 3 --data-dir " + data + " --server " +
                      (extra.empty() ? server->url() : extra) + " --script " + path.string());
        EXPECT_EQ(last.exitCode, 0) << last.output;
        std::ifstream f(state);
        // With exceptions off, an absent or broken file gives a discarded value instead of a
        // throw.
        return json::parse(f, nullptr, false);
    }
    // Turns an [x, y] pair from a state file into a tap line. The wait gives the screen time to
    // react before the next line of the script acts on it.
    static std::string Tap(const json& pixel) {
        std::ostringstream s;
        s << "tap " << pixel[0].get<double>() << " " << pixel[1].get<double>() << "\nwait 0.3\n";
        return s.str();
    }
    // Finds where the buttons are: the panel's, then the login panel's.
    void Discover(const std::string& data) {
        // Three launches, each going one screen deeper with the position found by the one before:
        // the main screen gives the leaderboard button, the panel its login button, the form its
        // fields. None of them submits the form, so the store stays logged out.
        json menu = Run(data, "");
        openButton = menu["leaderboard"]["pixels"]["menuButton"];
        ASSERT_TRUE(openButton.is_array()) << menu["leaderboard"].dump();
        json panel = Run(data, Tap(openButton) + "wait 0.5\n");
        loginButton = panel["leaderboard"]["pixels"]["login"];
        ASSERT_TRUE(loginButton.is_array()) << panel["leaderboard"].dump();
        json form = Run(data, Tap(openButton) + "wait 0.5\n" + Tap(loginButton));
        login = form["login"]["pixels"];
        // A fatal assertion leaves only this method, not the test that called it, so positions
        // after the failed one stay null.
        ASSERT_TRUE(login["submit"].is_array()) << form.dump();
    }
    // Taps field `index` to give it the focus, then types. In the login form 0 is the name and 1
    // the password; the account form adds 2 and 3 for first and last name.
    std::string Field(int index, const std::string& text) const {
        return Tap(login["field" + std::to_string(index)]) + "type " + text + "\n";
    }
    // The password is built from the name by the same pattern as in Player, so an account made
    // there can log in here by name alone.
    std::string LogIn(const std::string& name) const {
        return Tap(openButton) + "wait 0.5\n" + Tap(loginButton) + Field(0, name) + Field(1, "pw-" + name + "-long") +
               Tap(login["submit"]) + "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n";
    }
    // An account with a stored node, made straight through the service.
    void Player(const std::string& name, int standard, int timed) {
        // The lists show first and last name joined, so the account "bea" appears as "bea Player".
        json account = {{"name", name}, {"first_name", name}, {"last_name", "Player"}, {"password", "pw-" + name + "-long"}};
        ASSERT_EQ(api->Post("/v1/accounts", account.dump(), "application/json")->status, 201);
        // Two steps lead to write access: the login gives an access token and the user's id, and
        // the sign-in trades that token for an id token and the uid under which the node is
        // stored.
        json token = json::parse(api->Post("/v1/login", json{{"name", name}, {"password", "pw-" + name + "-long"}}.dump(),
                                           "application/json")->body);
        json signin = json::parse(
            api->Post("/v1/signin", json{{"access_token", token["access_token"]}}.dump(), "application/json")->body);
        const httplib::Headers auth = {{"Authorization", "Bearer " + signin["id_token"].get<std::string>()}};
        const std::string node = "/db/user/" + signin["uid"].get<std::string>() + "/";
        // The user id is dumped as JSON to keep its quotes, as the body must be a JSON string; the
        // two scores below are bare numbers, which are valid JSON as they stand.
        ASSERT_EQ(api->Put((node + "fb-id").c_str(), auth, json(token["user_id"]).dump(), "application/json")->status, 200);
        ASSERT_EQ(api->Put((node + "score-default").c_str(), auth, std::to_string(standard), "application/json")->status, 200);
        ASSERT_EQ(api->Put((node + "score-timed").c_str(), auth, std::to_string(timed), "application/json")->status, 200);
    }
    // Looks a node up by its "fb-id" value, since a test knows that id from the list rows but not
    // the uid the node is stored under. %22 is the quote that the query's string values need. The
    // answer maps uids to nodes, so the first value is the node; no match gives null.
    json Node(const std::string& fbId) {
        auto r = api->Get(("/db/user?orderBy=%22fb-id%22&equalTo=%22" + fbId + "%22&limitToFirst=1").c_str());
        json all = json::parse(r->body);
        return all.empty() ? json() : all.begin().value();
    }
    // Keeps the order of the list, so comparing the result checks the ranking as well as the names
    // and scores.
    static std::vector<std::pair<std::string, int>> Rows(const json& list) {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& r : list) rows.emplace_back(r["name"], r["score"]);
        return rows;
    }

    TempDir dir{"grainfall-leaderboard"};
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> api;
    // The latest launch's exit code and output, kept for log checks and failure messages.
    AppRun last;
    json openButton, loginButton, login;
};

TEST_F(LeaderboardAppTest, AccountsSignInMergeAndRankedLists) {
    Player("bea", 900, 350);
    Player("cid", 800, 100);

    // A first sign-in with local bests 1200 and 0, creating the account in the game.
    const std::string first = Device("first", 1200, 0);
    Discover(first);
    // The switch turns the login form into the one for a new account, which has the two extra name
    // fields.
    json a = Run(first, Tap(openButton) + "wait 0.5\n" + Tap(loginButton) + Tap(login["switch"]) + Field(0, "ann") +
                            Field(1, "pw-ann-long") + Field(2, "Ann") + Field(3, "Lee") + Tap(login["submit"]) +
                            "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n");
    ASSERT_EQ(a["leaderboard"]["screen"], "leaderboard") << last.output;
    EXPECT_TRUE(a["leaderboard"]["loggedIn"]);
    using Rows_ = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Rows(a["leaderboard"]["standard"]), (Rows_{{"Ann Lee", 1200}, {"bea Player", 900}, {"cid Player", 800}}));
    // Ann's local best of 0 still gives her a row, ranked last.
    EXPECT_EQ(Rows(a["leaderboard"]["timed"]), (Rows_{{"bea Player", 350}, {"cid Player", 100}, {"Ann Lee", 0}}));
    for (const auto& row : a["leaderboard"]["standard"]) EXPECT_TRUE(row["picture"]) << row.dump();
    EXPECT_EQ(a["game"]["bestScoreStandard"], 1200);
    EXPECT_EQ(a["game"]["bestScoreTimed"], 0);
    EXPECT_NE(last.output.find("User signed in successfully: Ann Lee ("), std::string::npos) << last.output;
    // Row 0 is Ann's, as 1200 is the highest standard score.
    const std::string annId = a["leaderboard"]["standard"][0]["id"];
    // The whole node is compared, so any further key in it would fail the test too.
    EXPECT_EQ(Node(annId), json({{"fb-id", annId}, {"score-default", 1200}, {"score-timed", 0}}));

    // The token is kept: a restart opens the lists without a login.
    json again = Run(first, Tap(openButton) + "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n");
    EXPECT_EQ(again["leaderboard"]["screen"], "leaderboard");
    EXPECT_EQ(again["leaderboard"]["standard"].size(), 3u);

    // A new device with nothing local: the stored bests come down.
    const std::string second = Device("second", 0, 0);
    // The positions found on the first device are used again for this one.
    json b = Run(second, LogIn("bea"));
    ASSERT_EQ(b["leaderboard"]["screen"], "leaderboard") << last.output;
    // The merge is in the progress record; the record is saved at its own save points.
    EXPECT_EQ(b["game"]["bestScoreStandard"], 900);
    EXPECT_EQ(b["game"]["bestScoreTimed"], 350);

    // Each side keeps its higher best: local 500 / 600 against stored 800 / 100.
    const std::string third = Device("third", 500, 600);
    json c = Run(third, LogIn("cid"));
    ASSERT_EQ(c["leaderboard"]["screen"], "leaderboard") << last.output;
    EXPECT_EQ(c["game"]["bestScoreStandard"], 800);
    EXPECT_EQ(c["game"]["bestScoreTimed"], 600);
    // Cid is third in the standard list, after 1200 and 900, hence index 2.
    const std::string cidId = c["leaderboard"]["standard"][2]["id"];
    // The service's side of the merge: 800 stays because 500 is lower, while 100 rises to 600,
    // which puts Cid first in the timed list below.
    EXPECT_EQ(Node(cidId)["score-default"], 800);
    EXPECT_EQ(Node(cidId)["score-timed"], 600);
    EXPECT_EQ(Rows(c["leaderboard"]["timed"]), (Rows_{{"cid Player", 600}, {"bea Player", 350}, {"Ann Lee", 0}}));

    // Logging out empties the lists; logging in as another player shows that player's rows only once.
    json d = Run(third, Tap(openButton) + "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n" +
                            Tap(c["leaderboard"]["pixels"]["logout"]) + "wait 0.5\nstate " + (dir / "out.json").string() +
                            "\n" + Tap(loginButton) + Field(0, "bea") + Field(1, "pw-bea-long") + Tap(login["submit"]) +
                            "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n");
    // This file was written in the middle of the script, between the logout and the next login;
    // `d` holds the state at the end.
    std::ifstream outFile(dir / "out.json");
    json out = json::parse(outFile, nullptr, false);
    EXPECT_EQ(out["leaderboard"]["screen"], "login");
    EXPECT_TRUE(out["leaderboard"]["standard"].empty());
    EXPECT_FALSE(out["leaderboard"]["loggedIn"]);
    EXPECT_EQ(d["leaderboard"]["screen"], "leaderboard") << last.output;
    EXPECT_EQ(Rows(d["leaderboard"]["standard"]), (Rows_{{"Ann Lee", 1200}, {"bea Player", 900}, {"cid Player", 800}}));
}

TEST_F(LeaderboardAppTest, NoServerShowsTheBalloonAndTheGamePlaysOn) {
    const std::string data = Device("offline", 10, 0);
    Discover(data);
    // The positions are found while the service runs. Stop keeps the server object, so Run can
    // still ask it for the address.
    server->Stop();
    json s = Run(data, Tap(openButton) + "wait 0.5\n" + Tap(loginButton) + Field(0, "ann") + Field(1, "pw-ann-long") +
                           Tap(login["submit"]) + "settle 10\nwait 0.3\n");
    EXPECT_EQ(s["leaderboard"]["screen"], "login");
    EXPECT_NE(s["leaderboard"]["balloon"].get<std::string>().find("No internet"), std::string::npos) << s["leaderboard"].dump();
    EXPECT_NE(last.output.find("Facebook login error: CONNECTION_FAILURE"), std::string::npos) << last.output;
    EXPECT_FALSE(s["leaderboard"]["loggedIn"]);
}

// A service that allows only a few requests a second (here 5 an address, 2 a token): opening the
// leaderboard asks for more than that at once (names, pictures and scores of every row), and the
// refused ones are asked again until every row is whole.
TEST_F(LeaderboardAppTest, AServiceRefusingTooManyRequestsAtOnceStillFillsEveryRow) {
    Player("bea", 900, 350);
    Player("cid", 800, 100);
    Player("dee", 700, 500);
    // The first service must be gone before the second opens the same directory; assigning over it
    // would start the new one first. The accounts are made earlier because each Player call sends
    // six requests in a row, more than the low limits let through at once.
    server.reset();
    server = std::make_unique<ServerProcess>((dir / "server").string(),
                                             std::vector<std::string>{"--rate-limit", "5", "--token-rate-limit", "2"});
    ASSERT_GT(server->port(), 0);

    const std::string data = Device("busy", 1200, 0);
    Discover(data);
    // Further settling on top of LogIn's own leaves time for refused requests to be repeated.
    json s = Run(data, LogIn("bea") + "settle 20\nwait 0.5\nsettle 20\nwait 0.5\n");
    ASSERT_EQ(s["leaderboard"]["screen"], "leaderboard") << last.output;
    using Rows_ = std::vector<std::pair<std::string, int>>;
    // Bea's 1200 is the device's best over the stored 900; her timed 350 is the stored one over
    // the local 0.
    EXPECT_EQ(Rows(s["leaderboard"]["standard"]),
              (Rows_{{"bea Player", 1200}, {"cid Player", 800}, {"dee Player", 700}}))
        << last.output;
    EXPECT_EQ(Rows(s["leaderboard"]["timed"]), (Rows_{{"dee Player", 500}, {"bea Player", 350}, {"cid Player", 100}}));
    for (const auto& row : s["leaderboard"]["standard"]) EXPECT_TRUE(row["picture"]) << row.dump();
    EXPECT_EQ(last.output.find("too many requests"), std::string::npos) << last.output;
}

} // namespace
