// The settings store's commit of the 4 KB progress record against the floor of the same disk: a
// bare 4 KB pwrite + fdatasync. The two alternate one by one in the same process, so a busy
// machine slows both alike, and the figure quoted is the median of the per-pair ratios.
//   grainfall_commit_bench [--pairs N] [--dir DIR] [--writer-thread]
// With --writer-thread the store hands its batch to its writer thread; the commit is then timed
// until the batch is durable (Save), and the main thread's part (Commit) is reported on its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/SettingsStore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}
// A progress record's worth of JSON that differs at every commit, as a move makes it.
std::string Record(int n) {
    std::string s = "{\"moves\":" + std::to_string(n) + ",\"board\":\"";
    s.resize(4096 - 2, static_cast<char>('a' + n % 26));
    return s + "\"}";
}
} // namespace

int main(int argc, char** argv) {
    int pairs = 200;
    bool writerThread = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pairs") && i + 1 < argc) pairs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
        else if (!std::strcmp(argv[i], "--writer-thread")) writerThread = true;
    }
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : ".") + "/.cache/grainfall-commit-bench";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);

    std::string error;
    auto store = engine::SettingsStore::Open(dir, &error);
    if (!store) {
        std::fprintf(stderr, "commit bench: %s\n", error.c_str());
        return 1;
    }
    // The game's other keys, so the table looks like a player's.
    for (int k = 0; k < 40; ++k) store->SetInt("key-" + std::to_string(k), k);
    store->Save();
    if (writerThread) store->UseWriterThread(true);

    const std::string floorPath = dir + "/floor.bin";
    const int fd = ::open(floorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("commit bench: floor file");
        return 1;
    }
    std::vector<char> page(4096, 'x');
    if (::pwrite(fd, page.data(), page.size(), 0) != 4096 || ::fdatasync(fd) != 0) return 1;

    std::vector<double> commit, floor, ratio, mainThread;
    for (int n = 0; n < pairs + 5; ++n) {
        store->SetString("game-stats", Record(n));
        const auto t0 = Clock::now();
        store->Commit();
        const auto t1 = Clock::now();
        store->Save();
        const auto t2 = Clock::now();
        page[0] = static_cast<char>('a' + n % 26);
        const auto f0 = Clock::now();
        if (::pwrite(fd, page.data(), page.size(), 0) != 4096 || ::fdatasync(fd) != 0) return 1;
        const auto f1 = Clock::now();
        if (n < 5) continue; // warm-up
        commit.push_back(Micros(t2 - t0));
        mainThread.push_back(Micros(t1 - t0));
        floor.push_back(Micros(f1 - f0));
        ratio.push_back(commit.back() / floor.back());
    }
    ::close(fd);
    std::printf("commit of the 4 KB record (until durable): median %.1f us\n", Median(commit));
    std::printf("floor, 4 KB pwrite + fdatasync:             median %.1f us\n", Median(floor));
    std::printf("ratio, pair by pair:                         median %.2f (%d pairs)\n", Median(ratio), pairs);
    // The log's checkpoints land on a few commits only: the means show what they cost spread out.
    std::printf("means, commit / floor:                       %.1f / %.1f us, ratio %.2f\n", Mean(commit),
                Mean(floor), Mean(commit) / Mean(floor));
    std::printf("main thread's part of a committing frame:    median %.1f us%s\n", Median(mainThread),
                writerThread ? " (writer thread)" : " (on the main thread)");
    store.reset();
    fs::remove_all(dir, ec);
    return 0;
}
