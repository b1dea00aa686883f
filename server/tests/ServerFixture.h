/*
 * Runs tests against a live Service in the test process, reached over HTTP on loopback. SetUp
 * makes a TestDatabase for the backend the test is parameterised on, lets the subclass adjust the
 * Config, then starts the service and a client for the port it got. Post, Put and Get turn replies
 * into Answers, and MakePlayer uses them to go from a new account to an id token. The service
 * takes its time from now_, so a test moves the clock by storing to it. TearDown takes things down
 * in reverse, the data last.
 */
#pragma once
// A score service on a free loopback port, on SQLite in a temporary directory or on PostgreSQL in
// a schema of its own (the database named by $GRAINFALL_TEST_POSTGRES, which scripts/test starts).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Service.h"
#include "support/TempDir.h"

namespace grainfall::server::testing {

inline const char* PostgresUrl() {
    const char* url = std::getenv("GRAINFALL_TEST_POSTGRES");
    // An empty variable counts as unset, so callers need to test only for null.
    return url && *url ? url : nullptr;
}

inline std::string UniqueName(const std::string& prefix) {
    static std::atomic<int> n{0};
    std::random_device rd;
    // The counter separates names within a process, the pid separates processes running side by
    // side, and the random number helps when a pid comes round again: t_4242_0_917, for example.
    return prefix + std::to_string(::getpid()) + "_" + std::to_string(n++) + "_" + std::to_string(rd() % 100000);
}

// Where one test's data lives; removed afterwards.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend) : backend_(backend) {
        if (backend == Backend::Sqlite) {
            dir_ = std::make_unique<TempDir>("grainfall_server");
        } else {
            schema_ = UniqueName("t_");
            admin_ = Database::Open(PostgresUrl());
            admin_->Acquire()->ExecScript("CREATE SCHEMA " + schema_);
            std::string base = PostgresUrl();
            // The schema travels in the URL, so connections opened from it find their tables there
            // without naming it. %3D is an escaped '=', as this one belongs to the parameter's
            // value. A base ending in /scores gains ?options=-csearch_path%3Dt_4242_0_917; one
            // that already has a '?' gains the same after '&'.
            url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
        }
    }
    ~TestDatabase() {
        if (backend_ == Backend::Postgres) {
            // An exception leaving a destructor would end the whole test program, so a failed drop
            // is passed over.
            try {
                admin_->Acquire()->ExecScript("DROP SCHEMA " + schema_ + " CASCADE");
            } catch (...) {
            }
        }
    }
    void Apply(Config& c) const {
        if (backend_ == Backend::Sqlite) {
            c.dataDir = dir_->string();
        } else {
            c.database = url_;
        }
    }
    // The command-line form, for the real program.
    std::vector<std::string> Arguments() const {
        if (backend_ == Backend::Sqlite) return {"--data-dir", dir_->string()};
        return {"--database", url_};
    }

private:
    Backend backend_;
    std::unique_ptr<TempDir> dir_;
    std::string schema_, url_;
    std::unique_ptr<Database> admin_;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

class ServerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Checked before TestDatabase, which builds a std::string from this URL. GoogleTest still
        // calls TearDown after a skip, hence its check of service_ for null.
        if (GetParam() == Backend::Postgres && !PostgresUrl()) {
            GTEST_SKIP() << "GRAINFALL_TEST_POSTGRES is not set (scripts/test starts a PostgreSQL for these)";
        }
        data_ = std::make_unique<TestDatabase>(GetParam());
        Configure(config_);
        StartServer();
    }
    void TearDown() override {
        client_.reset();
        if (service_) service_->Stop();
        service_.reset();
        data_.reset();
    }
    // Runs once, before the start. Host, port, threads, clock and the place of the data are set
    // after it, so values given here for those do not last.
    virtual void Configure(Config&) {}

    void StartServer() {
        Config c = config_;
        c.host = "127.0.0.1";
        c.port = 0;
        c.threads = 4;
        c.clock = [this] { return now_.load(); };
        data_->Apply(c);
        service_ = std::make_unique<Service>(c);
        std::string error;
        ASSERT_TRUE(service_->Open(&error)) << error;
        port_ = service_->Start();
        ASSERT_GT(port_, 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(10, 0);
    }

    struct Answer {
        int status = 0;
        nlohmann::json body;
        std::string raw;
    };
    static Answer From(const httplib::Result& r) {
        Answer a;
        // No reply at all leaves status 0 and a null body. A reply that is not JSON gives a
        // discarded body instead of an exception, with its text still in raw.
        if (!r) return a;
        a.status = r->status;
        a.raw = r->body;
        a.body = nlohmann::json::parse(r->body, nullptr, false);
        return a;
    }
    static httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

    Answer Post(const std::string& path, const std::string& body, const httplib::Headers& h = {}) {
        return From(client_->Post(path.c_str(), h, body, "application/json"));
    }
    Answer Put(const std::string& path, const std::string& body, const httplib::Headers& h = {}) {
        return From(client_->Put(path.c_str(), h, body, "application/json"));
    }
    Answer Get(const std::string& path, const httplib::Headers& h = {}) { return From(client_->Get(path.c_str(), h)); }

    struct Player {
        std::string id, accessToken, uid, idToken;
    };
    // An account, logged in and signed in.
    Player MakePlayer(const std::string& name, bool email = false) {
        // Each step needs the one before: the login takes the account's name and password ("ann"
        // gets "pw-ann-long"), and the sign-in takes the login's access token.
        Player p;
        nlohmann::json account = {{"name", name}, {"first_name", name + "F"}, {"last_name", name + "L"}, {"password", "pw-" + name + "-long"}};
        if (email) account["email"] = name + "@example.org";
        Answer created = Post("/v1/accounts", account.dump());
        EXPECT_EQ(created.status, 201) << created.raw;
        Answer login = Post("/v1/login", nlohmann::json{{"name", name}, {"password", "pw-" + name + "-long"}}.dump());
        EXPECT_EQ(login.status, 200) << login.raw;
        p.id = login.body.value("user_id", "");
        p.accessToken = login.body.value("access_token", "");
        Answer signin = Post("/v1/signin", nlohmann::json{{"access_token", p.accessToken}}.dump());
        EXPECT_EQ(signin.status, 200) << signin.raw;
        p.uid = signin.body.value("uid", "");
        p.idToken = signin.body.value("id_token", "");
        return p;
    }

    Config config_;
    std::unique_ptr<TestDatabase> data_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Client> client_;
    std::atomic<std::int64_t> now_{1'800'000'000};
    int port_ = 0;
};

} // namespace grainfall::server::testing
