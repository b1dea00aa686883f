/*
 * Persists accounts, sign-in uids, token hashes and player scores through SQL that runs on both
 * SQLite and PostgreSQL. Migrate has to run before the other methods, since it creates the tables
 * they query and records each applied version in schema_migrations. Most calls acquire a
 * connection, run one statement and turn its text cells into structs by column position; work that
 * must succeed or fail as a whole goes through Database::Transaction. Uniqueness and score ranges
 * are left to table constraints, so a duplicate name or a race between two sign-ins surfaces as a
 * DbError with its constraint flag set.
 */
#include "server/Store.h"

#include <ctime>

#include "server/Crypto.h"

namespace grainfall::server {

namespace {

// Each entry is one schema version; a released entry is never edited, only followed by more.
const char* const kMigrations[] = {
    R"(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  login TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT,
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE tokens (
  hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  parent TEXT,
  expires_at BIGINT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX tokens_parent ON tokens (parent);
CREATE INDEX tokens_expires ON tokens (expires_at);
CREATE TABLE auth_users (
  uid TEXT PRIMARY KEY,
  account_id TEXT NOT NULL UNIQUE REFERENCES accounts (id)
);
CREATE TABLE players (
  uid TEXT PRIMARY KEY,
  fb_id TEXT,
  score_default BIGINT CHECK (score_default BETWEEN 0 AND 2000000000),
  score_timed BIGINT CHECK (score_timed BETWEEN 0 AND 2000000000)
);
CREATE INDEX players_fb_id ON players (fb_id, uid);
CREATE INDEX players_score_default ON players (score_default, uid);
CREATE INDEX players_score_timed ON players (score_timed, uid);
)",
    // 2: the game's analytics events, one row per install and sequence number.
    R"(
CREATE TABLE events (
  install TEXT NOT NULL,
  seq BIGINT NOT NULL,
  time_ms BIGINT NOT NULL,
  route TEXT NOT NULL,
  name TEXT NOT NULL,
  value TEXT,
  parameters TEXT NOT NULL,
  received_at BIGINT NOT NULL,
  PRIMARY KEY (install, seq)
);
CREATE INDEX events_name ON events (name, route, time_ms);
)",
};
// Counted from the array, so appending an entry is enough to raise the target version; with the
// two entries above it is 2.
constexpr int kVersions = static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Keeps SQL NULL apart from a score of 0: a NULL cell gives nullopt, while "0" gives 0.
std::optional<std::int64_t> Number(const Cell& cell) {
    if (!cell) return std::nullopt;
    return std::stoll(*cell);
}

// Reads by position, so both account SELECTs must keep the order id, display_name, first_name,
// last_name, email, password_hash. Email is the one nullable column and is passed on as an
// optional; the others are dereferenced directly.
Account AccountFrom(const Row& r) {
    return Account{*r[0], *r[1], *r[2], *r[3], r[4], *r[5]};
}

// Expects the columns uid, fb_id, score_default, score_timed in that order from every player
// query. A player who has set just one field has NULL in the others, which stays nullopt here.
std::vector<PlayerRow> PlayersFrom(const Rows& rows) {
    std::vector<PlayerRow> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(PlayerRow{*r[0], r[1], Number(r[2]), Number(r[3])});
    return out;
}

// Folds ASCII letters only, whatever the locale: "Ann_7" becomes "ann_7", and the bytes of
// non-ASCII UTF-8 characters pass through unchanged.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

} // namespace

int Store::SchemaVersion() {
    auto c = db_.Acquire();
    // MAX over an empty table is NULL; COALESCE makes it 0, so the dereference below has a value
    // even before the first migration.
    Rows rows = c->Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return static_cast<int>(std::stoll(*rows.at(0).at(0)));
}

int Store::Migrate() {
    const bool pg = db_.backend() == Backend::Postgres;
    {
        auto c = db_.Acquire();
        // The version query in the transaction needs this table even on a brand-new database. The
        // inner scope drops this handle before the transaction begins.
        c->ExecScript("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    }
    db_.Transaction([&](Connection& c) {
        // Two servers starting together against one PostgreSQL: the second waits for the first.
        if (pg) c.Exec("SELECT pg_advisory_xact_lock(7461001)");
        // Read under the lock, because a version read before the wait could be stale by the time
        // the other server has finished, and its migrations would then run twice.
        Rows rows = c.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        int version = static_cast<int>(std::stoll(*rows.at(0).at(0)));
        // The stored version doubles as the index of the next entry: at version 1 the loop runs
        // kMigrations[1] and records 2. A database already at kVersions or beyond is left alone.
        for (int v = version; v < kVersions; ++v) {
            c.ExecScript(kMigrations[v]);
            c.Exec("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                   {std::int64_t{v + 1}, Now()});
        }
    });
    return SchemaVersion();
}

// The login column holds the lower-cased name and carries the UNIQUE constraint, so "Ann" and
// "ANN" clash, while display_name keeps the spelling given. A missing email is stored as NULL.
bool Store::CreateAccount(const Account& a) {
    auto c = db_.Acquire();
    try {
        c->Exec("INSERT INTO accounts (id, login, display_name, first_name, last_name, email, password_hash, created_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                {a.id, Lower(a.name), a.name, a.firstName, a.lastName, a.email ? Param(*a.email) : Param(nullptr),
                 a.passwordHash, Now()});
    } catch (const DbError& e) {
        // Covers any constraint, so a repeated id also returns false; other database errors reach
        // the caller.
        if (e.constraint) return false;
        throw;
    }
    return true;
}

// Must fold the name exactly as CreateAccount does, or accounts with capitals in their name would
// not be found.
std::optional<Account> Store::AccountByName(const std::string& name) {
    auto c = db_.Acquire();
    Rows rows = c->Exec("SELECT id, display_name, first_name, last_name, email, password_hash FROM accounts WHERE login = $1",
                        {Lower(name)});
    if (rows.empty()) return std::nullopt;
    return AccountFrom(rows[0]);
}

std::optional<Account> Store::AccountById(const std::string& id) {
    auto c = db_.Acquire();
    Rows rows = c->Exec("SELECT id, display_name, first_name, last_name, email, password_hash FROM accounts WHERE id = $1",
                        {id});
    if (rows.empty()) return std::nullopt;
    return AccountFrom(rows[0]);
}

void Store::AddToken(const std::string& hash, const std::string& kind, const std::string& subject, std::int64_t expiresAt,
                     const std::string& parent) {
    auto c = db_.Acquire();
    // An empty parent becomes NULL, which no comparison in RevokeToken matches, so such a token is
    // revoked only by its own hash.
    c->Exec("INSERT INTO tokens (hash, kind, subject, parent, expires_at) VALUES ($1, $2, $3, $4, $5)",
            {hash, kind, subject, parent.empty() ? Param(nullptr) : Param(parent), expiresAt});
}

std::optional<std::string> Store::TokenSubject(const std::string& hash, const std::string& kind, std::int64_t now) {
    auto c = db_.Acquire();
    // Filtering on kind keeps an id token from being accepted as an access token. The expiry is
    // exclusive: a token with expires_at 1000 is live at 999 and dead at 1000.
    Rows rows = c->Exec("SELECT hash, subject FROM tokens WHERE hash = $1 AND kind = $2 AND revoked = 0 AND expires_at > $3",
                        {hash, kind, now});
    if (rows.empty() || !Crypto::ConstantTimeEquals(*rows[0][0], hash)) return std::nullopt;
    return rows[0][1];
}

void Store::RevokeToken(const std::string& hash) {
    db_.Transaction([&](Connection& c) {
        // Reaches the token itself and its direct children through parent. The rows stay in the
        // table, and an unknown hash changes nothing and raises no error.
        c.Exec("UPDATE tokens SET revoked = 1 WHERE hash = $1 OR parent = $1", {hash});
    });
}

// An inserted uid is not returned directly; the next pass reads it back, so callers racing on one
// account all get the stored row. On first use, pass 0 finds nothing and inserts, and pass 1
// returns. A constraint failure on pass 0 still leaves two passes to read the winner's uid or try
// a fresh one.
std::string Store::UidForAccount(const std::string& accountId) {
    auto c = db_.Acquire();
    for (int attempt = 0; attempt < 3; ++attempt) {
        Rows rows = c->Exec("SELECT uid FROM auth_users WHERE account_id = $1", {accountId});
        if (!rows.empty()) return *rows[0][0];
        try {
            c->Exec("INSERT INTO auth_users (uid, account_id) VALUES ($1, $2)", {Crypto::RandomUid(), accountId});
        } catch (const DbError& e) {
            if (!e.constraint) throw; // two first sign-ins at once: the other one's uid wins
        }
    }
    throw DbError("no uid for the account");
}

// Upserts a single column: the first write creates the row with the other fields NULL, later ones
// leave those fields as they are. FbId uses text and ignores number; the scores do the reverse. A
// score outside 0 to 2000000000 fails the table's CHECK and the DbError propagates.
void Store::SetPlayerField(const std::string& uid, PlayerField field, const std::string& text, std::int64_t number) {
    auto c = db_.Acquire();
    switch (field) {
    case PlayerField::FbId:
        c->Exec("INSERT INTO players (uid, fb_id) VALUES ($1, $2) ON CONFLICT (uid) DO UPDATE SET fb_id = excluded.fb_id",
                {uid, text});
        break;
    case PlayerField::ScoreDefault:
        c->Exec("INSERT INTO players (uid, score_default) VALUES ($1, $2) "
                "ON CONFLICT (uid) DO UPDATE SET score_default = excluded.score_default",
                {uid, number});
        break;
    case PlayerField::ScoreTimed:
        c->Exec("INSERT INTO players (uid, score_timed) VALUES ($1, $2) "
                "ON CONFLICT (uid) DO UPDATE SET score_timed = excluded.score_timed",
                {uid, number});
        break;
    }
}

std::vector<PlayerRow> Store::PlayersByFbId(const std::string& fbId, int limit) {
    auto c = db_.Acquire();
    return PlayersFrom(c->Exec("SELECT uid, fb_id, score_default, score_timed FROM players WHERE fb_id = $1 "
                               "ORDER BY uid LIMIT $2",
                               {fbId, std::int64_t{limit}}));
}

// Column names and sort directions cannot be bound as parameters, so each case has its own fixed
// statement. With scores 10, 30 and 20 and limit 2, highest gives 30, 20 and otherwise 10, 20; uid
// settles ties. Dropping NULLs matters because SQLite sorts them lowest and PostgreSQL highest.
std::vector<PlayerRow> Store::PlayersByScore(PlayerField field, int limit, bool highest) {
    auto c = db_.Acquire();
    const char* sql = nullptr;
    if (field == PlayerField::ScoreDefault) {
        sql = highest ? "SELECT uid, fb_id, score_default, score_timed FROM players WHERE score_default IS NOT NULL "
                        "ORDER BY score_default DESC, uid DESC LIMIT $1"
                      : "SELECT uid, fb_id, score_default, score_timed FROM players WHERE score_default IS NOT NULL "
                        "ORDER BY score_default ASC, uid ASC LIMIT $1";
    } else if (field == PlayerField::ScoreTimed) {
        sql = highest ? "SELECT uid, fb_id, score_default, score_timed FROM players WHERE score_timed IS NOT NULL "
                        "ORDER BY score_timed DESC, uid DESC LIMIT $1"
                      : "SELECT uid, fb_id, score_default, score_timed FROM players WHERE score_timed IS NOT NULL "
                        "ORDER BY score_timed ASC, uid ASC LIMIT $1";
    } else {
        // fb_id is text, so ids compare character by character: "10" sorts before "9".
        sql = highest ? "SELECT uid, fb_id, score_default, score_timed FROM players WHERE fb_id IS NOT NULL "
                        "ORDER BY fb_id DESC, uid DESC LIMIT $1"
                      : "SELECT uid, fb_id, score_default, score_timed FROM players WHERE fb_id IS NOT NULL "
                        "ORDER BY fb_id ASC, uid ASC LIMIT $1";
    }
    return PlayersFrom(c->Exec(sql, {std::int64_t{limit}}));
}

} // namespace grainfall::server
