// A headless frame of the game scene while a finger drags a block over the board, the hovered slot
// changing every frame (the drag handle, fit test, match preview and snapping), timed frame by
// frame. Built both natively and for WebAssembly (run by node, the browser's engine) by
// web/bench/run-drag-bench, so the two figures come from the very same code.
#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "game/scenes/GameScene.h"

using engine::Vector2;
using engine::Vector3;

namespace {

Vector2 Pixel(const Vector3& world) {
    const Vector3 p = engine::Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
}

void Put(GridCells* grid, int x, int y) {
    Cell* cell = BoardPrefabs::BlockTemplate().Instantiate(grid->GetCellPosition(x, y), engine::Quaternion::identity());
    cell->transform()->SetParent(grid->transform());
    cell->gridPosition = engine::Vector2Int(x, y);
    grid->elements(x, y) = cell;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    engine::HeadlessPlatform platform(1.0 / 60);
    auto app = std::make_unique<engine::Application>(platform);
    std::string error;
    if (!Grainfall::LoadGameContent(error)) {
        std::fprintf(stderr, "drag bench: %s\n", error.c_str());
        return 1;
    }
    engine::SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    engine::SceneManager::LoadSceneNow(0);
    app->RunFrame();
    GameManager* gm = GameManager::instance;
    gm->StartGame();
    app->RunFrame();

    // Some slots filled so that hovering others would clear a row or a column.
    GridCells* grid = gm->grid.Get();
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            if ((y == 4 && x != 4) || (x == 2 && y != 6 && y != 4) || (x + y) % 7 == 0) Put(grid, x, y);
    std::vector<Vector2> path;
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
    if (!gm->selectedPiece) {
        std::fprintf(stderr, "drag bench: no piece picked\n");
        return 1;
    }

    std::vector<double> us;
    us.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        engine::Input::QueueTouchMove(0, path[static_cast<size_t>(i) % path.size()]);
        const auto start = std::chrono::steady_clock::now();
        app->RunFrame();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("drag frame: median %.1f us, p90 %.1f us over %d frames\n", us[us.size() / 2], us[us.size() * 9 / 10],
                frames);

    engine::Tweens::Clear();
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    app.reset();
    return 0;
}
