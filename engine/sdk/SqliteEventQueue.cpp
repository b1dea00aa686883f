/*
 * Keeps analytics events in an SQLite file, so that they outlast the run that recorded them.
 * Append writes a batch in one transaction, Oldest reads from the front, and DeleteUpTo removes
 * rows by the sequence number Oldest returned. SqliteEventQueue hands such a store to its
 * EventQueue base. When no database could be opened, db_ is null and the store's methods do
 * nothing or report failure.
 */
#include "engine/sdk/SqliteEventQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/log/Log.h"
#include "engine/time/Clock.h"

namespace engine::sdk {

namespace fs = std::filesystem;

namespace {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A NULL column becomes an empty string. The text is copied because SQLite's pointer does not last
// beyond the next step or finalize.
std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

SqliteEventStore::SqliteEventStore(const std::string& directory) : path_((fs::path(directory) / "events.db").string()) {
    if (!Open()) {
        // Not a database we can read: keep it for inspection and start a fresh one.
        if (db_) sqlite3_close(db_);
        // SQLite may hand out a handle even when opening fails, so it is closed first and the file
        // is released before the rename.
        db_ = nullptr;
        const std::string aside = path_ + ".corrupt-" + std::to_string(Clock::UtcNowMilliseconds());
        std::error_code ec;
        // A failed rename does not throw; the second Open then meets the same file and decides.
        fs::rename(path_, aside, ec);
        Log::Warning("Analytics: " + path_ + " could not be read; moved aside to " + aside + " and started afresh");
        if (!Open()) {
            if (db_) sqlite3_close(db_);
            db_ = nullptr;
            Log::Error("Analytics: cannot open " + path_ + "; events are dropped");
        }
    }
}

SqliteEventStore::~SqliteEventStore() {
    if (db_) sqlite3_close(db_);
}

// On failure db_ may still be set, and the caller closes it. AUTOINCREMENT keeps numbers of
// deleted rows from being used again, so seq always grows.
bool SqliteEventStore::Open() {
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    // Opening hardly touches the file, so damage shows only in the statements below; the final
    // count is there to read the table.
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return false;
    // Waits up to 200 ms for another connection's lock before giving up.
    sqlite3_busy_timeout(db_, 200);
    // WAL with normal sync: a frame's append costs no fsync of its own, and a crash keeps the file whole.
    return Exec(db_, "PRAGMA journal_mode=WAL") && Exec(db_, "PRAGMA synchronous=NORMAL") &&
           Exec(db_, "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL, "
                     "route TEXT NOT NULL, name TEXT NOT NULL, value REAL, parameters TEXT NOT NULL)") &&
           Exec(db_, "SELECT COUNT(*) FROM events");
}

void SqliteEventStore::LimitSize(std::int64_t bytes) {
    if (!db_) return;
    sqlite3_stmt* s = nullptr;
    std::int64_t pageSize = 4096;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        pageSize = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    // With pages of 4096 bytes, a limit of 1048576 gives 256 pages; the minimum is one. SQLite
    // does not shrink a file that is already larger. Once full, inserts fail and Append rolls
    // back. The limit belongs to this connection, so it must be set again after each start.
    const std::string sql = "PRAGMA max_page_count=" + std::to_string(std::max<std::int64_t>(1, bytes / pageSize));
    Exec(db_, sql.c_str());
}

// Either the whole batch is stored or none of it, with the reason in error. An empty batch
// succeeds.
bool SqliteEventStore::Append(const std::vector<EventRow>& rows, std::string& error) {
    if (!db_) {
        error = "no database";
        return false;
    }
    // IMMEDIATE takes the write lock at once, so a busy database shows before any row is inserted.
    bool ok = Exec(db_, "BEGIN IMMEDIATE");
    sqlite3_stmt* insert = nullptr;
    if (ok)
        ok = sqlite3_prepare_v2(db_, "INSERT INTO events (time_ms, route, name, value, parameters) VALUES (?1, ?2, ?3, ?4, ?5)",
                                -1, &insert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const EventRow& e = rows[i];
        sqlite3_bind_int64(insert, 1, e.timeMs);
        // SQLITE_STATIC makes SQLite use the string without copying it; rows outlives the step, so
        // that holds.
        sqlite3_bind_text(insert, 2, e.route.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, e.name.c_str(), -1, SQLITE_STATIC);
        // No value is stored as NULL, which keeps it apart from a value of 0.
        if (e.value) sqlite3_bind_double(insert, 4, *e.value);
        else sqlite3_bind_null(insert, 4);
        sqlite3_bind_text(insert, 5, e.parameters.c_str(), -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // A statement must be reset before the next row can be bound to it.
        sqlite3_reset(insert);
    }
    if (insert) sqlite3_finalize(insert);
    ok = ok && Exec(db_, "COMMIT");
    if (!ok) {
        // Read before the rollback, which would replace the message.
        error = sqlite3_errmsg(db_);
        Exec(db_, "ROLLBACK");
    }
    return ok;
}

// An empty list means either no events or a failed query. Rows come in order of seq, so the last
// one's seq covers the batch for DeleteUpTo.
std::vector<EventRow> SqliteEventStore::Oldest(int limit) {
    std::vector<EventRow> rows;
    sqlite3_stmt* s = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, "SELECT seq, time_ms, route, name, value, parameters FROM events ORDER BY seq LIMIT ?1",
                                   -1, &s, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_bind_int(s, 1, limit);
    while (sqlite3_step(s) == SQLITE_ROW) {
        EventRow row;
        row.seq = sqlite3_column_int64(s, 0);
        row.timeMs = sqlite3_column_int64(s, 1);
        row.route = Text(s, 2);
        row.name = Text(s, 3);
        if (sqlite3_column_type(s, 4) != SQLITE_NULL) row.value = sqlite3_column_double(s, 4);
        row.parameters = Text(s, 5);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return rows;
}

// After reading rows 5 to 7, DeleteUpTo(7) leaves a row 8 appended in the meantime.
void SqliteEventStore::DeleteUpTo(std::int64_t seq) {
    sqlite3_stmt* del = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, "DELETE FROM events WHERE seq <= ?1", -1, &del, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(del, 1, seq);
        sqlite3_step(del);
    }
    // Also reached with a null statement, which finalize accepts.
    sqlite3_finalize(del);
}

// Gives 0 for a failed query as well as for an empty table.
int SqliteEventStore::Count() {
    if (!db_) return 0;
    sqlite3_stmt* s = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM events", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
}

namespace {
std::unique_ptr<SqliteEventStore> MakeStore(const std::string& directory) {
    return std::make_unique<SqliteEventStore>(directory);
}
} // namespace

// The base is built first, so the store has opened its file before path_ is set. The path is
// worked out the same way as in the store, and the two must stay alike.
SqliteEventQueue::SqliteEventQueue(const std::string& directory, std::function<std::string()> installId)
    : EventQueue(MakeStore(directory), std::move(installId)), path_((fs::path(directory) / "events.db").string()) {}

void SqliteEventQueue::LimitFileSize(std::int64_t bytes) {
    Settle();
    // The cast holds because the constructor gave the base a store from MakeStore.
    static_cast<SqliteEventStore&>(store()).LimitSize(bytes);
}

} // namespace engine::sdk
