#pragma once
// The game's analytics events as devices upload them: stored once per (install, sequence number),
// so a batch sent again after a lost answer adds nothing, and summed up for the operator's page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Db.h"

namespace grainfall::server {

class RemoteConfigFile;

struct StoredEvent {
    std::int64_t seq = 0;
    std::int64_t timeMs = 0;
    std::string route, name;
    std::optional<double> value;
    std::string parameters; // a JSON object's text
};

class EventStore {
public:
    static constexpr std::size_t kMaxBatch = 500;

    explicit EventStore(Database& db) : db_(db) {}
    // Parses and checks an upload ({"install", "events": [...]}); an error text when it is refused.
    static std::string Parse(const std::string& body, std::string& install, std::vector<StoredEvent>& events);
    // Stores a batch in one transaction; returns how many were new.
    int Add(const std::string& install, const std::vector<StoredEvent>& events, std::int64_t receivedAt);
    // The operator's page: installs per day, retention per group, finished games per mode, rate-us taps.
    std::string Dashboard(RemoteConfigFile* groups);

private:
    Database& db_;
};

} // namespace grainfall::server
