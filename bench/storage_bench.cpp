// The settings store's frame cost: a 4 KB record written and committed (one fsync), against the
// disk's own floor for a durable 4 KB write, and the reads the game makes every frame.
// The files go beside the executable (the build directory, on the repository's disk) unless
// GRAINFALL_BENCH_DIR names another place.
// Run: grainfall_bench --benchmark_filter=Settings --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/storage/SettingsStore.h"
#include "support/BenchDisk.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct BenchDir : TempDir {
    BenchDir() : TempDir("storage-bench", BenchDisk()) {}
    const std::string path = string();
};

std::string Record(char fill) { return std::string(4096, fill); }

void BM_SettingsCommit4KText(benchmark::State& state) {
    BenchDir dir;
    std::string error;
    auto store = engine::SettingsStore::Open(dir.path, &error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string record = Record('r');
    unsigned n = 0;
    for (auto _ : state) {
        // A different text every frame, or the store would rightly skip the write.
        for (int i = 0; i < 8; ++i) record[i] = static_cast<char>('a' + ((n >> (i * 4)) & 15));
        ++n;
        store->SetString("game-stats", record);
        if (!store->Commit()) state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_SettingsCommit4KText)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Fdatasync4K(benchmark::State& state) {
    BenchDir dir;
    const std::string path = dir.path + "/floor.bin";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    const std::string block = Record('f');
    // The block exists before timing, so each write is a pure overwrite: the cheapest durable write.
    if (::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0)
        state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        if (::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0)
            state.SkipWithError("write failed");
    }
    ::close(fd);
}
BENCHMARK(BM_Fdatasync4K)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A store as the game has it: a few dozen small keys beside the 4 KB progress record.
std::unique_ptr<engine::SettingsStore> FilledStore(const BenchDir& dir, benchmark::State& state) {
    std::string error;
    auto store = engine::SettingsStore::Open(dir.path, &error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    for (int i = 0; i < 40; ++i) store->SetInt("counter_" + std::to_string(i), i);
    store->SetInt("games_played", 12);
    store->SetString("game-stats", Record('g'));
    store->Save();
    return store;
}

void BM_SettingsGetInt(benchmark::State& state) {
    BenchDir dir;
    auto store = FilledStore(dir, state);
    if (!store) return;
    for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("games_played"));
}
BENCHMARK(BM_SettingsGetInt)->UseRealTime();

void BM_SettingsGetString4K(benchmark::State& state) {
    BenchDir dir;
    auto store = FilledStore(dir, state);
    if (!store) return;
    for (auto _ : state) benchmark::DoNotOptimize(store->GetString("game-stats"));
}
BENCHMARK(BM_SettingsGetString4K)->UseRealTime();

} // namespace
