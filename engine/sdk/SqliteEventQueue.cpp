#include "engine/sdk/SqliteEventQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/sdk/Http.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace engine::sdk {

namespace fs = std::filesystem;

namespace {

std::string ParametersJson(const AnalyticsEvent& event) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const AnalyticsParameter& p : event.parameters) std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
    return params.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

} // namespace

SqliteEventQueue::SqliteEventQueue(const std::string& directory, std::function<std::string()> installId)
    : path_((fs::path(directory) / "events.db").string()), installId_(std::move(installId)) {
    if (!Open()) {
        // Not a database we can read: keep it for inspection and start a fresh one.
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        const std::string aside = path_ + ".corrupt-" + std::to_string(Clock::UtcNowMilliseconds());
        std::error_code ec;
        fs::rename(path_, aside, ec);
        Log::Warning("Analytics: " + path_ + " could not be read; moved aside to " + aside + " and started afresh");
        if (!Open()) {
            if (db_) sqlite3_close(db_);
            db_ = nullptr;
            Log::Error("Analytics: cannot open " + path_ + "; events are dropped");
        }
    }
    Application::AddSystem(this);
}

SqliteEventQueue::~SqliteEventQueue() {
    *alive_ = false;
    Application::RemoveSystem(this);
    Flush();
    if (db_) sqlite3_close(db_);
}

bool SqliteEventQueue::Open() {
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_, 200);
    // WAL with normal sync: a frame's append costs no fsync of its own, and a crash keeps the file whole.
    return Exec(db_, "PRAGMA journal_mode=WAL") && Exec(db_, "PRAGMA synchronous=NORMAL") &&
           Exec(db_, "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL, "
                     "route TEXT NOT NULL, name TEXT NOT NULL, value REAL, parameters TEXT NOT NULL)") &&
           Exec(db_, "SELECT COUNT(*) FROM events");
}

void SqliteEventQueue::LogEvent(const AnalyticsEvent& event) {
    pending_.emplace_back(Clock::UtcNowMilliseconds(), event);
}

void SqliteEventQueue::Flush() {
    if (pending_.empty()) return;
    bool ok = db_ && Exec(db_, "BEGIN IMMEDIATE");
    sqlite3_stmt* insert = nullptr;
    if (ok)
        ok = sqlite3_prepare_v2(db_, "INSERT INTO events (time_ms, route, name, value, parameters) VALUES (?1, ?2, ?3, ?4, ?5)",
                                -1, &insert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < pending_.size(); ++i) {
        const auto& [timeMs, e] = pending_[i];
        const std::string params = ParametersJson(e);
        sqlite3_bind_int64(insert, 1, timeMs);
        sqlite3_bind_text(insert, 2, e.channel.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, e.name.c_str(), -1, SQLITE_TRANSIENT);
        if (e.value) sqlite3_bind_double(insert, 4, *e.value);
        else sqlite3_bind_null(insert, 4);
        sqlite3_bind_text(insert, 5, params.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    if (insert) sqlite3_finalize(insert);
    ok = ok && Exec(db_, "COMMIT");
    if (!ok) {
        if (db_) Exec(db_, "ROLLBACK");
        // Once per run: a full disk would otherwise flood the log with a line per frame.
        if (!reportedWriteFailure_)
            Log::Error("Analytics: cannot write to " + path_ + (db_ ? std::string(" (") + sqlite3_errmsg(db_) + ")" : "") +
                       "; events are dropped");
        reportedWriteFailure_ = true;
    }
    pending_.clear();
}

int SqliteEventQueue::Stored() const {
    if (!db_) return 0;
    sqlite3_stmt* s = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM events", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
}

void SqliteEventQueue::OnUpdate() {
    Flush();
    if (uploads && !inFlight_ && Time::unscaledTimeSinceStart() >= nextTry_) StartUpload();
}

double SqliteEventQueue::SecondsUntilNeeded() const {
    if (!pending_.empty()) return 0;
    return 1e9;
}

void SqliteEventQueue::StartUpload() {
    if (!db_) return;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT seq, time_ms, route, name, value, parameters FROM events ORDER BY seq LIMIT ?1", -1,
                           &s, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_int(s, 1, kBatchEvents);
    nlohmann::json events = nlohmann::json::array();
    std::size_t bytes = 0;
    std::int64_t last = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        nlohmann::json e = {{"seq", sqlite3_column_int64(s, 0)},
                            {"time_ms", sqlite3_column_int64(s, 1)},
                            {"route", reinterpret_cast<const char*>(sqlite3_column_text(s, 2))},
                            {"name", reinterpret_cast<const char*>(sqlite3_column_text(s, 3))}};
        if (sqlite3_column_type(s, 4) != SQLITE_NULL) e["value"] = sqlite3_column_double(s, 4);
        e["parameters"] = nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)), nullptr, false);
        if (!e["parameters"].is_object()) e["parameters"] = nlohmann::json::object();
        const std::size_t size = e.dump().size() + 1;
        if (!events.empty() && bytes + size > kBatchBytes) break;
        bytes += size;
        last = sqlite3_column_int64(s, 0);
        events.push_back(std::move(e));
    }
    sqlite3_finalize(s);
    if (events.empty()) {
        nextTry_ = Time::unscaledTimeSinceStart() + 1; // look again in a second
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(ServerUrl(), "/events");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"install", installId_ ? installId_() : std::string("unknown")}, {"events", events}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.timeoutSeconds = 10;
    inFlight_ = true;
    const std::size_t count = events.size();
    std::weak_ptr<bool> alive = alive_;
    Http::Get().Send(std::move(request), [this, alive, last, count](const HttpResponse& r) {
        const auto live = alive.lock();
        if (!live || !*live) return;
        inFlight_ = false;
        nlohmann::json body = r.Ok() ? nlohmann::json::parse(r.body, nullptr, false) : nlohmann::json();
        const bool acknowledged = body.is_object() && body.contains("accepted") && body["accepted"].is_number_integer() &&
                                  body["accepted"].get<std::size_t>() == count;
        if (!acknowledged) {
            if (backoff_ == 0) Log::Warning("Analytics: upload failed (" + (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error) +
                                            "); the events are kept and sent later");
            backoff_ = std::min(kMaxBackoffSeconds, backoff_ == 0 ? 2.0 : backoff_ * 2);
            nextTry_ = Time::unscaledTimeSinceStart() + backoff_;
            return;
        }
        backoff_ = 0;
        nextTry_ = 0;
        sqlite3_stmt* del = nullptr;
        if (db_ && sqlite3_prepare_v2(db_, "DELETE FROM events WHERE seq <= ?1", -1, &del, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(del, 1, last);
            sqlite3_step(del);
        }
        sqlite3_finalize(del);
    });
}

} // namespace engine::sdk
