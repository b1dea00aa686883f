// LogEvent on the main thread with the desktop's event file: the call itself and the frame's
// hand-over of its events to the writer thread (which appends them in one transaction), as the
// game runs it; and the same with the append on the main thread, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/SqliteEventQueue.h"
#include "engine/storage/Settings.h"
#include "game/services/AnalyticsManager.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// events per frame = state.range(0); one iteration is one frame: the events logged, then written.
void LogEventFrames(benchmark::State& state, bool writerThread) {
    const TempDir tmp("grainfall-bench-events");
    const fs::path dir = tmp / "events";
    {
        engine::sdk::SqliteEventQueue queue(dir.string(), [] { return std::string("bench"); });
        queue.uploads = false;
        queue.UseWriterThread(writerThread);
        engine::sdk::Analytics::Provide(&queue);
        // LogEvent drops events while no manager lives.
        engine::GameObject* owner = engine::GameObject::Create("Analytics Manager");
        owner->AddComponent<AnalyticsManager>();
        engine::Log::SetConsoleLevel(engine::LogLevel::Warning);
        const int perFrame = static_cast<int>(state.range(0));
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < perFrame; ++i) AnalyticsManager::LogEvent("ads_revive", 0);
            queue.Commit();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // A frame of the game lasts far longer than the writer's append: the next hand-over
            // finds it idle. Waiting here, untimed, keeps the loop that way.
            queue.Settle();
        }
        queue.Flush();
        if (queue.Stored() < state.iterations() * perFrame * 2) state.SkipWithError("events were lost");
        state.SetItemsProcessed(state.iterations() * perFrame);
        engine::DestroyImmediate(owner);
        AnalyticsManager::instance = nullptr;
        engine::sdk::Analytics::Provide(nullptr);
        engine::Log::SetConsoleLevel(engine::LogLevel::Info);
    }
}
void BM_LogEventWriterThread(benchmark::State& state) { LogEventFrames(state, true); }
void BM_LogEventAppendInFrame(benchmark::State& state) { LogEventFrames(state, false); }
BENCHMARK(BM_LogEventWriterThread)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogEventAppendInFrame)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
