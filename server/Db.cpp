/*
 * Runs SQL on SQLite or PostgreSQL through one Connection interface and keeps a pool of open
 * connections. Database::Open picks the backend from the target and stores a factory; Acquire
 * hands out an idle connection or makes a new one, and the lease's destructor gives it back. Each
 * connection caches its prepared statements by SQL text for as long as it lives, so values belong
 * in the parameters: building them into the text would add a cache entry for each value. Failures
 * arrive as DbError.
 */
#include "server/Db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <map>

namespace grainfall::server {

namespace {

// Opened without SQLite's own mutex, so a connection must be used by one thread at a time. Holding
// it through a lease gives that.
class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually returns a handle even when opening fails. The message lives in it, so
            // it is copied before the handle is closed.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbError("cannot open " + path + ": " + message);
        }
        // Waits up to five seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(db_, 5000);
        // WAL lets readers run beside the one writer; FULL syncs every commit, so an answered
        // write survives the process (and the machine) going down.
        ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    }
    ~SqliteConnection() override {
        // Statements go first, since sqlite3_close refuses to close a connection that still has
        // any.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    Rows Exec(const std::string& sql, const std::vector<Param>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        // The statement comes from the cache, and SQLite refuses to bind to one that is still in
        // progress. Clearing the bindings keeps values of an earlier call from showing up in this
        // one.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                sqlite3_bind_int64(stmt, index, *n);
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement keeps no
                // pointer into params after the call.
                sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, index);
            }
        }
        Rows rows;
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                std::string message = sqlite3_errmsg(db_);
                // The low byte holds the primary code, so extended codes match too: a unique
                // violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
                bool constraint = (rc & 0xff) == SQLITE_CONSTRAINT;
                sqlite3_reset(stmt);
                throw DbError("sqlite: " + message, constraint);
            }
            Row row;
            int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    // The text must be fetched before its size, because fetching converts the
                    // value: the integer 42 becomes "42", and the size is then 2.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void ExecScript(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw DbError("sqlite: " + message);
        }
    }

    // There is no server link to lose, so a lease always puts an SQLite connection back in the
    // pool.
    bool Healthy() override { return true; }

private:
    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        // $1 reads as a named parameter in SQLite; ?1 is the numbered one.
        std::string mapped = sql;
        // Replaces each dollar sign, also inside quoted text, so SQL passed here may use it for
        // placeholders only.
        for (char& c : mapped) {
            if (c == '$') c = '?';
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, mapped.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            throw DbError(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
        // Stored under the text as given, not the mapped one, since that is what the lookup above
        // uses. A statement that failed to prepare is not cached.
        statements_.emplace(sql, stmt);
        return stmt;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

class PgConnection : public Connection {
public:
    explicit PgConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            // libpq's message names the host and the reason, never the password.
            std::string message = PQerrorMessage(conn_);
            // The destructor does not run when a constructor throws, so the handle is released
            // here, after its message has been copied.
            PQfinish(conn_);
            conn_ = nullptr;
            throw DbError("postgresql: " + message);
        }
        // Drops server notices, which libpq would otherwise print to stderr.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Rows Exec(const std::string& sql, const std::vector<Param>& params) override {
        std::string name;
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            // Entries are never removed, so the map's size gives an unused name: s0, s1 and so on.
            // The name is recorded only after Check passes, so a failed prepare can be tried
            // again.
            name = "s" + std::to_string(statements_.size());
            PGresult* prepared = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
            Check(prepared);
            PQclear(prepared);
            statements_.emplace(sql, name);
        } else {
            name = it->second;
        }
        // Holds the decimal text of the integers. It has its full size from the start, so the
        // pointers kept in values stay valid until the call. An entry left as a null pointer is
        // sent as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                values[i] = s->c_str();
            }
        }
        PGresult* result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                          nullptr, nullptr, 0);
        Check(result);
        Rows rows;
        int n = PQntuples(result), m = PQnfields(result);
        rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            Row row;
            for (int c = 0; c < m; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.emplace_back();
                } else {
                    row.emplace_back(std::string(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    void ExecScript(const std::string& sql) override {
        PGresult* result = PQexec(conn_, sql.c_str());
        Check(result);
        PQclear(result);
    }

    // Reports the state libpq last saw. It does not contact the server, so a lost link shows only
    // after a statement has failed on it.
    bool Healthy() override { return PQstatus(conn_) == CONNECTION_OK; }

private:
    // Takes ownership of a failed result: it clears it and throws. After a normal return the
    // caller still has to clear it. A null result counts as a fatal error, and its message then
    // comes from the connection.
    void Check(PGresult* result) {
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        // SQLSTATE class 23 covers integrity violations, for example 23505 for a duplicate key.
        bool constraint = state && std::string(state).rfind("23", 0) == 0;
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        PQclear(result);
        throw DbError("postgresql: " + message, constraint);
    }

    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> statements_;
};

} // namespace

std::unique_ptr<Database> Database::Open(const std::string& target) {
    std::unique_ptr<Database> db;
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) {
        // The factory outlives this call, so it captures the target by value. The constructor is
        // private, which rules out make_unique here.
        db.reset(new Database(Backend::Postgres, [target] { return std::make_unique<PgConnection>(target); }));
    } else {
        db.reset(new Database(Backend::Sqlite, [target] { return std::make_unique<SqliteConnection>(target); }));
    }
    db->idle_.push_back(db->factory_()); // fails now, at start, when the database is unreachable
    return db;
}

// Takes the connection returned last. The pool sets no upper limit: it grows to the largest number
// of leases held at the same time.
Database::Lease Database::Acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    // Connecting can be slow, so it happens after the lock is released and other threads can go on
    // using the pool.
    return Lease(*this, factory_());
}

Database::Lease::~Lease() {
    // A lease that was moved from holds no connection and returns nothing. An unhealthy connection
    // is closed when the member is destroyed.
    if (!c_ || !c_->Healthy()) return;
    std::lock_guard lock(db_.mutex_);
    db_.idle_.push_back(std::move(c_));
}

} // namespace grainfall::server
