/*
 * Passes state between two processes through small files in one data directory and lets one of
 * them start or stop the other. A schedule goes out as JSON that replaces the old file whole, and
 * shown notifications come back as lines appended to a log. Whether the companion runs is judged
 * by a flock on the lock file, which the kernel drops when its holder ends; the process id inside
 * only says whom to signal. Failures come back as return values, some with an error text.
 */
#include "engine/platform/desktop/ReminderFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace engine::reminders {

namespace fs = std::filesystem;

std::string PathIn(const std::string& dataDir, const char* name) { return (fs::path(dataDir) / name).string(); }

bool WriteSchedule(const std::string& path, const Schedule& s, std::string* error) {
    nlohmann::json j;
    j["now"] = s.nowMs;
    j["clockGiven"] = s.clockGiven;
    j["action"] = s.actionLabel;
    // PendingToJson returns text; parsing it embeds a real array, which ReadSchedule insists on,
    // rather than a quoted string.
    j["notifications"] = nlohmann::json::parse(sdk::PendingToJson(s.notifications));
    j["open"] = nlohmann::json::array();
    for (const auto& [serviceId, id] : s.open) j["open"].push_back({serviceId, id});
    const std::string text = j.dump();
    // The temporary file sits beside the target because a rename replaces a file in one step only
    // within one filesystem.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // A write may take only part of the text: of 10 bytes, 6 may go first, and the next turn sends
    // the other 4 from offset 6.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (error) *error = temp + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename; otherwise a crash could leave the final name on a file whose
    // contents never reached the disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<Schedule> ReadSchedule(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open it";
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions off, broken JSON gives a discarded value, which fails the is_object test
    // below.
    const nlohmann::json j = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!j.is_object() || !j.contains("now") || !j["now"].is_number_integer() || !j.contains("notifications") ||
        !j["notifications"].is_array()) {
        if (error) *error = "not a schedule";
        return std::nullopt;
    }
    Schedule s;
    s.nowMs = j["now"].get<int64_t>();
    // The type is tested first because value() throws when the key holds another type; a wrong
    // type here counts as false, and as an empty label below.
    s.clockGiven = j.value("clockGiven", nlohmann::json(false)).is_boolean() && j.value("clockGiven", false);
    s.actionLabel = j.value("action", nlohmann::json("")).is_string() ? j.value("action", std::string()) : "";
    // Malformed pairs are skipped one by one: [7, -3] is kept, [-1, 3] is not, as the first number
    // must be unsigned.
    if (j.contains("open") && j["open"].is_array())
        for (const auto& o : j["open"])
            if (o.is_array() && o.size() == 2 && o[0].is_number_unsigned() && o[1].is_number_integer() &&
                o[0].get<uint64_t>() <= UINT32_MAX && o[1].get<int64_t>() >= INT32_MIN && o[1].get<int64_t>() <= INT32_MAX)
                s.open.emplace_back(o[0].get<uint32_t>(), o[1].get<int>());
    int dropped = 0;
    s.notifications = sdk::PendingFromJson(j["notifications"].dump(), &dropped);
    // One unreadable notification rejects the whole schedule, so a caller never works from a
    // partial list.
    if (dropped > 0) {
        if (error) *error = std::to_string(dropped) + " entries cannot be read";
        return std::nullopt;
    }
    return s;
}

bool AppendShown(const std::string& path, int id, int64_t dueMs) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string line = std::to_string(id) + " " + std::to_string(dueMs) + "\n";
    // The line goes out in a single write with its newline last, which is how ReadShown tells a
    // finished line from a cut one.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A missing file gives an empty list. "5 1000\n7 20" gives only (5, 1000); repeated ids are kept
// in file order.
std::vector<std::pair<int, int64_t>> ReadShown(const std::string& path) {
    std::vector<std::pair<int, int64_t>> out;
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    size_t start = 0;
    // Only whole lines: a last line without its end was torn by a kill.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::istringstream words(text.substr(start, end - start));
        long long id = 0, due = 0;
        std::string rest;
        if (!(words >> id >> due) || (words >> rest) || id < INT32_MIN || id > INT32_MAX) continue;
        out.emplace_back(static_cast<int>(id), static_cast<int64_t>(due));
    }
    return out;
}

// The caller must keep the returned descriptor open, since closing it gives up the lock. The id is
// written only once the lock is held, so a losing process cannot overwrite the holder's.
int TakeCompanionLock(const std::string& dataDir) {
    const int fd = TakeLock(PathIn(dataDir, kLockFile));
    if (fd < 0) return -1;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds without the id; a game then waits for it to end by itself.
    }
    return fd;
}

int TakeLock(const std::string& path) {
    // Close-on-exec matters here: a program started later would inherit the descriptor and keep
    // the lock held after this process ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Tests by taking the lock for a moment; the close releases it again. A file that cannot be opened
// counts as free.
bool LockFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

namespace {

// Whether the process is a companion program: a stale id in the lock file may belong to anyone.
bool IsCompanion(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argv0;
    // Arguments in cmdline end in a zero byte, so this reads just the program path. A process that
    // is gone gives an empty string, hence false.
    std::getline(in, argv0, '\0');
    return !argv0.empty() && fs::path(argv0).filename() == kCompanionName;
}

bool CompanionGone(const std::string& dataDir) { return LockFree(PathIn(dataDir, kLockFile)); }

pid_t LockHolder(const std::string& dataDir) {
    std::ifstream in(PathIn(dataDir, kLockFile));
    long long pid = 0;
    // Zero and negative ids would make kill address process groups, and 1 is init; 0 is returned
    // for no usable id.
    if (!(in >> pid) || pid <= 1 || pid > 0x7fffffff) return 0;
    return static_cast<pid_t>(pid);
}

// Tests before looking at the clock, so a condition already met costs no sleep. The steady clock
// keeps the limit unaffected by system time changes.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

bool StopCompanion(const std::string& dataDir, pid_t child) {
    // The child comes first because it may not have taken the lock yet, and the lock test alone
    // would miss it.
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        // waitpid also reaps the child. It returns -1 when there is nothing to wait for, which
        // ends the wait too.
        if (!WaitFor([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, 2.0)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }
    if (CompanionGone(dataDir)) return true;
    const pid_t holder = LockHolder(dataDir);
    // Without a confirmed companion id nothing is signalled; the lock is only given 2 seconds to
    // come free.
    if (holder <= 0 || !IsCompanion(holder)) return WaitFor([&] { return CompanionGone(dataDir); }, 2.0);
    ::kill(holder, SIGTERM);
    if (WaitFor([&] { return CompanionGone(dataDir); }, 2.0)) return true;
    // Checked again, as the id may have passed to another process during the wait.
    if (IsCompanion(holder)) ::kill(holder, SIGKILL);
    return WaitFor([&] { return CompanionGone(dataDir); }, 1.0);
}

pid_t SpawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& logPath,
                    std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in order, so standard error joins the log opened just above.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals survive an exec; clearing both lets the new program be stopped
    // by SIGTERM whatever the caller had set.
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The pointers borrow from `program` and `args`, which outlive the call; the null marks the
    // end of the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted. The process stays
    // the caller's child despite its own session, and StopCompanion can reap it.
    if (rc != 0) {
        if (error) *error = program + ": " + std::strerror(rc);
        return 0;
    }
    return pid;
}

// Empty when the link cannot be read.
std::string ExecutableDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

} // namespace engine::reminders
