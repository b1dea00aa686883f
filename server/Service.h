#pragma once
// The score service's HTTP side: identity (accounts, login, profile and picture paths), sign-in
// (access token to uid and id token) and the score tree, with its limits. See server/README.md.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Events.h"
#include "server/RemoteConfig.h"
#include "server/Store.h"

namespace httplib {
class Server;
}

namespace grainfall::server {

struct Config {
    std::string host = "127.0.0.1";
    int port = 8642; // 0: any free port
    std::string database;    // postgresql://... ; empty: SQLite in dataDir/server.db
    std::string dataDir = "."; // for the SQLite file
    std::string certFile, keyFile; // both set: HTTPS
    std::vector<std::string> corsOrigins; // "*" allows every origin
    // Token buckets: requests a second and burst, per client address and per token. 0 turns one off.
    double addressRate = 50, addressBurst = 100;
    double tokenRate = 20, tokenBurst = 40;
    std::int64_t accessTokenSeconds = 60LL * 24 * 3600;
    std::int64_t idTokenSeconds = 3600;
    std::size_t maxBodyBytes = 16 * 1024;
    int threads = 16;
    bool accessLog = false;
    // The operator's A/B groups (JSON); empty: GET /config answers 404.
    std::string remoteConfigFile;
    // Seconds since the epoch; tests move it to expire tokens.
    std::function<std::int64_t()> clock;
};

class Service {
public:
    explicit Service(Config config);
    ~Service();

    // Opens the database and migrates it; false (with the reason in error) when it cannot.
    bool Open(std::string* error);
    // Binds; returns the port (the chosen one when the configured port is 0), or -1.
    int Bind();
    // Serves until Stop; blocks.
    void Run();
    void Stop();
    // Bind and Run on a thread of the service's own (tests).
    int Start();

    Store& store() { return *store_; }
    Database& database() { return *db_; }
    RemoteConfigFile* remoteConfig() { return remoteConfig_.get(); }
    const Config& config() const { return config_; }

private:
    struct Impl;
    Config config_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<RemoteConfigFile> remoteConfig_;
    std::unique_ptr<EventStore> events_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

} // namespace grainfall::server
