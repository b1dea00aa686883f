// The real app in a window whose X server goes away in the middle of a game: it says so, keeps
// what was played, and ends with a failure code instead of crashing in its own teardown.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/AppRunner.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool Connects(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// An X server of the test's own on a free display, reached through its local socket only. The
// display number is picked here (the server's own pick, -displayfd, now and then failed to report
// it on a busy machine): numbers from a spot of this process's own, skipping any that is taken.
class OwnXServer {
public:
    OwnXServer() {
        const int first = 200 + static_cast<int>(getpid() % 500);
        for (int n = first; n < first + 20 && display_.empty(); ++n) {
            const std::string number = std::to_string(n);
            if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                const std::string name = ":" + number;
                execlp("Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "720x1280x24",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) return;
            // Up once its socket takes a connection; a server that ends first lost the number.
            const std::string socketPath = "/tmp/.X11-unix/X" + number;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            bool ended = false;
            while (std::chrono::steady_clock::now() < deadline) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                if (Connects(socketPath)) {
                    pid_ = pid;
                    display_ = ":" + number;
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            if (display_.empty() && !ended) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~OwnXServer() { Kill(); }

    const std::string& display() const { return display_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace

TEST(DisplayLossTest, TheGameKeepsItsProgressAndQuitsCleanlyWhenTheXServerGoesAway) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "needs Xvfb";
    TempDir dir{"grainfall-xloss"};
    const std::string data = (dir / "data").string();
    ASSERT_TRUE(SeedReturningPlayer(data));
    OwnXServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

    // Starts a Standard game, says so, then plays on far longer than the test waits.
    const fs::path playing = dir / "playing.json";
    const fs::path script = dir.Write("play.txt", AfterStartup("wait 0.5\ntap 360 520\nwait 1\n"
                                                               "state " + playing.string() + "\nwait 120\n"));
    auto run = std::async(std::launch::async, [&] {
        return RunApp("--size 720x1280 --seed 7 --data-dir " + data + " --script " + script.string(),
                      "DISPLAY=" + x.display() + " ");
    });
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(playing) && std::chrono::steady_clock::now() < deadline &&
           run.wait_for(100ms) == std::future_status::timeout) {
    }
    ASSERT_TRUE(fs::exists(playing)) << "the game never got going";
    std::this_thread::sleep_for(300ms); // a few frames after the state was written
    x.Kill();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << "the game did not notice the display went away";
    const AppRun r = run.get();

    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("[error] SdlPlatform: the connection to the display was lost; the game quits"),
              std::string::npos)
        << r.output;
    for (const char* crash : {"corrupted", "double free", "Segmentation", "AddressSanitizer", "runtime error"})
        EXPECT_EQ(r.output.find(crash), std::string::npos) << crash << "\n" << r.output;

    // The game that was started is in the store, in progress, as the next launch will resume it.
    std::ifstream f(playing);
    const nlohmann::json state = nlohmann::json::parse(f, nullptr, false);
    ASSERT_EQ(state["game"]["state"], "Active") << state.dump();
    std::string error;
    auto store = engine::SettingsStore::Open(data, &error);
    ASSERT_TRUE(store) << error;
    const nlohmann::json stats = nlohmann::json::parse(store->GetString(GameStats::PREFS_GAME_STATS), nullptr, false);
    ASSERT_TRUE(stats.is_object());
    EXPECT_EQ(stats["gameState"], 0) << stats.dump(); // Active
    EXPECT_TRUE(stats.contains("currentStateFrame") && !stats["currentStateFrame"].is_null()) << stats.dump();
}
