/*
 * Exercises a typed key-value settings store, first over an in-memory backend and then over SQLite
 * files in temporary directories. The usual path is to set values, commit them, and read them back
 * through a second store opened on what was committed, so that both the live view and the stored
 * state are checked. Log captures confirm how often failures are reported. The facade's installed
 * store and the environment variables belong to the whole process, so the tests that change them
 * put them back before ending. The later cases provoke damaged files, refused writes, a competing
 * writer and a full disk.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "engine/log/Log.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/MemorySettingsBackend.h"
#include "engine/storage/Settings.h"
#include "engine/storage/SettingsStore.h"
#include "support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Reads in binary so damaged databases can be compared byte for byte. A path that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// can be read back right after the call.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Looks at the database through its own read-only connection, past the store. Returns the first
// column of the first row as text, so a count of 1 comes back as "1"; a failed open, a failed
// prepare or no row gives an empty string. The query must not yield NULL, for which SQLite hands
// back a null pointer.
std::string RawQuery(const std::string& dbPath, const char* sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The text pointer belongs to the statement, so it was copied into result before this. The
        // statement has to go before the connection, because sqlite3_close refuses while one is
        // still open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// Uses EXPECT because the ASSERT macros need a function returning void. The caller still gets a
// null pointer on failure and has to check it before going on.
std::unique_ptr<SettingsStore> OpenOrFail(const std::string& dir) {
    std::string error;
    auto store = SettingsStore::Open(dir, &error);
    EXPECT_TRUE(store) << error;
    return store;
}

// Gives the first error captured, or an empty string when there was none, so callers check the
// error count first.
std::string ErrorMessage(const LogCapture& cap) {
    for (const LogEntry& e : cap.Entries())
        if (e.level == LogLevel::Error) return e.message;
    return {};
}

// The store owns the backend; the raw pointer is a side view for inspecting what was committed and
// is valid as long as the store lives. The member order matters: backend must be initialised
// before store takes it over.
struct MemoryStore {
    MemorySettingsBackend* backend = new MemorySettingsBackend();
    SettingsStore store{std::unique_ptr<SettingsBackend>(backend)};
};

// Gives 4096 printable characters from '!' to 'z' that differ by seed. With seed 3 the text starts
// '$' (33 + 3), then '+' (33 + 10). A negative seed wraps to a large size_t, and the remainder
// still lies in 0 to 89.
std::string FourKilobytes(char seed) {
    std::string s(4096, ' ');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('!' + (seed + i * 7) % 90);
    return s;
}

} // namespace

// ---- the store's rules, over the in-memory backend

TEST(SettingsStore, ReadersGetTheirDefaultUnlessTheKeyHoldsTheirType) {
    // The expected values double as hit markers: -7, -7.5f and "dflt" are the defaults passed in,
    // so a column holding one means that reader must miss. A present key makes one of the three
    // readers hit.
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> set;
        int asInt;
        float asFloat;
        std::string asString;
        bool has;
    };
    // Zero and the empty string must count as present, the string "42" must not be read as a
    // number, and a later set of another type replaces the earlier value entirely.
    const Case cases[] = {
        {"absent", [](SettingsStore&) {}, -7, -7.5f, "dflt", false},
        {"int", [](SettingsStore& s) { s.SetInt("k", 42); }, 42, -7.5f, "dflt", true},
        {"int zero", [](SettingsStore& s) { s.SetInt("k", 0); }, 0, -7.5f, "dflt", true},
        {"float", [](SettingsStore& s) { s.SetFloat("k", 2.5f); }, -7, 2.5f, "dflt", true},
        {"string", [](SettingsStore& s) { s.SetString("k", "42"); }, -7, -7.5f, "42", true},
        {"empty string", [](SettingsStore& s) { s.SetString("k", ""); }, -7, -7.5f, "", true},
        {"int then string", [](SettingsStore& s) { s.SetInt("k", 1); s.SetString("k", "x"); }, -7, -7.5f, "x", true},
        {"string then float", [](SettingsStore& s) { s.SetString("k", "x"); s.SetFloat("k", 1.0f); }, -7, 1.0f, "dflt",
         true},
        {"float then int", [](SettingsStore& s) { s.SetFloat("k", 1.0f); s.SetInt("k", 3); }, 3, -7.5f, "dflt", true},
        {"deleted", [](SettingsStore& s) { s.SetInt("k", 1); s.DeleteKey("k"); }, -7, -7.5f, "dflt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the store by const reference so the same checks run on the live store and the
        // reopened one. The key "other" is absent, which shows the defaults used when the caller
        // gives none.
        auto check = [&](const SettingsStore& s) {
            EXPECT_EQ(s.GetInt("k", -7), c.asInt);
            EXPECT_EQ(s.GetFloat("k", -7.5f), c.asFloat);
            EXPECT_EQ(s.GetString("k", "dflt"), c.asString);
            EXPECT_EQ(s.HasKey("k"), c.has);
            EXPECT_EQ(s.GetInt("other"), 0);
            EXPECT_EQ(s.GetFloat("other"), 0.0f);
            EXPECT_EQ(s.GetString("other"), "");
        };
        MemoryStore m;
        c.set(m.store);
        check(m.store);
        // A store opened on what was committed reads the same.
        ASSERT_TRUE(m.store.Commit());
        // The new backend is seeded with the committed contents, so a value that lived just in the
        // first store's memory would be missing here.
        SettingsStore reopened(std::make_unique<MemorySettingsBackend>(m.backend->stored()));
        check(reopened);
    }
}

TEST(SettingsStore, DeleteKeyAndDeleteAllReachTheBackend) {
    MemoryStore m;
    m.store.SetInt("a", 1);
    m.store.SetString("b", "two");
    m.store.SetFloat("c", 3.0f);
    ASSERT_TRUE(m.store.Commit());

    m.store.DeleteKey("b");
    // Deleting an absent key must do no harm: the commit below still leaves two entries, "a" and
    // "c".
    m.store.DeleteKey("missing");
    EXPECT_FALSE(m.store.HasKey("b"));
    EXPECT_EQ(m.backend->stored().count("b"), 1u) << "not before the commit";
    ASSERT_TRUE(m.store.Commit());
    EXPECT_EQ(m.backend->stored().size(), 2u);
    EXPECT_EQ(m.backend->stored().count("b"), 0u);

    // Deleted then set again in one frame: the new value wins.
    m.store.DeleteKey("a");
    m.store.SetInt("a", 5);
    // Everything goes, then what was set after DeleteAll is kept.
    m.store.SetString("gone", "x");
    // This has to drop both the committed "a" and "c" and the still pending "gone". The final size
    // of 1 shows that none of them reached or stayed in the backend.
    m.store.DeleteAll();
    EXPECT_FALSE(m.store.HasKey("a"));
    EXPECT_FALSE(m.store.HasKey("c"));
    m.store.SetInt("after", 9);
    ASSERT_TRUE(m.store.Commit());
    EXPECT_EQ(m.backend->stored().size(), 1u);
    EXPECT_EQ(std::get<int>(m.backend->stored().at("after")), 9);
}

TEST(SettingsStore, CommitSendsOneBatchAndNothingWhenNothingChanged) {
    MemoryStore m;
    EXPECT_TRUE(m.store.Commit());
    EXPECT_EQ(m.backend->applyCount(), 0);

    m.store.SetInt("score", 10);
    // The second set replaces the first while both are pending, so three sets become one batch in
    // which score is 11.
    m.store.SetInt("score", 11);
    m.store.SetString("record", "{}");
    EXPECT_TRUE(m.backend->stored().empty()) << "writes wait for the commit";
    EXPECT_TRUE(m.store.Commit());
    EXPECT_EQ(m.backend->applyCount(), 1);
    EXPECT_EQ(std::get<int>(m.backend->stored().at("score")), 11);

    EXPECT_TRUE(m.store.Commit());
    // Rewriting the values already there is not a change.
    m.store.SetInt("score", 11);
    m.store.SetString("record", "{}");
    // A set is compared with the value already held, so writing the same content again leaves
    // nothing to send. The apply count therefore stays at 1 after four commits.
    EXPECT_FALSE(m.store.HasPendingChanges());
    EXPECT_TRUE(m.store.Commit());
    EXPECT_EQ(m.backend->applyCount(), 1);

    // NaN equals itself here, but -0 is not 0.
    m.store.SetFloat("f", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(m.store.Commit());
    // Plain float comparison would get both cases wrong: NaN == NaN is false, so each rewrite
    // would look like a change, while 0.0f == -0.0f is true, so the new sign would be dropped.
    m.store.SetFloat("f", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(m.store.HasPendingChanges());
    m.store.SetFloat("z", 0.0f);
    ASSERT_TRUE(m.store.Commit());
    m.store.SetFloat("z", -0.0f);
    EXPECT_TRUE(m.store.HasPendingChanges());
    // Same value but another type is a change.
    ASSERT_TRUE(m.store.Commit());
    m.store.SetString("score", "11");
    EXPECT_TRUE(m.store.HasPendingChanges());
}

TEST(SettingsStore, FailedCommitIsLoggedOnceAndRetriedWithEveryChange) {
    LogCapture cap;
    MemoryStore m;
    m.store.SetInt("a", 1);
    ASSERT_TRUE(m.store.Commit());

    // A non-empty text makes the backend refuse commits with that reason until the call is
    // repeated with an empty one.
    m.backend->FailCommits("disk is full");
    m.store.SetInt("a", 2);
    m.store.SetString("b", "kept");
    EXPECT_FALSE(m.store.Commit());
    // This delete joins the changes left from the failed commit. The key "a" goes from 2 to
    // deleted in the store, while the backend keeps the 1 from the last good commit.
    m.store.DeleteKey("a");
    EXPECT_FALSE(m.store.Commit());
    EXPECT_FALSE(m.store.Commit());
    const std::string message =
        "Settings: could not save to 'memory': disk is full; the changes are kept and saving is retried";
    // Three commits failed in a row, yet one error is logged for the run. The message count and
    // the total error count together rule out a differently worded second report.
    EXPECT_EQ(cap.Count(LogLevel::Error, message), 1);
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
    // The game keeps reading what it wrote.
    EXPECT_FALSE(m.store.HasKey("a"));
    EXPECT_EQ(m.store.GetString("b"), "kept");
    EXPECT_EQ(std::get<int>(m.backend->stored().at("a")), 1);

    m.backend->FailCommits("");
    EXPECT_TRUE(m.store.Commit());
    // The 3 is the number of failed commits since the last success, so the counter has to survive
    // from one attempt to the next.
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Settings: saved to 'memory' again after 3 failed attempts"));
    EXPECT_EQ(m.backend->stored().count("a"), 0u);
    EXPECT_EQ(std::get<std::string>(m.backend->stored().at("b")), "kept");
    EXPECT_FALSE(m.store.HasPendingChanges());

    // A new run of failures is reported again.
    m.backend->FailCommits("disk is full");
    m.store.SetInt("c", 1);
    EXPECT_FALSE(m.store.Commit());
    // The capture spans the whole test, so 2 means one report for each of the two runs of
    // failures; the success in between re-armed the reporting.
    EXPECT_EQ(cap.Count(LogLevel::Error, message), 2);
}

// With the writer thread a commit returns at once; a unit that fails is reported by the commit
// after it and goes again under the changes made meanwhile; Save leaves everything written.
TEST(SettingsStore, WriterThreadWritesEachCommitAndRetriesAFailedOneUnderLaterChanges) {
    LogCapture cap;
    MemoryStore m;
    m.store.UseWriterThread(true);
    ASSERT_TRUE(m.store.usesWriterThread());
    m.store.SetInt("a", 1);
    EXPECT_TRUE(m.store.Commit());
    EXPECT_FALSE(m.store.HasPendingChanges()) << "handed to the writer";
    // The backend is inspected after Save has returned, because until then the writer thread may
    // still be working on it.
    ASSERT_TRUE(m.store.Save());
    EXPECT_EQ(std::get<int>(m.backend->stored().at("a")), 1);
    EXPECT_EQ(m.backend->applyCount(), 1);

    m.backend->FailCommits("disk is full");
    m.store.SetInt("a", 2);
    m.store.SetString("b", "kept");
    EXPECT_TRUE(m.store.Commit()) << "the failure is only known later";
    m.store.SetInt("a", 3); // changed while the failing unit was in flight
    // The false here stands for the unit handed over by the commit before. That unit held a = 2
    // and b, and the newer a = 3 has to be layered on top when it goes again.
    EXPECT_FALSE(m.store.Commit());
    EXPECT_FALSE(m.store.Save());
    const std::string message =
        "Settings: could not save to 'memory': disk is full; the changes are kept and saving is retried";
    EXPECT_EQ(cap.Count(LogLevel::Error, message), 1);
    EXPECT_EQ(std::get<int>(m.backend->stored().at("a")), 1);

    m.backend->FailCommits("");
    EXPECT_TRUE(m.store.Save());
    // The count of 3 matches the calls made while the backend refused: two commits and one Save.
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Settings: saved to 'memory' again after 3 failed attempts"));
    // Merging in the wrong order would leave 2 here, since the failed unit carried a = 2. The key
    // "b" was in that unit alone, so it shows the unit was merged and not replaced.
    EXPECT_EQ(std::get<int>(m.backend->stored().at("a")), 3) << "the later change wins";
    EXPECT_EQ(std::get<std::string>(m.backend->stored().at("b")), "kept") << "the failed unit is not lost";

    m.store.DeleteAll();
    m.store.SetInt("z", 1);
    // No Save follows: switching the writer off has to finish this unit by itself. DeleteAll
    // removes "a" and "b", so "z" is the single entry left.
    EXPECT_TRUE(m.store.Commit());
    m.store.UseWriterThread(false);
    EXPECT_FALSE(m.store.usesWriterThread());
    EXPECT_EQ(m.backend->stored().size(), 1u) << "stopping the writer finishes its unit";
    EXPECT_EQ(m.backend->stored().count("z"), 1u);
}

TEST(SettingsStore, FacadeForwardsToTheInstalledStoreAndOtherwiseToMemory) {
    // With no store installed, calls go to a fallback store in memory, which keeps its contents
    // while another store is in use.
    EXPECT_EQ(Settings::Current().backend().Location(), "memory");
    Settings::SetInt("facade-test", 3);
    EXPECT_EQ(Settings::GetInt("facade-test"), 3);

    MemoryStore m;
    // The facade is given the address of a local object, so it must be reset with nullptr before
    // this test returns.
    Settings::Use(&m.store);
    EXPECT_EQ(&Settings::Current(), &m.store);
    EXPECT_FALSE(Settings::HasKey("facade-test"));
    Settings::SetString("s", "v");
    Settings::SetFloat("f", 1.5f);
    EXPECT_TRUE(Settings::Save());
    EXPECT_EQ(std::get<std::string>(m.backend->stored().at("s")), "v");
    EXPECT_EQ(Settings::GetFloat("f"), 1.5f);
    Settings::DeleteKey("f");
    Settings::DeleteAll();
    EXPECT_TRUE(Settings::Commit());
    EXPECT_TRUE(m.backend->stored().empty());

    Settings::Use(nullptr);
    EXPECT_EQ(Settings::GetInt("facade-test"), 3);
    // The fallback store outlives this test, so the key is removed to keep it from leaking into
    // later ones.
    Settings::DeleteKey("facade-test");
}

TEST(SettingsStore, DefaultDataDirectoryFollowsTheEnvironment) {
    // A null pointer means the variable is unset and "" means it is set but empty; both must fall
    // through to the next choice. The first variable is taken as it stands, even when relative,
    // while the second counts just when it is an absolute path and gets "/grainfall" appended.
    struct Case {
        const char* grainfall;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/gf", "/xdg", "/home/p", "/data/gf"},
        {"relative/dir", "/xdg", "/home/p", "relative/dir"},
        {nullptr, "/xdg", "/home/p", "/xdg/grainfall"},
        {"", "/xdg", "/home/p", "/xdg/grainfall"},
        {nullptr, "", "/home/p", "/home/p/.local/share/grainfall"},
        {nullptr, "not/absolute", "/home/p", "/home/p/.local/share/grainfall"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/grainfall"},
    };
    const char* names[] = {"GRAINFALL_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // The optional keeps unset apart from empty, so the restore is exact. The values are copied
    // into strings because later setenv calls may invalidate the pointers from getenv.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    for (const Case& c : cases) {
        const char* values[] = {c.grainfall, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        // EXPECT, not ASSERT, so that a wrong case does not return early and skip the loop that
        // restores the environment.
        EXPECT_EQ(DefaultDataDirectory(), c.expected)
            << (c.grainfall ? c.grainfall : "-") << " " << (c.xdg ? c.xdg : "-") << " " << c.home;
    }
    for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

// ---- the SQLite store

TEST(SqliteSettings, TrickyKeysAndValuesRoundTripThroughAReopen) {
    TempDir dir;
    const std::string dataDir = dir / "nested/data/dir"; // created with its parents
    // Holds the byte values 1 to 255 in order. Much of it is not valid UTF-8, so the store must
    // pass text through unaltered.
    std::string binaryish;
    for (int c = 1; c < 256; ++c) binaryish += static_cast<char>(c);
    // The keys and values would break a store that pasted them into SQL, treated them as patterns
    // or placeholders, trimmed spaces or ignored case. "Case" and "case" must stay separate rows.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"quote'key", "it's \"quoted\""},
        {"'; DROP TABLE settings; --", "'; DROP TABLE x; --"},
        {"unicode-ключ-キー-🎲", "значение ✓ 値 🧩"},
        {"", "the empty key"},
        {"game-stats", FourKilobytes(3)},
        {"bytes", binaryish},
        {"empty-value", ""},
        {"%_?*\\", "?1 ?2 :name @x $y"},
        {"trailing space ", "  "},
        {"Case", "upper"},
        {"case", "lower"},
    };
    const std::vector<std::pair<std::string, int>> ints = {
        {"int-max", INT_MAX}, {"int-min", INT_MIN}, {"minus-one", -1}, {"zero", 0}};
    // These are values that are easily lost on the way: the sign of zero, the smallest denormal,
    // infinity, and NaN, which SQLite turns into NULL when it is bound as a double.
    const std::vector<std::pair<std::string, float>> floats = {
        {"pi", 3.14159274f},
        {"negative-zero", -0.0f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", std::numeric_limits<float>::max()},
        {"infinity", -std::numeric_limits<float>::infinity()},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
    };
    {
        // The block closes the first store, so the checks below read from the file through a fresh
        // one.
        auto store = OpenOrFail(dataDir);
        ASSERT_TRUE(store);
        for (const auto& [k, v] : texts) store->SetString(k, v);
        for (const auto& [k, v] : ints) store->SetInt(k, v);
        for (const auto& [k, v] : floats) store->SetFloat(k, v);
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenOrFail(dataDir);
    ASSERT_TRUE(store);
    for (const auto& [k, v] : texts) EXPECT_EQ(store->GetString(k, "absent"), v) << k;
    // The default 12345 is not among the stored values, so a lost key cannot pass for a correct
    // one.
    for (const auto& [k, v] : ints) EXPECT_EQ(store->GetInt(k, 12345), v) << k;
    for (const auto& [k, v] : floats) {
        // Floats are compared by bits because == would accept 0.0f for -0.0f. NaN is checked by
        // kind alone, as it never equals itself and its bits are not promised.
        const float got = store->GetFloat(k, 12345.0f);
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(got)) << k;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(v)) << k;
    }
    const std::string dbPath = (fs::path(dataDir) / "settings.db").string();
    // Expects 11 + 4 + 6 = 21 rows, which shows that no two keys were merged and nothing extra was
    // written.
    EXPECT_EQ(RawQuery(dbPath, "SELECT count(*) FROM settings"),
              std::to_string(texts.size() + ints.size() + floats.size()));
    // WAL mode is recorded in the database file, so this separate connection can see it.
    EXPECT_EQ(RawQuery(dbPath, "PRAGMA journal_mode"), "wal");
}

TEST(SqliteSettings, OnlyCommittedChangesSurviveAReopen) {
    TempDir dir;
    auto store = OpenOrFail(dir.string());
    ASSERT_TRUE(store);
    store->SetInt("kept", 1);
    store->SetString("deleted", "x");
    store->SetString("all-gone", "x");
    ASSERT_TRUE(store->Commit());
    store->DeleteKey("deleted");
    ASSERT_TRUE(store->Commit());
    // These last changes stay uncommitted, so a second store must still find kept as 1, no "new",
    // and "all-gone" in place.
    store->SetInt("kept", 2);
    store->SetInt("new", 3);
    store->DeleteKey("all-gone");

    // A second open sees the file as a relaunch after a kill would.
    auto reopened = OpenOrFail(dir.string());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetInt("kept"), 1);
    EXPECT_FALSE(reopened->HasKey("new"));
    EXPECT_FALSE(reopened->HasKey("deleted"));
    EXPECT_TRUE(reopened->HasKey("all-gone"));
    reopened.reset();

    ASSERT_TRUE(store->Commit());
    // The delete and the set go in one commit, so the clearing must be applied before the new row;
    // the other way round would leave the table empty.
    store->DeleteAll();
    store->SetInt("only", 1);
    ASSERT_TRUE(store->Commit());
    store.reset();
    reopened = OpenOrFail(dir.string());
    EXPECT_EQ(reopened->GetInt("only"), 1);
    EXPECT_EQ(RawQuery(dir / "settings.db", "SELECT count(*) FROM settings"), "1");
}

// A commit that grows the log also has to make its new size durable; once the log has been folded
// into the main file it is rewritten from its start, so a long run of commits keeps it one size.
TEST(SqliteSettings, TheLogStopsGrowingAndKeepsItsSizeOverManyCommits) {
    TempDir dir;
    auto store = OpenOrFail(dir.string());
    ASSERT_TRUE(store);
    std::vector<uintmax_t> sizes;
    for (int n = 0; n < 300; ++n) {
        // The letter changes with each round, because an unchanged value would give the commit
        // nothing to write and the log would not be exercised.
        store->SetString("game-stats", std::string(4000, static_cast<char>('a' + n % 26)));
        ASSERT_TRUE(store->Commit());
        sizes.push_back(fs::file_size(dir / "settings.db-wal"));
    }
    // Appending alone would pass this limit: 300 values of 4000 bytes are 1,200,000 bytes, more
    // than the 1,048,576 allowed.
    EXPECT_LT(sizes.back(), 1024u * 1024u);
    // Equal sizes after commit 151 and commit 300 show that the log has settled and is being
    // reused.
    EXPECT_EQ(sizes[150], sizes.back());
    store.reset();
    // The last round had n = 299, and 299 % 26 is 13, so the value is 4000 times 'n'.
    EXPECT_EQ(OpenOrFail(dir.string())->GetString("game-stats"), std::string(4000, static_cast<char>('a' + 299 % 26)));
}

TEST(SqliteSettings, CorruptFileIsMovedAsideWithItsCompanionsAndAFreshStoreOpens) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string randomBytes(8192, '\0');
    for (char& c : randomBytes) c = static_cast<char>(rng());

    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        bool withLog = false; // a companion -wal file lies beside it
    };
    const Case cases[] = {
        {"text file", [](const TempDir& d) { WriteFile(d / "settings.db", "player=1\nsound=on\n"); }, true},
        {"random bytes", [&](const TempDir& d) { WriteFile(d / "settings.db", randomBytes); }},
        {"truncated database",
         [](const TempDir& d) {
             {
                 auto store = OpenOrFail(d.string());
                 for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), FourKilobytes(char(i)));
             }
             // Cutting the file in half keeps its header intact but removes pages the header still
             // counts, so the damage is not visible from the first bytes alone.
             fs::resize_file(d / "settings.db", fs::file_size(d / "settings.db") / 2);
         },
         true},
        {"damaged page",
         [](const TempDir& d) {
             {
                 auto store = OpenOrFail(d.string());
                 for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(100, 'v'));
             }
             // Nonsense in a table page's header: SQLite reads the file but its check fails.
             std::string bytes = ReadFile(d / "settings.db");
             // Starts at the second page, since the first holds the database header, and relies on
             // pages of 4096 bytes. A first byte of 0x0d marks a leaf page of a table.
             for (size_t page = 4096; page + 4096 <= bytes.size(); page += 4096)
                 if (bytes[page] == 0x0d) {
                     // The two fields are big-endian: 0x0100 claims 256 cells, while 0x1000 puts
                     // the start of their content at 4096, the very end of the page. Both cannot
                     // be true, so the integrity check fails.
                     bytes[page + 3] = 0x01, bytes[page + 4] = 0x00, bytes[page + 5] = 0x10, bytes[page + 6] = 0x00;
                     break;
                 }
             WriteFile(d / "settings.db", bytes);
         }},
        {"another program's database",
         [](const TempDir& d) {
             // This database is perfectly valid to SQLite; just the columns of its settings table
             // differ, so the store must judge the schema as well as the integrity.
             sqlite3* db = nullptr;
             sqlite3_open((d / "settings.db").c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE settings(name TEXT, data BLOB); INSERT INTO settings VALUES('a', 'b')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string dbPath = dir / "settings.db";
        // Taken before the store touches the file, as the reference for the copy moved aside.
        const std::string original = ReadFile(dbPath);
        if (c.withLog) WriteFile(dbPath + "-wal", "stale log");
        // Created after the damaged file is made, so messages from preparing it are not counted.
        LogCapture cap;
        {
            auto store = OpenOrFail(dir.string());
            ASSERT_TRUE(store);
            // Two of the cases had written "key1", so this shows that the store starts fresh and
            // does not mix in salvaged rows.
            EXPECT_FALSE(store->HasKey("key1"));
            store->SetInt("fresh", 1);
            ASSERT_TRUE(store->Save());
        }
        ASSERT_EQ(cap.CountLevel(LogLevel::Error), 1);
        const std::string message = ErrorMessage(cap);
        EXPECT_NE(message.find("'" + dbPath + "'"), std::string::npos) << message;

        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(dir.string()))
            if (e.path().filename().string().starts_with("settings.db.corrupt-")) aside.push_back(e.path().string());
        // The main file's name is a prefix of its companions' names, so sorting puts it at
        // aside[0].
        std::sort(aside.begin(), aside.end());
        // A lower bound and not an exact count, so other companion files may be moved along too.
        ASSERT_GE(aside.size(), c.withLog ? 2u : 1u);
        EXPECT_EQ(ReadFile(aside[0]), original) << "kept as it was";
        if (c.withLog) {
            EXPECT_EQ(ReadFile(aside[0] + "-wal"), "stale log");
        }
        EXPECT_NE(message.find(aside[0]), std::string::npos) << message;

        auto reopened = OpenOrFail(dir.string());
        EXPECT_EQ(reopened->GetInt("fresh"), 1);
        // Still one error: the second open must find the replacement healthy and not move it aside
        // again.
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
    }
}

namespace {
// Runs `open` as an unprivileged user, since root writes into read-only directories anyway.
// Returns the error it produced, or nullopt when the store opened.
std::optional<std::string> OpenAsUnprivileged(const std::string& dir, bool* ran) {
    *ran = true;
    // Without root the process is already unprivileged, so the store is opened directly and no
    // child is needed.
    if (geteuid() != 0) {
        std::string error;
        auto store = SettingsStore::Open(dir, &error);
        return store ? std::nullopt : std::optional<std::string>(error);
    }
    // The child sends its error text through the pipe and its outcome as exit code: 0 opened, 1
    // refused, 2 could not drop privileges, 3 could not send the text.
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        std::string error;
        auto store = SettingsStore::Open(dir, &error);
        if (!store && write(fds[1], error.data(), error.size()) < 0) _exit(3);
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited from the test process.
        _exit(store ? 0 : 1);
    }
    // Unless the parent closes its own write end, the read loop below never sees the end of the
    // pipe and hangs.
    close(fds[1]);
    std::string error;
    char buf[512];
    // The pipe is drained before waitpid, so a child with a long message cannot block on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal becomes -1, which returns nullopt with ran still true; the
    // caller's assertion that there is an error then fails.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 2) *ran = false;
    return code == 1 ? std::optional<std::string>(error) : std::nullopt;
}
} // namespace

TEST(SqliteSettings, UnusableDataDirectoryFailsNamingItAndTouchesNothing) {
    TempDir dir;
    WriteFile(dir / "a-file", "not a directory");
    LogCapture cap;
    struct Case {
        std::string dir;
        std::string says;
    };
    const Case cases[] = {
        {dir / "a-file", "' is not a directory"},
        {dir / "a-file/below", "cannot create the data directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SettingsStore::Open(c.dir, &error));
        EXPECT_NE(error.find("'" + c.dir + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Neither attempt may replace or alter the file standing where a directory was wanted.
    EXPECT_EQ(ReadFile(dir / "a-file"), "not a directory");

    // A read-only directory that already holds a store.
    fs::permissions(dir.string(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The outer directory has just been opened to other users so that the unprivileged child can
    // reach this one; the refusal then comes from this directory's own mode.
    const std::string readOnly = dir / "read-only";
    {
        auto store = OpenOrFail(readOnly);
        store->SetString("record", "precious");
    }
    const std::string before = ReadFile(readOnly + "/settings.db");
    chmod((readOnly + "/settings.db").c_str(), 0444);
    // Mode 0555 allows listing and entering but no new files. The modes are changed after the
    // store is closed, since it needs to write until then.
    chmod(readOnly.c_str(), 0555);
    bool ran = false;
    const auto error = OpenAsUnprivileged(readOnly, &ran);
    if (!ran) GTEST_SKIP() << "cannot drop privileges here";
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Settings: the data directory '" + readOnly + "' is not writable: Permission denied");
    const auto missing = OpenAsUnprivileged(readOnly + "/sub", &ran);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("'" + readOnly + "/sub'"), std::string::npos) << *missing;
    EXPECT_EQ(ReadFile(readOnly + "/settings.db"), before);
    EXPECT_FALSE(fs::exists(readOnly + "/sub"));
    // The single entry is settings.db, so the failed open left no log, probe or other new file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(readOnly), fs::directory_iterator()), 1);
    // The failure is returned through the error argument; logging it as well would report it
    // twice.
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0) << "the caller reports it";
}

TEST(SqliteSettings, CommitBlockedByAnotherWriterFailsThenSucceedsWithEveryChange) {
    TempDir dir;
    auto store = OpenOrFail(dir.string());
    ASSERT_TRUE(store);
    store->SetInt("a", 1);
    ASSERT_TRUE(store->Commit());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "settings.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing any data, so the store's
    // commits find the database locked for as long as this transaction is open.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture cap;
    store->SetInt("a", 2);
    store->SetString("b", "later");
    EXPECT_FALSE(store->Commit());
    EXPECT_FALSE(store->Commit());
    // Two commits failed, but they belong to one run of failures, so one error is expected.
    ASSERT_EQ(cap.CountLevel(LogLevel::Error), 1);
    const std::string message = ErrorMessage(cap);
    EXPECT_NE(message.find("'" + (dir / "settings.db").string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("locked"), std::string::npos) << message;
    // Ending the transaction frees the lock. The next commit must then carry both changes kept
    // from the failed ones.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(store->Commit());
    store.reset();
    auto reopened = OpenOrFail(dir.string());
    EXPECT_EQ(reopened->GetInt("a"), 2);
    EXPECT_EQ(reopened->GetString("b"), "later");
}

namespace {
// A tiny filesystem of its own for the full-disk cases; only root may mount one, so elsewhere the
// test skips.
class SmallDisk {
public:
    // A failed mount is recorded and not raised, so the caller must ask mounted() before relying
    // on the size limit.
    explicit SmallDisk(const char* size) {
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    // The destructor body runs before dir_ is destroyed, so the mount is gone by the time its
    // mount point is cleaned up. MNT_DETACH lets the unmount go through even if a file there is
    // still open.
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    fs::path path() const { return dir_.path(); }

private:
    TempDir dir_{"grainfall-small-disk"};
    bool mounted_ = false;
};
} // namespace

TEST(SqliteSettings, AFullDiskIsNamedAsSuchWithTheFolderThatNeedsRoom) {
    {
        // 16 KB: the store cannot even be opened.
        SmallDisk disk("16k");
        // The skip leaves the whole test, so the second disk below is reached just where mounting
        // has worked.
        if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
        const std::string data = (disk.path() / "data").string();
        std::string error;
        EXPECT_FALSE(SettingsStore::Open(data, &error));
        EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;
        EXPECT_NE(error.find("KB free in '" + data + "'"), std::string::npos) << error;
    }
    // Room to open, then the disk fills up: the commit says why it failed and keeps the change.
    SmallDisk disk("256k");
    const std::string data = (disk.path() / "data").string();
    std::string error;
    // Declared after disk and so destroyed first, which closes the database before its filesystem
    // is unmounted.
    std::unique_ptr<SettingsStore> store = SettingsStore::Open(data, &error);
    ASSERT_TRUE(store) << error;
    {
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes 4 KB blocks until the stream reports a failure, which happens when the disk has
        // no room left; the loop body is empty on purpose.
        while (filler.write(block.data(), block.size())) {
        }
    }
    LogCapture cap;
    // At 64 KB the value needs many new pages, so it cannot fit into space the store already
    // holds.
    store->SetString("game-stats", std::string(64 * 1024, 'g'));
    EXPECT_FALSE(store->Commit());
    // Looks for one error that carries both the cause and the data directory; two separate
    // messages would not pass.
    bool told = false;
    for (const LogEntry& e : cap.Entries())
        told = told || (e.level == LogLevel::Error && e.message.find("the disk is full") != std::string::npos &&
                        e.message.find(data) != std::string::npos);
    EXPECT_TRUE(told);
    EXPECT_TRUE(store->HasPendingChanges());
    // Removing the filler gives the space back, and the same pending change must then be saved
    // without being set again.
    fs::remove(disk.path() / "filler");
    EXPECT_TRUE(store->Commit()) << "saving works again once there is room";
}
