// A key press to the carried piece's move: the arrow that moves a piece lifted by the keys, in the
// game scene as the app builds it. Each iteration is one whole headless frame with a fresh arrow
// press (left and right in turn); the counter "late" counts the frames in which the hovered slot
// or the piece had not moved yet by the end of the frame of the press (0: no extra frame).
// Run (Release): grainfall_bench --benchmark_filter=KeyPress --benchmark_repetitions=10
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/tween/Tween.h"
#include "game/core/GameManager.h"
#include "game/input/KeyboardPlay.h"
#include "game/scenes/GameScene.h"
#include "support/FreshEngine.h"

namespace {

class KeyWorld {
public:
    KeyWorld() {
        FreshEngine();
        engine::Settings::DeleteAll();
        app = std::make_unique<engine::Application>(platform);
        std::string error;
        Grainfall::LoadGameContent(error);
        engine::SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        engine::SceneManager::LoadSceneNow(0);
        app->RunFrame();
        gm = GameManager::instance;
        gm->StartGame();
        gm->previewContainer->OverridePiece(gm->CreatePiece(PieceScheme({{0, 0}})), 0);
        app->RunFrame();
        engine::Input::QueueKey(engine::KeyCode::Alpha1, true);
        app->RunFrame();
        engine::Input::QueueKey(engine::KeyCode::Alpha1, false);
        app->RunFrame();
    }
    ~KeyWorld() { EndWorld(app); }

    engine::HeadlessPlatform platform{1.0 / 60};
    std::unique_ptr<engine::Application> app;
    GameManager* gm = nullptr;
};

void BM_KeyPressToPieceMoveFrame(benchmark::State& state) {
    KeyWorld w;
    KeyboardPlay* keys = KeyboardPlay::Instance;
    if (!keys || !keys->Carrying()) {
        state.SkipWithError("no piece carried by the keys");
        return;
    }
    bool right = true;
    int64_t late = 0, frames = 0;
    for (auto _ : state) {
        const engine::KeyCode press = right ? engine::KeyCode::RightArrow : engine::KeyCode::LeftArrow;
        const engine::KeyCode release = right ? engine::KeyCode::LeftArrow : engine::KeyCode::RightArrow;
        const engine::Vector2Int before = keys->cursor();
        const engine::Vector3 at = w.gm->selectedPiece->transform()->position();
        engine::Input::QueueKey(release, false);
        engine::Input::QueueKey(press, true);
        w.app->RunFrame();
        state.PauseTiming();
        const bool moved = keys->cursor() != before && w.gm->previousHoverCell == keys->cursor() &&
                           w.gm->selectedPiece->transform()->position().x != at.x;
        late += moved ? 0 : 1;
        ++frames;
        right = !right;
        state.ResumeTiming();
    }
    state.counters["late"] = static_cast<double>(late);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_KeyPressToPieceMoveFrame);

} // namespace
