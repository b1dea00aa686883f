// The settings store's commit of the 4 KB progress record against the floor of the same disk: a
// bare 4 KB pwrite + fdatasync. They alternate one by one in the same process (the order turning
// each round), so a busy machine slows both alike, and each figure quoted is the median of the
// per-pair ratios.
//   grainfall_commit_bench [--pairs N] [--dir DIR] [--writer-thread]
// With --writer-thread the store hands its batch to its writer thread, and a second floor hands
// the bare write to a thread the same way (engine::StoreWriter), so the hand-over is paid on both
// sides. The commit is then timed twice: until its write returns on the writer (durable there),
// against the threaded floor's write returning on its thread; and until the main thread sees it
// durable (Save), against the threaded floor's Wait. The main thread's part (Commit) is reported
// on its own, and each figure against the bare floor as well.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/SettingsStore.h"
#include "engine/storage/SqliteSettingsBackend.h"
#include "engine/storage/StoreWriter.h"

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

std::atomic<Clock::rep> g_written{0}; // when the last write returned, on whichever thread made it
void StampWritten() { g_written.store(Clock::now().time_since_epoch().count(), std::memory_order_release); }
Clock::time_point Written() { return Clock::time_point(Clock::duration(g_written.load(std::memory_order_acquire))); }

// The store's own backend, stamping the moment each batch is durable.
class StampingBackend final : public engine::SettingsBackend {
public:
    explicit StampingBackend(std::unique_ptr<engine::SettingsBackend> inner) : inner_(std::move(inner)) {}
    bool LoadAll(engine::SettingsMap& out, std::string* error) override { return inner_->LoadAll(out, error); }
    bool Apply(const engine::SettingsBatch& batch, std::string* error) override {
        const bool ok = inner_->Apply(batch, error);
        StampWritten();
        return ok;
    }
    std::string Location() const override { return inner_->Location(); }

private:
    std::unique_ptr<engine::SettingsBackend> inner_;
};

bool WriteFloor(int fd, const std::vector<char>& page) {
    const bool ok = ::pwrite(fd, page.data(), page.size(), 0) == static_cast<ssize_t>(page.size()) && ::fdatasync(fd) == 0;
    StampWritten();
    return ok;
}

struct Figure {
    const char* name;
    std::vector<double> game = {}, floor = {}, ratio = {};
    void Add(double g, double f) {
        game.push_back(g);
        floor.push_back(f);
        ratio.push_back(g / f);
    }
    void Print(const char* floorName) const {
        std::printf("%s: median %.1f us, %s %.1f us, ratio pair by pair %.2f, means %.1f / %.1f us (%.2f)\n", name,
                    Median(game), floorName, Median(floor), Median(ratio), Mean(game), Mean(floor),
                    Mean(game) / Mean(floor));
    }
};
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
    std::unique_ptr<engine::SqliteSettingsBackend> sqlite = engine::SqliteSettingsBackend::Open(dir, &error);
    if (!sqlite) {
        std::fprintf(stderr, "commit bench: %s\n", error.c_str());
        return 1;
    }
    auto store = std::make_unique<engine::SettingsStore>(std::make_unique<StampingBackend>(std::move(sqlite)));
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
    // The threaded floor has a file of its own, as the store has its own.
    const std::string threadFloorPath = dir + "/floor-thread.bin";
    const int threadFd = ::open(threadFloorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (threadFd < 0) {
        std::perror("commit bench: floor file");
        return 1;
    }
    std::vector<char> page(4096, 'x');
    if (!WriteFloor(fd, page) || !WriteFloor(threadFd, page)) return 1;
    // The floor's own thread, handed its write exactly as the store hands its batch.
    std::unique_ptr<engine::StoreWriter> floorThread;
    if (writerThread) floorThread = std::make_unique<engine::StoreWriter>();

    Figure inFrame{"commit of the 4 KB record on the main thread (until durable)"};
    Figure onWriter{"commit until durable on the writer thread (its write returns)"};
    Figure onWriterBare{"the same against the bare floor"};
    Figure seen{"commit until the main thread sees it durable (Save)"};
    Figure seenBare{"the same against the bare floor"};
    std::vector<double> mainThread;
    bool failed = false;
    for (int n = 0; n < pairs + 5 && !failed; ++n) {
        double commitUs = 0, writtenUs = 0, bareUs = 0, threadWrittenUs = 0, threadSeenUs = 0, mainUs = 0;
        auto commit = [&] {
            store->SetString("game-stats", Record(n));
            const auto t0 = Clock::now();
            store->Commit();
            const auto t1 = Clock::now();
            store->Save();
            const auto t2 = Clock::now();
            mainUs = Micros(t1 - t0);
            commitUs = Micros(t2 - t0);
            writtenUs = Micros(Written() - t0);
        };
        auto bare = [&] {
            page[0] = static_cast<char>('a' + n % 26);
            const auto f0 = Clock::now();
            failed = failed || !WriteFloor(fd, page);
            bareUs = Micros(Clock::now() - f0);
        };
        auto threaded = [&] {
            if (!floorThread) return;
            page[1] = static_cast<char>('a' + n % 26);
            bool ok = true;
            const auto f0 = Clock::now();
            floorThread->Start([&] { ok = WriteFloor(threadFd, page); });
            floorThread->Wait();
            const auto f1 = Clock::now();
            failed = failed || !ok;
            threadSeenUs = Micros(f1 - f0);
            threadWrittenUs = Micros(Written() - f0);
        };
        // Which goes first turns each round: whatever runs right after another write finds the
        // disk and the caches in a different state.
        switch (n % 3) {
        case 0: commit(); bare(); threaded(); break;
        case 1: bare(); threaded(); commit(); break;
        default: threaded(); commit(); bare(); break;
        }
        if (n < 5) continue; // warm-up
        mainThread.push_back(mainUs);
        if (!writerThread) {
            inFrame.Add(commitUs, bareUs);
            continue;
        }
        onWriter.Add(writtenUs, threadWrittenUs);
        onWriterBare.Add(writtenUs, bareUs);
        seen.Add(commitUs, threadSeenUs);
        seenBare.Add(commitUs, bareUs);
    }
    ::close(fd);
    ::close(threadFd);
    if (failed) {
        std::fprintf(stderr, "commit bench: a floor write failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%d pairs%s\n", pairs, writerThread ? ", writer thread" : ", in the frame");
    if (!writerThread) {
        inFrame.Print("floor (4 KB pwrite + fdatasync)");
    } else {
        onWriter.Print("floor's write returning on its thread");
        onWriterBare.Print("bare floor");
        seen.Print("floor handed to a thread and waited for");
        seenBare.Print("bare floor");
    }
    std::printf("main thread's part of a committing frame: median %.1f us%s\n", Median(mainThread),
                writerThread ? " (writer thread)" : " (on the main thread)");
    floorThread.reset();
    store.reset();
    fs::remove_all(dir, ec);
    return 0;
}
