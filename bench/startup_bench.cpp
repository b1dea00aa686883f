// The start-up as the app runs it headless at 20 frames a second: the start-up scene is built, the
// consent question answered (early, late, or at an earlier launch) and the game scene built and
// switched to. Wall time is the cost of the whole start-up on this machine; the counters are the
// frame-clock figures that matter to the player:
//   beyond_ms  game scene arrival after the later of "5 s since the load began" and "the answer's
//              0.25 s fade ended"
//   arrival_s  game scene arrival, seconds after the background load began
// Run: grainfall_bench --benchmark_filter=Startup --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/ads/ConsentScreen.h"
#include "game/core/GameStats.h"
#include "game/core/InitializationScreen.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/StartupScene.h"
#include "support/FreshEngine.h"

namespace {

constexpr double kFrameSeconds = 0.05;

struct Outcome {
    double arrival = -1;    // after the load began
    double beyond = -1;     // after the earliest moment allowed
};

// Taps Accept from inside a frame, as a finger's tap arrives, once the clock reaches answerAt.
class Answerer : public engine::Component {
public:
    double answerAt = 0;
    double answeredAt = -1;

protected:
    void Update() override {
        if (answeredAt >= 0 || engine::Time::timeSinceStartScaled() < answerAt - 1e-9) return;
        if (auto* screen = engine::FindObjectOfType<Lumora::UI::ConsentScreen>()) {
            screen->OnClick_Accept();
            answeredAt = engine::Time::timeSinceStartScaled();
        }
    }
};

// answerAt < 0: a returning player, answered at an earlier launch.
Outcome RunStartup(double answerAt) {
    FreshEngine();
    engine::Settings::DeleteAll();
    if (answerAt < 0) {
        Lumora::UI::ConsentScreen::HasConsent(true);
        GameStats stats;
        stats.isFirstPlay = false;
        engine::Settings::SetString(GameStats::PREFS_GAME_STATS, stats.ToJson());
    }
    engine::HeadlessPlatform platform(kFrameSeconds);
    Outcome out;
    {
        engine::Application app(platform);
        engine::SceneManager::AddToBuild("Startup",
                                         [](engine::Scene& s) { Grainfall::BuildStartupScene(s); });
        engine::SceneManager::AddToBuild("Game", [](engine::Scene& s) { Grainfall::BuildGameScene(s); });
        engine::SceneManager::LoadSceneNow(0);
        engine::Ref<Answerer> answerer;
        if (answerAt >= 0) {
            answerer = engine::GameObject::Create("Answerer")->AddComponent<Answerer>();
            answerer->answerAt = answerAt;
        }
        double loadStarted = -1;
        double answered = answerAt < 0 ? 0 : -1;
        while (engine::SceneManager::GetActiveScene().name() != "Game" &&
               engine::Time::timeSinceStartScaled() < 30) {
            app.RunFrame();
            if (loadStarted < 0 && InitializationScreen::instance)
                loadStarted = InitializationScreen::instance->loadStartedAt();
            if (answerer) answered = answerer->answeredAt;
        }
        if (engine::SceneManager::GetActiveScene().name() == "Game") {
            // The switch happens at the very end of the frame that allowed it.
            const double arrived = engine::Time::timeSinceStartScaled();
            out.arrival = arrived - loadStarted;
            out.beyond = arrived - std::max(loadStarted + 5.0, answered + 0.25);
        }
        engine::Tweens::Clear();
        engine::Routines::Clear();
        engine::SceneManager::Reset();
    }
    engine::Settings::DeleteAll();
    GameStats::ResetInstance();
    return out;
}

void Report(benchmark::State& state, double answerAt) {
    Outcome last;
    for (auto _ : state) {
        last = RunStartup(answerAt);
        benchmark::DoNotOptimize(last.arrival);
    }
    if (last.arrival < 0) state.SkipWithError("the game scene never came");
    state.counters["arrival_s"] = last.arrival;
    // To the microsecond: the frame clock's sums leave digits far below that (and + 0.0 turns a
    // rounded -0 into 0).
    state.counters["beyond_ms"] = std::round(last.beyond * 1e6) / 1e3 + 0.0;
}

void BM_StartupReturningPlayer(benchmark::State& state) { Report(state, -1); }
void BM_StartupAnsweredAt3s(benchmark::State& state) { Report(state, 3.0); }
void BM_StartupAnsweredAt7s(benchmark::State& state) { Report(state, 7.0); }

} // namespace

BENCHMARK(BM_StartupReturningPlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupAnsweredAt3s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupAnsweredAt7s)->Unit(benchmark::kMillisecond);
