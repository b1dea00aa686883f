// The cost of one undo step (the revive's kind: no power-up spent, nothing saved) with a full
// board on one side of it: the board kept as it is, thrown off block by block, or rebuilt from
// nothing. Only UndoMove is timed; the throws' animations and the removals run in later frames and
// are not. Each step also rebuilds the whole tray.
// Run: grainfall_bench --benchmark_filter=Undo --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "support/ControllerScene.h"
#include "support/FreshEngine.h"

using engine::Vector2Int;

namespace {

const PieceScheme kCorner({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}});
const PieceScheme kLine({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
const PieceScheme kSquare({{0, 0}, {1, 0}, {0, 1}, {1, 1}});

class World {
public:
    World() {
        FreshEngine();
        app = std::make_unique<engine::Application>(platform);
        const ControllerScene scene = BuildControllerScene({});
        grid = scene.grid;
        tray = scene.tray;
        controller = scene.controller;
    }
    ~World() { EndWorld(app); }

    void FillBoard() {
        const auto block = BoardPrefabs::BlockTemplate();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if (!grid->elements(x, y)) {
                    Cell* cell = block.Instantiate(grid->GetCellPosition(x, y), engine::Quaternion::identity());
                    cell->gridPosition = Vector2Int(x, y);
                    cell->transform()->SetParent(grid->transform());
                    grid->elements(x, y) = cell;
                }
    }
    // Blocks thrown by the last step and blocks still on the board both go at once.
    void EmptyBoard(std::vector<engine::Ref<Cell>>& thrown) {
        for (engine::Ref<Cell>& slot : grid->elements.occupiedPositions) {
            thrown.push_back(slot);
            slot = nullptr;
        }
        for (const engine::Ref<Cell>& cell : thrown)
            if (cell) engine::DestroyImmediate(cell->gameObject());
        thrown.clear();
    }
    void DealTray() {
        const PieceScheme* shapes[] = {&kCorner, &kLine, &kSquare};
        for (int i = 0; i < 3; ++i) {
            Piece* piece = controller->CreatePiece(*shapes[i]);
            tray->OverridePiece(piece, i);
            piece->SetLocked(i == 1);
        }
    }
    GameStateFrame Capture() {
        controller->CaptureCurrentGameState();
        GameStateFrame frame = controller->gameStateFrames.back();
        controller->gameStateFrames.clear();
        return frame;
    }

    engine::HeadlessPlatform platform{1.0 / 60.0};
    std::unique_ptr<engine::Application> app;
    GridCells* grid = nullptr;
    PiecePreviewContainer* tray = nullptr;
    GameManager* controller = nullptr;
};

enum class Target { FullBoard, EmptyBoard };

// The board is full when UndoMove is called; the frame it steps back to is full or empty.
void UndoFromFullBoard(benchmark::State& state, Target target) {
    World world;
    world.DealTray();
    std::vector<engine::Ref<Cell>> thrown;
    if (target == Target::FullBoard) world.FillBoard();
    const GameStateFrame back = world.Capture();
    world.FillBoard();
    const GameStateFrame now = world.Capture();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (target == Target::EmptyBoard) {
            // The last step emptied the slots; its blocks are still flying.
            for (const engine::Ref<Cell>& cell : thrown)
                if (cell) engine::DestroyImmediate(cell->gameObject());
            world.FillBoard();
            thrown = world.grid->elements.occupiedPositions;
        }
        // The replaced tray pieces leave at the end of a frame.
        if (++n % 64 == 0) {
            engine::Tweens::Clear();
            world.app->RunFrame();
        }
        world.controller->gameStateFrames = {back, now};
        state.ResumeTiming();
        world.controller->UndoMove(false);
    }
    if (world.controller->gameStateFrames.size() != 1) state.SkipWithError("the undo did not step back");
}

void BM_UndoMoveFullBoardKept(benchmark::State& state) { UndoFromFullBoard(state, Target::FullBoard); }
BENCHMARK(BM_UndoMoveFullBoardKept)->Unit(benchmark::kMicrosecond);

void BM_UndoMoveFullBoardThrownOff(benchmark::State& state) { UndoFromFullBoard(state, Target::EmptyBoard); }
BENCHMARK(BM_UndoMoveFullBoardThrownOff)->Unit(benchmark::kMicrosecond);

// An empty board stepped back to a full one: 81 new blocks from the template.
void BM_UndoMoveFullBoardRebuilt(benchmark::State& state) {
    World world;
    world.DealTray();
    world.FillBoard();
    const GameStateFrame back = world.Capture();
    std::vector<engine::Ref<Cell>> thrown;
    world.EmptyBoard(thrown);
    const GameStateFrame now = world.Capture();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.EmptyBoard(thrown);
        if (++n % 64 == 0) {
            engine::Tweens::Clear();
            world.app->RunFrame();
        }
        world.controller->gameStateFrames = {back, now};
        state.ResumeTiming();
        world.controller->UndoMove(false);
    }
    if (world.controller->gameStateFrames.size() != 1) state.SkipWithError("the undo did not step back");
}
BENCHMARK(BM_UndoMoveFullBoardRebuilt)->Unit(benchmark::kMicrosecond);

} // namespace
