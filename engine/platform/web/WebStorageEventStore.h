#pragma once
// The browser's event store: the events not yet acknowledged by the game's service, kept in the
// page's persistent storage (localStorage, the storage the settings use) under one key as a JSON
// object, rewritten whole when they change, so they outlive a reload or a closed tab. When the
// page may not store anything (private mode, storage switched off or full) one warning is logged
// and the events live in memory for the visit, as the settings do.
#include <string>
#include <vector>

#include "engine/sdk/EventQueue.h"

namespace engine {

class WebStorageEventStore final : public sdk::EventStore {
public:
    static constexpr const char* kDefaultKey = "grainfall-events";

    explicit WebStorageEventStore(std::string storageKey = kDefaultKey);

    bool Append(const std::vector<sdk::EventRow>& rows, std::string& error) override;
    std::vector<sdk::EventRow> Oldest(int limit) override;
    void DeleteUpTo(std::int64_t seq) override;
    int Count() override { return static_cast<int>(rows_.size()); }
    std::string Location() const override;

    bool persistent() const { return persistent_; }

    // {"next": seq of the next row, "events": [{"seq", "time_ms", "route", "name", "value"?, "parameters"{}}]}
    static std::string Encode(std::int64_t next, const std::vector<sdk::EventRow>& rows);
    // False with `error` set when the text is not such an object; rows of unknown shape are skipped.
    static bool Decode(const std::string& text, std::int64_t& next, std::vector<sdk::EventRow>& rows, std::string& error);

private:
    void Load();
    void Write();
    void FallBackToMemory(const std::string& why);

    std::string key_;
    std::vector<sdk::EventRow> rows_;
    std::int64_t next_ = 1;
    bool persistent_ = true;
};

} // namespace engine
