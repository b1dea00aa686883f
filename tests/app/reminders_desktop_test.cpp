// Reminders on a desktop: the game, its companion program and a stand-in notification service on
// a private session bus started for the test. Every process is bounded in time and stopped at
// the end of the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/desktop/ReminderFiles.h"
#include "engine/sdk/NotificationService.h"
#include "game/notifications/LocalNotificationsManager.h"
#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Polls `done` every 20 ms and gives up with false once `seconds` have passed. The condition is
// tried before the clock is read, so it runs at least once even with a zero limit, and it is not
// called again after it has returned true. Stop relies on that, because its condition reaps a
// process.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that does not exist reads as an empty string, so the tests can poll a log or record
// before its writer has created it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Forks and returns the child's pid to the test. The child points itself at the private bus,
// appends its output to `log` and becomes the program in `argv`. A failed fork returns -1, which
// Stop ignores.
pid_t Start(const std::vector<std::string>& argv, const std::string& busAddress, const fs::path& log) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    freopen(log.c_str(), "a", stdout);
    freopen(log.c_str(), "a", stderr);
    // execvp wants a null-terminated array of char pointers. They borrow the strings of `argv`,
    // which stay alive until the new program replaces the process.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. Plain exit would run the test runner's exit handlers and
    // flush its copied buffers a second time from the child.
    _exit(127);
}

// Asks with SIGTERM, allows three seconds, then kills and reaps. The guard matters because kill
// with pid 0 signals the test's own process group, and with -1 every process it may signal.
// Zeroing `pid` makes a second call harmless.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs; the pid or an error ends the wait.
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 3)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = 0;
}

class DesktopRemindersTest : public ::testing::Test {
protected:
    // The order counts: the bus socket must exist before the notifier connects, and the notifier
    // must report ready before a test launches the game. A skip leaves both pids at 0 and no data
    // directory, so TearDown then has nothing to stop.
    void SetUp() override {
        if (system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-daemon";
        fs::create_directories(dir / "data");
        bus = "unix:path=" + (dir / "bus").string();
        daemon = Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus}, bus, dir / "daemon.log");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "bus"); }, 5)) << ReadAll(dir / "daemon.log");
        notifier = Start({GRAINFALL_FAKE_NOTIFIER_PATH, "--record", (dir / "shown.jsonl").string(), "--click-after", "0.3",
                          "--click-summary", "Gifts are waiting!", "--exit-after", "40"},
                         bus, dir / "notifier.log");
        ASSERT_TRUE(WaitFor([&] { return ReadAll(dir / "shown.jsonl").find("ready") != std::string::npos; }, 5));
    }
    void TearDown() override {
        // A companion left by the last game goes with the bus; it is stopped first all the same.
        if (fs::exists(dir / "data")) engine::reminders::StopCompanion((dir / "data").string(), 0);
        // The notifier goes before the bus it is connected to.
        Stop(notifier);
        Stop(daemon);
    }
    // Reads the notifier's record afresh on each call, in the order shown. Lines without a
    // summary, such as the ready line, are passed over, and so is a half-written line: parsing
    // without exceptions yields a discarded value that contains nothing.
    std::vector<json> Shown() const {
        std::vector<json> out;
        std::istringstream lines(ReadAll(dir / "shown.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            json j = json::parse(line, nullptr, false);
            if (j.contains("summary")) out.push_back(j);
        }
        return out;
    }
    std::string Log() const { return ReadAll(dir / "data" / engine::reminders::kLogFile); }

    // Short: the bus's socket path must fit a Unix socket address.
    TempDir dir{"grainfall-desktop"};
    std::string bus;
    pid_t daemon = 0;
    pid_t notifier = 0;
};

TEST_F(DesktopRemindersTest, AReminderDueAfterTheGameQuitAppearsAndItsClickStartsTheGame) {
    const std::string data = (dir / "data").string();
    ASSERT_TRUE(SeedReturningPlayer(data));
    // A player who installed two weeks ago, with two reminders pending from the last visit: one
    // due while this run plays, one due seconds after it quits.
    auto store = engine::SettingsStore::Open(data, nullptr);
    ASSERT_TRUE(store);
    store->SetString(LocalNotificationsManager::PREFS_FIRST_TIME_LAUNCHED, "3/1/2027 10:00:00 AM");
    const int64_t t0 = 1805018400000;  // 2027-03-14T10:00:00Z
    const int fiveDays = LocalNotificationsManager::IdOf("5-days");
    const int secondTwelve = LocalNotificationsManager::IdOf("12-after-install-2");
    // The run below plays 120 frames of 0.05 s, which is 6 s of game time. The reminder at t0 + 2
    // s falls inside it; the one at t0 + 8 s is left for the companion.
    store->SetString(engine::sdk::LocalNotificationList::PREFS_PENDING,
                     engine::sdk::PendingToJson({{secondTwelve, 2, t0 + 2000, "Your blocks miss you", "Come back"},
                                                 {fiveDays, 8, t0 + 8000, "Gifts are waiting!", "Open Grainfall"}}));
    ASSERT_TRUE(store->Commit());
    // Lets go of the store before another process opens the same data directory.
    store.reset();

    const std::string prefix = "DBUS_SESSION_BUS_ADDRESS=" + bus + " ";
    AppRun run = RunApp("--headless --desktop-notifications --fixed-dt 0.05 --frames 120 --now 2027-03-14T10:00:00Z "
                        "--data-dir " + data,
                        prefix);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pending notification(s) handed to grainfall-reminders"), std::string::npos) << run.output;
    std::vector<json> shown = Shown();
    ASSERT_EQ(shown.size(), 1u) << "the running game shows what falls due while it runs";
    EXPECT_EQ(shown[0]["summary"], "Your blocks miss you");
    EXPECT_EQ(shown[0]["actions"], json({"default", "Play"}));

    // The companion shows the second one about two seconds later; the click starts the game,
    // which takes the gifts of that reminder and stops the companion.
    ASSERT_TRUE(WaitFor([&] { return Shown().size() >= 2; }, 10)) << Log();
    EXPECT_EQ(Shown()[1]["summary"], "Gifts are waiting!");
    EXPECT_EQ(Shown()[1]["body"], "Open Grainfall");
    ASSERT_TRUE(WaitFor([&] { return Log().find("Notifications: opened from notification " + std::to_string(fiveDays)) !=
                                     std::string::npos; },
                        10))
        << Log();
    EXPECT_NE(Log().find("notification " + std::to_string(fiveDays) + " clicked; starting the game"), std::string::npos);
    // That game ends after its frames and hands its schedule to a new companion.
    ASSERT_TRUE(WaitFor([&] { return Log().find("waiting for", Log().find("opened from notification")) != std::string::npos; },
                        15))
        << Log();
    // The wait above searches from the "opened from notification" line onwards, so a "waiting for"
    // logged by the first companion cannot satisfy it, and the schedule read here is the newer
    // one.
    const json pending = json::parse(ReadAll(dir / "data" / engine::reminders::kScheduleFile))["notifications"];
    for (const auto& n : pending) EXPECT_NE(n["id"], fiveDays) << "shown once: not handed over again";
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(DesktopRemindersTest, ACompanionKilledBeforeItsTimeLeavesTheReminderToTheNextStartShownOnce) {
    const std::string data = (dir / "data").string();
    ASSERT_TRUE(SeedReturningPlayer(data));
    auto store = engine::SettingsStore::Open(data, nullptr);
    ASSERT_TRUE(store);
    store->SetString(LocalNotificationsManager::PREFS_FIRST_TIME_LAUNCHED, "3/1/2027 10:00:00 AM");
    const int fiveDays = LocalNotificationsManager::IdOf("5-days");
    // Due at 10:01:00. The first run lasts 20 frames of 0.05 s, one second, so the reminder is
    // still pending when it ends; the second start, at 10:05, is four minutes late for it.
    store->SetString(engine::sdk::LocalNotificationList::PREFS_PENDING,
                     engine::sdk::PendingToJson({{fiveDays, 60, 1805018400000 + 60000, "Gifts are waiting!", "Open Grainfall"}}));
    ASSERT_TRUE(store->Commit());
    store.reset();
    const std::string prefix = "DBUS_SESSION_BUS_ADDRESS=" + bus + " ";
    const std::string common = "--headless --desktop-notifications --fixed-dt 0.05 --frames 20 --data-dir " + data;
    AppRun first = RunApp(common + " --now 2027-03-14T10:00:00Z", prefix);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The companion waits a minute for it; it is killed outright, and its schedule file torn.
    pid_t companion = 0;
    // Extraction fails while the lock file is missing or empty, so this waits until the
    // companion's pid can be read.
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream lock(dir / "data" / engine::reminders::kLockFile);
        return static_cast<bool>(lock >> companion);
    }, 5));
    // SIGKILL cannot be caught, so the companion gets no chance to tidy up its files.
    kill(companion, SIGKILL);
    std::ofstream(dir / "data" / engine::reminders::kScheduleFile) << "{\"now\":";
    // The next start, past the due time, shows it itself, once.
    AppRun second = RunApp(common + " --now 2027-03-14T10:05:00Z", prefix);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    ASSERT_TRUE(WaitFor([&] { return !Shown().empty(); }, 5));
    AppRun third = RunApp(common + " --now 2027-03-14T10:06:00Z", prefix);
    ASSERT_EQ(third.exitCode, 0) << third.output;
    // Leaves time for a duplicate to reach the record before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int gifts = 0;
    for (const auto& n : Shown()) gifts += n["summary"] == "Gifts are waiting!" ? 1 : 0;
    EXPECT_EQ(gifts, 1);
}

// Runs the companion directly, with no session bus address in its environment, so neither the
// fixture nor dbus-daemon is needed.
TEST(RemindersCompanionTest, ADamagedScheduleIsReportedAndLeftToTheGame) {
    const TempDir tmp("grainfall-companion");
    const fs::path& dir = tmp.path();
    std::ofstream(dir / engine::reminders::kScheduleFile) << "{\"now\": 5, \"notifications\": [{\"id\": \"x\"";
    const std::string command = std::string("env -u DBUS_SESSION_BUS_ADDRESS ") + GRAINFALL_REMINDERS_PATH +
                                " --data-dir " + dir.string() + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[512];
    std::string out;
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose returns a wait status, from which the exit code has to be extracted.
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("grainfall-reminders: the schedule " + (dir / engine::reminders::kScheduleFile).string() +
                       " cannot be read (not a schedule); the game rebuilds it at its next start"),
              std::string::npos)
        << out;

    // A torn last line of the shown record is skipped; the rest counts.
    std::ofstream(dir / engine::reminders::kShownFile) << "67492 1805018400000\nnot a line\n67493 18050184";
    // The last line still reads as two numbers; its missing newline and a time of 8 digits instead
    // of 13 show that it was cut off.
    const auto shown = engine::reminders::ReadShown((dir / engine::reminders::kShownFile).string());
    EXPECT_EQ(shown, (std::vector<std::pair<int, int64_t>>{{67492, 1805018400000}}));
}

} // namespace
