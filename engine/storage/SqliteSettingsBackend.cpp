#include "engine/storage/SqliteSettingsBackend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/log/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Another connection holding the write lock (a second copy of the game, a tool) is waited for
// patiently at start-up, but only briefly at the end of a frame: a blocked commit keeps its changes
// and tries again next frame, which is better than a frozen frame.
constexpr int kOpenBusyTimeoutMs = 1000;
constexpr int kCommitBusyTimeoutMs = 50;

// An I/O error with less room than this left on the disk is taken for a full disk.
constexpr unsigned long long kNearlyFullBytes = 256 * 1024;

// The type has its own column: the value's own storage class cannot tell a NaN float (stored as
// NULL) from anything else.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type INTEGER NOT NULL, "
    "value)";

// WAL with synchronous=FULL. A commit appends its pages to the WAL and fsyncs it once; the main
// file is only rewritten by checkpoints, from frames that are already durable. A process killed
// anywhere (mid-append, mid-checkpoint) leaves a WAL whose checksummed tail the next open discards,
// so the store always holds exactly the batches committed before. NORMAL would survive a kill as
// well, but a phone losing power could then drop the last commits; a rollback journal costs two or
// more fsyncs per commit. FULL makes every commit durable for the price of that single fsync.
constexpr const char* kJournalMode = "PRAGMA journal_mode = WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous = FULL";

// After a checkpoint the WAL is rewritten from its start but keeps its size, so commits overwrite
// blocks the file already has, which syncs faster than growing it. The limit only trims a WAL that
// a long reader let grow.
constexpr const char* kJournalLimit = "PRAGMA journal_size_limit = 8388608";

// A commit that appends past the WAL's end also has to make the new file size durable, which on
// ext4 costs a journal commit on top of the data flush. The log is folded back into the main file
// every 64 frames (a commit of the progress record is one frame), so it stays about 520 KB and, once
// it wrapped the first time, every commit overwrites blocks it already has. The checkpoint and the
// log's restart cost three syncs per 64 commits.
constexpr const char* kAutoCheckpoint = "PRAGMA wal_autocheckpoint = 64";

// The settings table is one leaf page with the 4 KB progress record inside it: with 4 KB pages the
// record spilled onto an overflow page, so each commit wrote two pages to the log. Only a new file
// takes it (a WAL database keeps the page size it was made with).
constexpr const char* kPageSize = "PRAGMA page_size = 8192";

bool IsCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite reports a full disk as "database or disk is full" only when a write of the database
// itself fails; running out while it grows its shared-memory or log file shows as "disk I/O error".
// Either way the player is told plainly, with the folder that needs room.
std::string DiskFullText(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (!db || (primary != SQLITE_FULL && primary != SQLITE_IOERR)) return {};
    const char* file = sqlite3_db_filename(db, "main");
    const std::string dir = file && *file ? fs::path(file).parent_path().string() : std::string();
    struct statvfs disk{};
    const bool measured = !dir.empty() && ::statvfs(dir.c_str(), &disk) == 0;
    const unsigned long long freeBytes = measured ? static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize : 0;
    const int sysErrno = sqlite3_system_errno(db);
    const bool full = primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT ||
                      (measured && freeBytes < kNearlyFullBytes);
    if (!full) return {};
    std::string text = "the disk is full";
    if (!dir.empty())
        text += measured ? " (" + std::to_string(freeBytes / 1024) + " KB free in '" + dir + "')" : " ('" + dir + "')";
    return text;
}

std::string ErrorText(sqlite3* db, int rc) {
    if (std::string full = DiskFullText(db, rc); !full.empty()) return full;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (text.empty()) text = sqlite3_errstr(rc);
    return text;
}

// quick_check reports "*** in database main ***" and then one problem per line.
std::string OneLine(std::string text) {
    constexpr std::string_view banner = "*** in database main ***\n";
    if (text.starts_with(banner)) text.erase(0, banner.size());
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Runs a statement to its end; *firstValue gets the first column of the first row.
int Query(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && firstValue) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            *firstValue = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int ReadAll(sqlite3* db, SettingsMap& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    out.clear();
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        const int type = sqlite3_column_int(stmt, 1);
        switch (static_cast<SettingType>(type)) {
        case SettingType::Int:
            out.insert_or_assign(std::move(key), static_cast<int>(sqlite3_column_int64(stmt, 2)));
            break;
        case SettingType::Float:
            // SQLite stores a NaN as NULL.
            out.insert_or_assign(std::move(key), sqlite3_column_type(stmt, 2) == SQLITE_NULL
                                                      ? std::numeric_limits<float>::quiet_NaN()
                                                      : static_cast<float>(sqlite3_column_double(stmt, 2)));
            break;
        case SettingType::String: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            out.insert_or_assign(std::move(key),
                                 std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 2))));
            break;
        }
        default:
            Log::Warning("Settings: skipping key '" + key + "' of unknown type " + std::to_string(type));
            break;
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool PrepareDirectory(const std::string& dir, std::string* error) {
    if (dir.empty()) {
        *error = "Settings: no data directory was given";
        return false;
    }
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        *error = "Settings: the data directory '" + dir + "' is not a directory";
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "Settings: cannot create the data directory '" + dir + "': " + ec.message();
        return false;
    }
    // SQLite opens a read-only directory without complaint and fails at the first write; try one
    // ourselves so the player hears about it at start-up.
    std::string probe = (fs::path(dir) / ".settings-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        *error = "Settings: the data directory '" + dir + "' is not writable: " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Renames the file and its companions to one new name, so the set still opens together.
bool MoveAside(const std::string& path, std::string* aside, std::string* error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".corrupt-" + stamp;
    *aside = base;
    std::error_code ec;
    for (int n = 2; fs::exists(*aside, ec) || fs::exists(*aside + "-wal", ec); ++n) *aside = base + "-" + std::to_string(n);

    if (::rename(path.c_str(), aside->c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string from = path + suffix;
        if (!fs::exists(from, ec)) continue;
        // A journal left beside the fresh file would be replayed into it.
        if (::rename(from.c_str(), (*aside + suffix).c_str()) != 0) {
            *error = "'" + from + "': " + std::strerror(errno);
            return false;
        }
    }
    SyncDirectory(fs::path(path).parent_path().string());
    return true;
}

} // namespace

std::unique_ptr<SqliteSettingsBackend> SqliteSettingsBackend::Open(const std::string& dataDirectory,
                                                                   std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (!PrepareDirectory(dataDirectory, error)) return nullptr;

    const std::string path = (fs::path(dataDirectory) / kFileName).string();
    std::unique_ptr<SqliteSettingsBackend> backend(new SqliteSettingsBackend(path));
    std::string reason;
    OpenResult result = backend->TryOpen(&reason);
    if (result == OpenResult::Corrupt) {
        backend->Close();
        std::string aside, moveError;
        if (!MoveAside(path, &aside, &moveError)) {
            *error = "Settings: '" + path + "' is corrupt (" + reason + ") and could not be moved aside: " + moveError;
            return nullptr;
        }
        Log::Error("Settings: '" + path + "' is corrupt or not a settings database (" + reason + "); moved it to '" +
                   aside + "' and started a fresh store");
        result = backend->TryOpen(&reason);
    }
    if (result != OpenResult::Ok) {
        *error = "Settings: cannot open '" + path + "': " + reason;
        return nullptr;
    }
    return backend;
}

SqliteSettingsBackend::~SqliteSettingsBackend() { Close(); }

void SqliteSettingsBackend::Close() {
    for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &update_, &insert_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    loaded_.clear();
}

SqliteSettingsBackend::OpenResult SqliteSettingsBackend::TryOpen(std::string* error) {
    Close();
    std::error_code ec;
    const bool existed = fs::exists(path_, ec);
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    auto reject = [&](std::string reason, OpenResult result) {
        *error = std::move(reason);
        // A bad file is kept as found: no checkpoint folds its log into it on the way out.
        if (result == OpenResult::Corrupt && db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Close();
        return result;
    };
    auto fail = [&](int code) {
        return reject(ErrorText(db_, code), IsCorruption(code) ? OpenResult::Corrupt : OpenResult::Failed);
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);

    // The first read: a file that is not a database fails here, a damaged one fails the check.
    std::string check;
    if ((rc = Query(db_, "PRAGMA quick_check(1)", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") return reject("integrity check: " + OneLine(check), OpenResult::Corrupt);
    if (sqlite3_db_readonly(db_, "main") == 1) return reject("the file can only be read", OpenResult::Failed);

    // Someone else's database is recognised before anything is written to it.
    std::string tables, ours;
    if ((rc = Query(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", &tables)) != SQLITE_OK ||
        (rc = Query(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", &ours)) !=
            SQLITE_OK)
        return fail(rc);
    if (tables != "0" && ours == "0") return reject("it has no settings table", OpenResult::Corrupt);
    if (ours != "0" && (rc = ReadAll(db_, loaded_)) != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_ERROR) return reject("unexpected layout: " + ErrorText(db_, rc), OpenResult::Corrupt);
        return fail(rc);
    }

    if (ours == "0" && tables == "0" && (rc = Query(db_, kPageSize)) != SQLITE_OK) return fail(rc);
    std::string mode;
    if ((rc = Query(db_, kJournalMode, &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal")
        return reject("cannot use write-ahead logging (journal mode is '" + mode + "')", OpenResult::Failed);
    if ((rc = Query(db_, kSynchronous)) != SQLITE_OK) return fail(rc);
    if ((rc = Query(db_, kJournalLimit)) != SQLITE_OK) return fail(rc);
    if ((rc = Query(db_, kAutoCheckpoint)) != SQLITE_OK) return fail(rc);
    if ((rc = Query(db_, kSchema)) != SQLITE_OK) return fail(rc);

    struct {
        sqlite3_stmt** statement;
        const char* sql;
    } const statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        // An update where the key is there, else an insert: an upsert also rewrites the key's
        // index page, a second page written to the log at every commit.
        {&update_, "UPDATE settings SET type = ?2, value = ?3 WHERE key = ?1"},
        {&insert_, "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)"},
        {&delete_, "DELETE FROM settings WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM settings"},
    };
    for (const auto& s : statements)
        if ((rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.statement, nullptr)) != SQLITE_OK)
            return (rc & 0xff) == SQLITE_ERROR ? reject("unexpected layout: " + ErrorText(db_, rc), OpenResult::Corrupt)
                                               : fail(rc);

    // Make the new file's name itself survive a power cut.
    if (!existed) SyncDirectory(fs::path(path_).parent_path().string());
    sqlite3_busy_timeout(db_, kCommitBusyTimeoutMs);
    return OpenResult::Ok;
}

bool SqliteSettingsBackend::LoadAll(SettingsMap& out, std::string* error) {
    if (!db_) {
        if (error) *error = "the store is not open";
        return false;
    }
    if (!loaded_.empty()) {
        out = std::move(loaded_);
        loaded_.clear();
        return true;
    }
    const int rc = ReadAll(db_, out);
    if (rc != SQLITE_OK && error) *error = ErrorText(db_, rc);
    return rc == SQLITE_OK;
}

bool SqliteSettingsBackend::Step(sqlite3_stmt* statement, std::string* error) {
    const int rc = sqlite3_step(statement);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok && error) *error = ErrorText(db_, rc);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

bool SqliteSettingsBackend::Apply(const SettingsBatch& batch, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (!db_) {
        *error = "the store is not open";
        return false;
    }
    if (!Step(begin_, error)) return false;
    bool ok = !batch.clearAll || Step(deleteAll_, error);
    for (auto it = batch.changes.begin(); ok && it != batch.changes.end(); ++it) {
        const std::string& key = it->first;
        const std::optional<SettingValue>& value = it->second;
        auto bind = [&](sqlite3_stmt* stmt) {
            sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            if (!value) return stmt;
            sqlite3_bind_int(stmt, 2, static_cast<int>(TypeOf(*value)));
            if (const int* i = std::get_if<int>(&*value))
                sqlite3_bind_int(stmt, 3, *i);
            else if (const float* f = std::get_if<float>(&*value); f && std::isnan(*f))
                sqlite3_bind_null(stmt, 3);
            else if (f)
                sqlite3_bind_double(stmt, 3, *f);
            else {
                const std::string& s = std::get<std::string>(*value);
                sqlite3_bind_text64(stmt, 3, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
            }
            return stmt;
        };
        if (!value) {
            ok = Step(bind(delete_), error);
            continue;
        }
        ok = Step(bind(update_), error);
        if (ok && sqlite3_changes(db_) == 0) ok = Step(bind(insert_), error);
    }
    if (ok) ok = Step(commit_, error);
    // Some errors (a full disk among them) already rolled the transaction back.
    if (!ok && !sqlite3_get_autocommit(db_)) Step(rollback_, nullptr);
    return ok;
}

} // namespace engine
