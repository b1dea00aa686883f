// The app may be killed at any instant; every batch committed before the kill must be there, whole,
// at the next launch, but for the one its writer thread was still writing. A child process writes
// to the store in a loop, as the frame loop does, and is SIGKILLed at random moments; after each
// kill the parent checks the file and what it holds.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/log/Log.h"
#include "engine/storage/SettingsStore.h"
#include "support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 150;

// Every companion value is derived from the counter, so a torn batch shows as a mismatch.
std::string RecordFor(int n) {
    std::string s = "{\"counter\":" + std::to_string(n) + ",\"board\":\"";
    s.resize(4096 - 2, static_cast<char>('a' + n % 26));
    return s + "\"}";
}
float FloatFor(int n) { return static_cast<float>(n) * 0.25f; }

[[noreturn]] void WriteUntilKilled(const std::string& dir, int reportFd) {
    std::string error;
    auto store = SettingsStore::Open(dir, &error);
    if (!store) _exit(2);
    store->UseWriterThread(true);
    int n = store->GetInt("counter");
    // The first report says the store is open; every later one is a commit that returned.
    if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
    for (;;) {
        ++n;
        store->SetInt("counter", n);
        store->SetString("game-stats", RecordFor(n));
        store->SetFloat("speed", FloatFor(n));
        store->SetString("counter-text", std::to_string(n));
        // A key that comes and goes, so deletions are killed mid-flight too.
        if (n % 2)
            store->SetInt("odd", n);
        else
            store->DeleteKey("odd");
        if (!store->Commit()) _exit(3);
        if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
    }
}

std::string IntegrityCheck(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
        result = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return result;
}

// Reads the counters reported until the deadline, or until the first one when untilFirst is set;
// *last gets the latest. Returns how many arrived.
int ReadReports(int fd, std::chrono::steady_clock::time_point deadline, bool untilFirst, int* last,
                std::string* partial) {
    int count = 0;
    while (!(untilFirst && count > 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((left.count() + 999) / 1000)) <= 0) continue;
        char buf[4096];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        partial->append(buf, static_cast<size_t>(got));
        const size_t whole = partial->size() / sizeof(int) * sizeof(int);
        if (whole) std::memcpy(last, partial->data() + whole - sizeof(int), sizeof(int));
        count += static_cast<int>(whole / sizeof(int));
        partial->erase(0, whole);
    }
    return count;
}

} // namespace

TEST(SettingsKill, EveryCommitMadeBeforeASigkillIsThereWholeAtTheNextOpen) {
    const TempDir tmp("grainfall-kill");
    const std::string dir = tmp.string();
    const std::string dbPath = dir + "/settings.db";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // A quarter of the kills land while the writer starts (opening, recovering the log); the rest
    // come a random moment after its first commit, so even a slow, busy disk sees kills mid-run.
    std::uniform_int_distribution<int> startupKillUs(0, 3000);
    std::uniform_int_distribution<int> runningKillUs(0, 12000);
    std::bernoulli_distribution duringStartup(0.25);

    sqlite3* watcher = nullptr;
    int known = 0; // the counter every later open must reach at least
    int killedMidRun = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            WriteUntilKilled(dir, fds[1]);
        }
        close(fds[1]);
        int reported = known;
        int reports = 0;
        std::string partial;
        using Clock = std::chrono::steady_clock;
        if (duringStartup(rng)) {
            reports += ReadReports(fds[0], Clock::now() + std::chrono::microseconds(startupKillUs(rng)), false,
                                   &reported, &partial);
        } else {
            for (int got = 1; reports < 2 && got > 0; reports += got)
                got = ReadReports(fds[0], Clock::now() + std::chrono::seconds(10), true, &reported, &partial);
            reports += ReadReports(fds[0], Clock::now() + std::chrono::microseconds(runningKillUs(rng)), false,
                                   &reported, &partial);
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Whatever it wrote before dying is still in the pipe.
        reports += ReadReports(fds[0], Clock::now() + std::chrono::seconds(1), false, &reported, &partial);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself with status " << status;
        ASSERT_GE(reported, known) << "the writer found less than was stored";
        if (reports > 1) ++killedMidRun;

        // For most rounds one idle connection stays open: the log then grows across rounds and the
        // writer's checkpoints can be killed too. In the last rounds every open finds no other
        // connection and recovers the log from the file alone.
        if (!watcher) {
            // Created when the first writer died before it made the file.
            ASSERT_EQ(sqlite3_open_v2(dbPath.c_str(), &watcher, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                      SQLITE_OK);
        }
        ASSERT_EQ(IntegrityCheck(watcher), "ok");
        if (round >= kRounds * 2 / 3) {
            sqlite3_close(watcher);
            watcher = nullptr;
        }
        LogCapture cap;
        std::string error;
        auto store = SettingsStore::Open(dir, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
        const int counter = store->GetInt("counter");
        // A commit returns once its batch is with the writer, which by then has finished the one
        // before: the last reported batch may still have been in flight, and the one handed over
        // after it may have landed unreported.
        ASSERT_GE(counter, std::max(known, reported - 1));
        ASSERT_LE(counter, reported + 1);
        if (counter > 0) {
            const std::string record = store->GetString("game-stats");
            EXPECT_TRUE(record == RecordFor(counter)) << "counter " << counter << ", record " << record.substr(0, 24);
            EXPECT_EQ(store->GetFloat("speed"), FloatFor(counter));
            EXPECT_EQ(store->GetString("counter-text"), std::to_string(counter));
            EXPECT_EQ(store->HasKey("odd"), counter % 2 == 1);
            EXPECT_EQ(store->GetInt("odd", -1), counter % 2 ? counter : -1);
        }
        known = counter;
    }
    sqlite3_close(watcher);
    // Otherwise no kill hit a writer between commits.
    EXPECT_GE(killedMidRun, kRounds / 2);
    RecordProperty("commits", known);
    RecordProperty("kills_mid_run", killedMidRun);
}
