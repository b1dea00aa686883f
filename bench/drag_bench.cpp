// Dragging a piece over the board with the hovered slot changing every frame: the drag handle's
// step, the fit test, the match preview and the snapping, in the game scene as the app builds it.
// Run (Release): grainfall_bench --benchmark_filter=Drag --benchmark_repetitions=10
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "game/scenes/GameScene.h"
#include "support/FreshEngine.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// The game scene with a game started, a board where some hovered slots would clear a row or a
// column, and a single block held by a finger.
class DragWorld {
public:
    DragWorld() {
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
        app->RunFrame();

        GridCells* grid = gm->grid.Get();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if ((y == 4 && x != 4) || (x == 2 && y != 6 && y != 4) || (x + y) % 7 == 0) Put(grid, x, y);

        // Over the empty slots, in a walk that changes the hovered slot at every step.
        for (int y = 0; y < 9; ++y)
            for (int i = 0; i < 9; ++i) {
                const int x = y % 2 ? 8 - i : i;
                if (!grid->elements(x, y)) path.push_back(Pixel(grid->GetCellPosition(x, y)));
            }

        Piece* single = gm->CreatePiece(PieceScheme({{0, 0}}));
        gm->previewContainer->OverridePiece(single, 0);
        app->RunFrame();
        engine::Input::QueueTouchDown(0, Pixel(single->cells.front()->transform()->position()));
        app->RunFrame();
    }
    ~DragWorld() {
        engine::Tweens::Clear();
        engine::Routines::Clear();
        engine::SceneManager::Reset();
        app.reset();
        GameStats::ResetInstance();
        engine::Settings::DeleteAll();
    }

    static Vector2 Pixel(const Vector3& world) {
        const Vector3 p = engine::Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    static void Put(GridCells* grid, int x, int y) {
        Cell* cell = BoardPrefabs::BlockTemplate().Instantiate(grid->GetCellPosition(x, y), engine::Quaternion::identity());
        cell->transform()->SetParent(grid->transform());
        cell->gridPosition = engine::Vector2Int(x, y);
        grid->elements(x, y) = cell;
    }
    // The next slot of the walk, as the handle moved there by the finger would be.
    Vector2 Next() {
        const Vector2 p = path[step % path.size()];
        ++step;
        return p;
    }

    engine::HeadlessPlatform platform{1.0 / 60};
    std::unique_ptr<engine::Application> app;
    GameManager* gm = nullptr;
    std::vector<Vector2> path;
    size_t step = 0;
};

// The controller's drag step alone: handle step, hover slot, fit test, preview, blocked-snap
// test and the smoothing move.
void BM_DragStepHoverChangingEveryFrame(benchmark::State& state) {
    DragWorld w;
    InputManager* input = InputManager::Instance;
    const engine::Camera* camera = engine::Camera::main();
    if (!w.gm->selectedPiece || !input || !camera) {
        state.SkipWithError("no piece picked");
        return;
    }
    for (auto _ : state) {
        const Vector2 p = w.Next();
        input->SetDragHandlerPosition(camera->ScreenToWorldPoint(Vector3(p.x, p.y, 10)));
        w.gm->DragPiece();
    }
}
BENCHMARK(BM_DragStepHoverChangingEveryFrame);

// A whole headless frame of the scene with the finger moving one slot per frame.
void BM_DragFrameHoverChangingEveryFrame(benchmark::State& state) {
    DragWorld w;
    if (!w.gm->selectedPiece) {
        state.SkipWithError("no piece picked");
        return;
    }
    for (auto _ : state) {
        engine::Input::QueueTouchMove(0, w.Next());
        w.app->RunFrame();
    }
}
BENCHMARK(BM_DragFrameHoverChangingEveryFrame);

} // namespace
