// LogEvent on the main thread with the desktop's event file: the call itself and the frame's
// durable append of its events (one transaction a frame).
#include <benchmark/benchmark.h>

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
void BM_LogEventWithFrameAppend(benchmark::State& state) {
    const TempDir tmp("grainfall-bench-events");
    const fs::path dir = tmp / "events";
    {
        engine::sdk::SqliteEventQueue queue(dir.string(), [] { return std::string("bench"); });
        queue.uploads = false;
        engine::sdk::Analytics::Provide(&queue);
        // LogEvent drops events while no manager lives.
        engine::GameObject* owner = engine::GameObject::Create("Analytics Manager");
        owner->AddComponent<AnalyticsManager>();
        engine::Log::SetConsoleLevel(engine::LogLevel::Warning);
        const int perFrame = static_cast<int>(state.range(0));
        for (auto _ : state) {
            for (int i = 0; i < perFrame; ++i) AnalyticsManager::LogEvent("ads_revive", 0);
            queue.Flush();
        }
        state.SetItemsProcessed(state.iterations() * perFrame);
        engine::DestroyImmediate(owner);
        AnalyticsManager::instance = nullptr;
        engine::sdk::Analytics::Provide(nullptr);
        engine::Log::SetConsoleLevel(engine::LogLevel::Info);
    }
}
BENCHMARK(BM_LogEventWithFrameAppend)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace
