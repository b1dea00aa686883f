// Dragging a piece over the board with the hovered slot changing every frame: the drag handle's
// step, the fit test, the match preview and the snapping, in the game scene as the app builds it.
// The scenario is the browser benchmark's too (support/DragScenario.h).
// Run (Release): grainfall_bench --benchmark_filter=Drag --benchmark_repetitions=10
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "support/DragScenario.h"
#include "support/FreshEngine.h"

using engine::Vector2;
using engine::Vector3;

namespace {

class DragWorld {
public:
    DragWorld() {
        FreshEngine();
        engine::Settings::DeleteAll();
        app = std::make_unique<engine::Application>(platform);
        ok = StartDragScenario(*app, scenario, error);
    }
    ~DragWorld() { EndWorld(app); }

    engine::HeadlessPlatform platform{1.0 / 60};
    std::unique_ptr<engine::Application> app;
    DragScenario scenario;
    bool ok = false;
    std::string error;
};

// The controller's drag step alone: handle step, hover slot, fit test, preview, blocked-snap
// test and the smoothing move.
void BM_DragStepHoverChangingEveryFrame(benchmark::State& state) {
    DragWorld w;
    InputManager* input = InputManager::Instance;
    const engine::Camera* camera = engine::Camera::main();
    if (!w.ok || !input || !camera) {
        state.SkipWithError(w.ok ? "no input router or camera" : w.error.c_str());
        return;
    }
    GameManager* gm = w.scenario.gm;
    for (auto _ : state) {
        const Vector2 p = w.scenario.Next();
        input->SetDragHandlerPosition(camera->ScreenToWorldPoint(Vector3(p.x, p.y, 10)));
        gm->DragPiece();
    }
}
BENCHMARK(BM_DragStepHoverChangingEveryFrame);

// A whole headless frame of the scene with the finger moving one slot per frame.
void BM_DragFrameHoverChangingEveryFrame(benchmark::State& state) {
    DragWorld w;
    if (!w.ok) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    for (auto _ : state) {
        engine::Input::QueueTouchMove(0, w.scenario.Next());
        w.app->RunFrame();
    }
}
BENCHMARK(BM_DragFrameHoverChangingEveryFrame);

} // namespace
