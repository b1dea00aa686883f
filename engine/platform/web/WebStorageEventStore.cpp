#include "engine/platform/web/WebStorageEventStore.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/time/Clock.h"

// Storage access can throw in the browser (SecurityError when storage is off, QuotaExceededError
// when full); each call reports that as text instead.
// status: 0 found, 1 no such key, 2 failed (the returned text is then the reason).
EM_JS(char*, grainfall_events_read, (const char* key, int* status), {
    var text = null;
    var code = 0;
    try {
        text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) code = 1;
    } catch (e) {
        code = 2;
        text = String((e && e.name) || e) + ((e && e.message) ? ": " + e.message : "");
    }
    HEAP32[status >> 2] = code;
    if (text === null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// Null when written, else the reason.
EM_JS(char*, grainfall_events_write, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 0;
    } catch (e) {
        var why = String((e && e.name) || e) + ((e && e.message) ? ": " + e.message : "");
        var size = lengthBytesUTF8(why) + 1;
        var out = _malloc(size);
        stringToUTF8(why, out, size);
        return out;
    }
});

namespace engine {

namespace {
using nlohmann::json;

std::string TakeText(char* text) {
    std::string s = text ? text : "";
    std::free(text);
    return s;
}
} // namespace

WebStorageEventStore::WebStorageEventStore(std::string storageKey) : key_(std::move(storageKey)) {
    Load();
    // Each visit numbers its events past every earlier visit's, even one whose last events never
    // reached the storage (the service drops a number it already has).
    next_ = std::max(next_, Clock::UtcNowMilliseconds() * 1000);
}

void WebStorageEventStore::Load() {
    int status = 0;
    std::string text = TakeText(grainfall_events_read(key_.c_str(), &status));
    if (status == 2) {
        FallBackToMemory(text);
        return;
    }
    if (status == 1) return;
    std::string error;
    if (!Decode(text, next_, rows_, error)) {
        // Kept aside for a look later; the next write starts a fresh copy under the key.
        Log::Warning("Analytics: the events in browser storage '" + key_ + "' could not be read (" + error +
                     "); moved aside to '" + key_ + ".corrupt' and started afresh");
        TakeText(grainfall_events_write((key_ + ".corrupt").c_str(), text.c_str()));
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
        json params = json::parse(row.parameters, nullptr, false);
        e["parameters"] = params.is_object() ? params : json::object();
        events.push_back(std::move(e));
    }
    return json{{"next", next}, {"events", std::move(events)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool WebStorageEventStore::Decode(const std::string& text, std::int64_t& next, std::vector<sdk::EventRow>& rows,
                                  std::string& error) {
    rows.clear();
    const json doc = json::parse(text, nullptr, false);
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
    if (!rows.empty()) next = std::max(next, rows.back().seq + 1);
    next = std::max<std::int64_t>(next, 1);
    return true;
}

void WebStorageEventStore::Write() {
    if (!persistent_) return;
    const std::string text = Encode(next_, rows_);
    const std::string why = TakeText(grainfall_events_write(key_.c_str(), text.c_str()));
    if (!why.empty()) FallBackToMemory(why);
}

bool WebStorageEventStore::Append(const std::vector<sdk::EventRow>& rows, std::string&) {
    for (const sdk::EventRow& row : rows) {
        rows_.push_back(row);
        rows_.back().seq = next_++;
    }
    Write();
    return true;
}

std::vector<sdk::EventRow> WebStorageEventStore::Oldest(int limit) {
    const auto n = std::min<std::size_t>(rows_.size(), static_cast<std::size_t>(std::max(limit, 0)));
    return {rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n)};
}

void WebStorageEventStore::DeleteUpTo(std::int64_t seq) {
    const auto end = std::find_if(rows_.begin(), rows_.end(), [seq](const sdk::EventRow& r) { return r.seq > seq; });
    if (end == rows_.begin()) return;
    rows_.erase(rows_.begin(), end);
    Write();
}

} // namespace engine
