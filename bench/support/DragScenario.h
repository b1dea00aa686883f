#pragma once
// The drag benchmarks' scenario, one source for the native benchmark (bench/drag_bench.cpp) and
// the browser's (web/bench/DragFrameBench.cpp): the game scene as the app builds it with a game
// started, a board where some hovered slots would clear a row or a column, a single block held by
// a finger, and a walk over the empty slots that changes the hovered slot at every step.
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/core/GameManager.h"
#include "game/scenes/GameScene.h"
#include "tests/support/ControllerScene.h"

struct DragScenario {
    GameManager* gm = nullptr;
    // Screen pixels of the walk.
    std::vector<engine::Vector2> path;
    size_t step = 0;

    // The next slot of the walk, as the handle moved there by the finger would be.
    engine::Vector2 Next() {
        const engine::Vector2 p = path[step % path.size()];
        ++step;
        return p;
    }
};

inline engine::Vector2 ScreenPixel(const engine::Vector3& world) {
    const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
}

// Builds the scenario in `app` (fresh, on a headless platform); false, saying why in `error`, when
// it cannot.
inline bool StartDragScenario(engine::Application& app, DragScenario& s, std::string& error) {
    if (!Grainfall::LoadGameContent(error)) return false;
    engine::SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
    engine::SceneManager::LoadSceneNow(0);
    app.RunFrame();
    s.gm = GameManager::instance;
    if (!s.gm) {
        error = "no game scene";
        return false;
    }
    s.gm->StartGame();
    app.RunFrame();

    GridCells* grid = s.gm->grid.Get();
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            if ((y == 4 && x != 4) || (x == 2 && y != 6 && y != 4) || (x + y) % 7 == 0) PutBlock(*grid, x, y);
    for (int y = 0; y < 9; ++y)
        for (int i = 0; i < 9; ++i) {
            const int x = y % 2 ? 8 - i : i;
            if (!grid->elements(x, y)) s.path.push_back(ScreenPixel(grid->GetCellPosition(x, y)));
        }

    Piece* single = s.gm->CreatePiece(PieceScheme({{0, 0}}));
    s.gm->previewContainer->OverridePiece(single, 0);
    app.RunFrame();
    engine::Input::QueueTouchDown(0, ScreenPixel(single->cells.front()->transform()->position()));
    app.RunFrame();
    if (!s.gm->selectedPiece) {
        error = "no piece picked";
        return false;
    }
    return true;
}
