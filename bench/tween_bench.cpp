/*
 * Times one application frame over 10,000 objects and 1,000 waiting routines, with a tween on each
 * object or with none, so the gap between the two results is the tweens' share. Both benchmarks
 * share one function, which builds the scene, runs one untimed frame and then times a frame per
 * iteration. Tweens, routines and scenes are global state, so it clears them before building and
 * again at the end.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/routines/Routine.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace {

struct Waiter : engine::Component {};

// At 1/60 s a frame, 100 s is about 6,000 frames, so shorter runs never see a routine finish.
engine::Routine WaitLong() {
    co_await engine::WaitForSeconds(100);
}

// One frame of a busy scene: 10,000 objects, each with a live tween of a kind the game leans on,
// plus 1,000 routines waiting out a long delay. Without tweens it gives the scene's own share.
void RunBusyFrame(benchmark::State& state, bool withTweens) {
    using namespace engine;
    Routines::Clear();
    SceneManager::Reset();
    Time::Reset();
    Tweens::Clear();
    HeadlessPlatform platform(1.0 / 60.0);
    Application app(platform);

    constexpr int kTweens = 10000;
    constexpr int kRoutines = 1000;
    // Sized once and never grown, because the tweens below keep raw pointers to its elements.
    std::vector<float> alphas(kTweens, 1.0f);
    for (int i = 0; i < kTweens; ++i) {
        Transform* t = GameObject::Create("cell")->transform();
        t->position(Vector3(static_cast<float>(i % 100), static_cast<float>(i / 100), 0));
        if (!withTweens) continue;
        // Gives 2,500 tweens of each kind; the move stays live through its 1,000 s length, the
        // others by looping without end.
        switch (i % 4) {
        case 0:
            Tweens::Move(t, Vector3(0, -50, 0), 1000.0f);
            break;
        case 1:
            Tweens::Scale(t, 1.2f, 0.6f).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::InOutSine);
            break;
        case 2: {
            float* a = &alphas[static_cast<size_t>(i)];
            Tweens::To([a] { return *a; }, [a](float v) { *a = v; }, 0.0f, 0.4f)
                .SetLoops(-1, LoopType::Yoyo)
                .SetTarget(t);
            break;
        }
        default:
            Tweens::Rotate(t, Vector3(0, 0, 90), 0.8f)
                .SetLoops(-1, LoopType::Incremental)
                .SetEase(Ease::Linear);
            break;
        }
    }
    auto* host = GameObject::Create("routines")->AddComponent<Waiter>();
    for (int i = 0; i < kRoutines; ++i)
        host->StartCoroutine(WaitLong());

    app.RunFrame(); // every tween takes its start value
    for (auto _ : state)
        app.RunFrame();

    state.counters["tweens"] = static_cast<double>(Tweens::Count());
    state.counters["routines"] = static_cast<double>(Routines::Count());
    // Must come before the function returns, while the floats that the tween lambdas point to
    // still exist.
    Tweens::Clear();
    Routines::Clear();
    SceneManager::Reset();
}

void BM_TweensAndRoutinesFrame(benchmark::State& state) {
    RunBusyFrame(state, true);
}
BENCHMARK(BM_TweensAndRoutinesFrame)->Unit(benchmark::kMicrosecond);

void BM_SameSceneWithoutTweensFrame(benchmark::State& state) {
    RunBusyFrame(state, false);
}
BENCHMARK(BM_SameSceneWithoutTweensFrame)->Unit(benchmark::kMicrosecond);

} // namespace
