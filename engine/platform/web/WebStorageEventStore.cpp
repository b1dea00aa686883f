/*
 * Queues event rows in memory and mirrors the queue as one JSON text under a browser storage key.
 * Construction reads that text back through Decode; from then on Append and DeleteUpTo change the
 * rows in memory first and rewrite the whole text through Write, while Oldest just copies from the
 * front. Rows stay in ascending seq order, which both decoding and deletion rely on. The first
 * failed main read or write clears persistent_ for good, after which the rows in memory are what
 * the store works from.
 */
#include "engine/platform/web/WebStorageEventStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/platform/web/WebStorage.h"
#include "engine/time/Clock.h"

namespace engine {

namespace {
using nlohmann::json;
} // namespace

WebStorageEventStore::WebStorageEventStore(std::string storageKey) : key_(std::move(storageKey)) {
    // Has to precede the maximum below, since it may overwrite next_ with the stored counter. At a
    // clock of 5,000 ms the floor is 5,000,000; a stored counter of 5,000,200 would win.
    Load();
    // Each visit numbers its events past every earlier visit's, even one whose last events never
    // reached the storage (the service drops a number it already has).
    next_ = std::max(next_, Clock::UtcNowMilliseconds() * 1000);
}

void WebStorageEventStore::Load() {
    std::string text;
    const web::StorageRead read = web::ReadStorage(key_, text);
    if (read == web::StorageRead::Failed) {
        // After a failed read `text` carries the reason, not stored data.
        FallBackToMemory(text);
        return;
    }
    if (read == web::StorageRead::Missing) return;
    std::string error;
    if (!Decode(text, next_, rows_, error)) {
        // Kept aside for a look later; the next write starts a fresh copy under the key.
        Log::Warning("Analytics: the events in browser storage '" + key_ + "' could not be read (" + error +
                     "); moved aside to '" + key_ + ".corrupt' and started afresh");
        web::WriteStorage(key_ + ".corrupt", text);
        rows_.clear();
        next_ = 1;
    }
}

std::string WebStorageEventStore::Location() const {
    return persistent_ ? "browser storage '" + key_ + "'" : "memory (browser storage unavailable)";
}

void WebStorageEventStore::FallBackToMemory(const std::string& why) {
    if (!persistent_) return;
    persistent_ = false;
    Log::Warning("Analytics: the browser's storage cannot be used (" + why + "); events are kept in memory for this visit only");
}

std::string WebStorageEventStore::Encode(std::int64_t next, const std::vector<sdk::EventRow>& rows) {
    json events = json::array();
    for (const sdk::EventRow& row : rows) {
        json e = {{"seq", row.seq}, {"time_ms", row.timeMs}, {"route", row.route}, {"name", row.name}};
        if (row.value) e["value"] = *row.value;
        // Parameters arrive as JSON text and are nested as an object, not as a quoted string. The
        // non-throwing parse yields a discarded value for broken text, so that, like an array, is
        // stored as {}.
        json params = json::parse(row.parameters, nullptr, false);
        e["parameters"] = params.is_object() ? params : json::object();
        events.push_back(std::move(e));
    }
    // Without the replace handler, dump would throw on text that is not UTF-8.
    return json{{"next", next}, {"events", std::move(events)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool WebStorageEventStore::Decode(const std::string& text, std::int64_t& next, std::vector<sdk::EventRow>& rows,
                                  std::string& error) {
    rows.clear();
    const json doc = json::parse(text, nullptr, false);
    // Each contains must come before its lookup: [] on a const json with an absent key is
    // undefined behaviour.
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array() || !doc.contains("next") ||
        !doc["next"].is_number_integer()) {
        error = "not an events object";
        return false;
    }
    next = doc["next"].get<std::int64_t>();
    for (const json& e : doc["events"]) {
        if (!e.is_object() || !e.contains("seq") || !e["seq"].is_number_integer() || !e.contains("time_ms") ||
            !e["time_ms"].is_number_integer() || !e.contains("route") || !e["route"].is_string() || !e.contains("name") ||
            !e["name"].is_string())
            continue;
        sdk::EventRow row;
        row.seq = e["seq"].get<std::int64_t>();
        row.timeMs = e["time_ms"].get<std::int64_t>();
        row.route = e["route"].get<std::string>();
        row.name = e["name"].get<std::string>();
        if (e.contains("value") && e["value"].is_number()) row.value = e["value"].get<double>();
        row.parameters = e.contains("parameters") && e["parameters"].is_object() ? e["parameters"].dump() : "{}";
        // Numbers only grow: a row out of order or a "next" behind a row would give a number twice.
        if (!rows.empty() && row.seq <= rows.back().seq) continue;
        rows.push_back(std::move(row));
    }
    // Stored rows 5, 7, 6, 9 with a "next" of 8 come out as 5, 7, 9 and a next of 10.
    if (!rows.empty()) next = std::max(next, rows.back().seq + 1);
    next = std::max<std::int64_t>(next, 1);
    return true;
}

void WebStorageEventStore::Write() {
    if (!persistent_) return;
    const std::string text = Encode(next_, rows_);
    const std::string why = web::WriteStorage(key_, text);
    if (!why.empty()) FallBackToMemory(why);
}

// Any seq the caller set is replaced. The result is true even when the storage refuses, because
// the rows are already queued in memory.
bool WebStorageEventStore::Append(const std::vector<sdk::EventRow>& rows, std::string&) {
    for (const sdk::EventRow& row : rows) {
        rows_.push_back(row);
        rows_.back().seq = next_++;
    }
    Write();
    return true;
}

std::vector<sdk::EventRow> WebStorageEventStore::Oldest(int limit) {
    // The limit is raised to 0 before the cast; -1 would otherwise become a huge size and return
    // everything.
    const auto n = std::min<std::size_t>(rows_.size(), static_cast<std::size_t>(std::max(limit, 0)));
    return {rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n)};
}

void WebStorageEventStore::DeleteUpTo(std::int64_t seq) {
    // Ascending order makes the acknowledged rows a prefix: with 5, 7, 9 and seq 7, only 9
    // remains. When nothing matches, the rewrite is skipped.
    const auto end = std::find_if(rows_.begin(), rows_.end(), [seq](const sdk::EventRow& r) { return r.seq > seq; });
    if (end == rows_.begin()) return;
    rows_.erase(rows_.begin(), end);
    Write();
}

} // namespace engine
