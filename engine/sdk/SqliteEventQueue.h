#pragma once
// The desktop's event queue: every event is kept in a SQLite file of its own in the data directory
// (events.db: one row per event with time, route, name, value and parameters) until the game's
// service has acknowledged it.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/sdk/EventQueue.h"

struct sqlite3;

namespace engine::sdk {

class SqliteEventStore : public EventStore {
public:
    // Opens (or makes) DIR/events.db; a file that is not a readable database is moved aside.
    explicit SqliteEventStore(const std::string& directory);
    ~SqliteEventStore() override;

    bool Append(const std::vector<EventRow>& rows, std::string& error) override;
    std::vector<EventRow> Oldest(int limit) override;
    void DeleteUpTo(std::int64_t seq) override;
    int Count() override;
    std::string Location() const override { return path_; }

    // Caps the file at about `bytes`; a write that would pass it fails as on a full disk.
    void LimitSize(std::int64_t bytes);

private:
    bool Open();

    std::string path_;
    sqlite3* db_ = nullptr;
};

class SqliteEventQueue : public EventQueue {
public:
    SqliteEventQueue(const std::string& directory, std::function<std::string()> installId);

    const std::string& FilePath() const { return path_; }
    // See SqliteEventStore::LimitSize.
    void LimitFileSize(std::int64_t bytes);

private:
    std::string path_;
};

} // namespace engine::sdk
