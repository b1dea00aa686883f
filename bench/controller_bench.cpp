// The game controller's costs: the fit test, the line checks, the playability scan, one placement
// step (in memory, and with the SQLite store committed as the frame loop would), and a whole
// headless game played by a first-fit player.
// Run: grainfall_bench --benchmark_filter=Controller --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/storage/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "game/scenes/GameScene.h"
#include "support/BenchDisk.h"
#include "support/ControllerScene.h"
#include "support/FreshEngine.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::Vector2Int;
using engine::Vector3;

namespace {

PieceScheme Shape(std::vector<Vector2Int> cells) { return PieceScheme(std::move(cells)); }
const PieceScheme kLine5 = Shape({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
const PieceScheme kColumn5 = Shape({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}});
const PieceScheme kCorner5 = Shape({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}});

// A fresh engine with a board, a tray and a controller, as in the game but without interface.
class World {
public:
    explicit World(bool shippedSets = false) {
        FreshEngine();
        app = std::make_unique<engine::Application>(platform);

        std::vector<Pieces> sets;
        Pieces onboarding;
        std::string error;
        if (shippedSets && Grainfall::LoadGameContent(error)) {
            sets = Grainfall::GameContent().pieceSchemes;
            onboarding = Grainfall::GameContent().onboardingPieces;
        } else {
            Pieces single;
            single.schemes = {Shape({{0, 0}})};
            sets = {single};
        }
        engine::ConstructionScope scope;
        const ControllerScene scene = BuildControllerScene(std::move(sets));
        grid = scene.grid;
        tray = scene.tray;
        controller = scene.controller;
        controller->onboardingPieces = onboarding;
    }
    ~World() { EndWorld(app); }

    std::vector<engine::Ref<Cell>> Fill(bool (*filled)(int x, int y)) {
        std::vector<engine::Ref<Cell>> made;
        const auto block = BoardPrefabs::BlockTemplate();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if (filled(x, y) && !grid->elements(x, y)) {
                    Cell* cell = block.Instantiate(grid->GetCellPosition(x, y), engine::Quaternion::identity());
                    cell->gridPosition = Vector2Int(x, y);
                    grid->elements(x, y) = cell;
                    made.emplace_back(cell);
                }
        return made;
    }
    void Deal(const PieceScheme& shape, int slot) { tray->OverridePiece(controller->CreatePiece(shape), slot); }

    // The first unlocked piece at its first fitting slot.
    bool PlaceFirstFit() {
        for (const engine::Ref<Piece>& ref : tray->pieces) {
            Piece* piece = ref.Get();
            if (!piece || piece->locked) continue;
            for (int i = 0; i < 81; ++i) {
                const int x = i / 9, y = i % 9;
                if (!controller->DoPieceFit(x, y, piece->scheme)) continue;
                controller->TryPickPieceFromContainer(piece);
                Vector3 at = grid->GetCellPosition(x, y);
                at.z = 0;
                if (!controller->TryPlacePiece(at)) return false;
                controller->HandlePlacePiece();
                return true;
            }
        }
        return false;
    }

    engine::HeadlessPlatform platform{1.0 / 60.0};
    std::unique_ptr<engine::Application> app;
    GridCells* grid = nullptr;
    PiecePreviewContainer* tray = nullptr;
    GameManager* controller = nullptr;
};

void BM_ControllerDoPieceFit(benchmark::State& state) {
    World world;
    world.Fill([](int x, int y) { return (x * 7 + y * 3) % 5 == 0; });
    int i = 0;
    for (auto _ : state) {
        const bool fits = world.controller->DoPieceFit(i % 9, (i / 9) % 9, kCorner5);
        benchmark::DoNotOptimize(fits);
        ++i;
    }
}
BENCHMARK(BM_ControllerDoPieceFit);

// The detection half of CheckMatch on a full board: 9 rows, 9 columns, 9 squares, 81 cells.
void BM_ControllerGetMatchesFullBoard(benchmark::State& state) {
    World world;
    world.Fill([](int, int) { return true; });
    GameManager::CellList matched;
    GameManager::CellLines rows, columns, squares;
    for (auto _ : state) {
        matched.clear();
        GameManager::GetMatches(world.grid->elements, matched, rows, columns, squares);
        benchmark::DoNotOptimize(matched.data());
    }
    if (matched.size() != 81) state.SkipWithError("the full board did not match 81 cells");
}
BENCHMARK(BM_ControllerGetMatchesFullBoard);

// CheckMatch as the game calls it, clearing the board: 81 blocks thrown and queued for removal.
void BM_ControllerCheckMatchFullBoard(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<engine::Ref<Cell>> cells = world.Fill([](int, int) { return true; });
        state.ResumeTiming();
        const int cleared = world.controller->CheckMatch();
        benchmark::DoNotOptimize(cleared);
        state.PauseTiming();
        for (const engine::Ref<Cell>& cell : cells)
            if (cell) engine::DestroyImmediate(cell->gameObject());
        engine::Tweens::Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ControllerCheckMatchFullBoard)->Unit(benchmark::kMicrosecond);

void BM_ControllerGetPlayablesPiecesOneFreeSlot(benchmark::State& state) {
    World world;
    world.Fill([](int x, int y) { return !(x == 4 && y == 4); });
    world.Deal(kLine5, 0);
    world.Deal(kColumn5, 1);
    world.Deal(kCorner5, 2);
    for (auto _ : state) {
        const std::vector<bool> playable = world.controller->GetPlayablesPieces();
        benchmark::DoNotOptimize(playable);
    }
}
BENCHMARK(BM_ControllerGetPlayablesPiecesOneFreeSlot)->Unit(benchmark::kMicrosecond);

// The Relaxing refill on a nearly full board: one free slot, at the scan's very end, which only
// the set's single block fits, so nearly every shape is tried at every slot and turn first.
void RelaxingRefill(benchmark::State& state, World& world) {
    GameStats::Instance().gameMode = GameMode::Relaxing;
    world.controller->StartGame();
    world.Fill([](int x, int y) { return !(x == 8 && y == 8); });
    for (auto _ : state) {
        state.PauseTiming();
        if (Piece* left = world.tray->GetPiece(0)) engine::DestroyImmediate(left->gameObject());
        state.ResumeTiming();
        const bool dealt = world.controller->UpdatePiecesContainer();
        benchmark::DoNotOptimize(dealt);
    }
    if (GameStats::Instance().gameState != GameState::Active) state.SkipWithError("the refill found nothing");
}

void BM_ControllerRelaxingRefillShippedSetNearlyFull(benchmark::State& state) {
    World world(true);
    RelaxingRefill(state, world);
}
BENCHMARK(BM_ControllerRelaxingRefillShippedSetNearlyFull)->Unit(benchmark::kMicrosecond);

// The same with a set of 64 shapes: 63 of three to five blocks that fit nowhere, and the single.
void BM_ControllerRelaxingRefill64ShapesNearlyFull(benchmark::State& state) {
    World world;
    Pieces set;
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    while (set.schemes.size() < 63) {
        std::vector<Vector2Int> cells{{0, 0}};
        const int size = 3 + next(3);
        while (static_cast<int>(cells.size()) < size) {
            Vector2Int c = cells[static_cast<size_t>(next(static_cast<int>(cells.size())))];
            const int dir = next(4);
            c = dir == 0 ? Vector2Int(c.x + 1, c.y) : dir == 1 ? Vector2Int(c.x - 1, c.y) : dir == 2 ? Vector2Int(c.x, c.y + 1) : Vector2Int(c.x, c.y - 1);
            if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
        }
        PieceScheme shape(std::move(cells));
        shape.probability = 1;
        set.schemes.push_back(shape);
    }
    PieceScheme single({{0, 0}});
    single.probability = 1;
    set.schemes.push_back(single);
    world.controller->pieceSchemes = {set};
    RelaxingRefill(state, world);
}
BENCHMARK(BM_ControllerRelaxingRefill64ShapesNearlyFull)->Unit(benchmark::kMicrosecond);

// One placement step on a half-full board that clears nothing: the refill, the line checks, the
// snapshot, the playability scan and the save. The slot the dropped piece left is emptied untimed.
void PlacementStep(benchmark::State& state, engine::SettingsStore* store) {
    World world;
    if (store) engine::Settings::Use(store);
    GameStats::Instance().powerUps = {0, 0, 0, 0};
    world.controller->StartGame();
    world.Fill([](int x, int y) { return (x + y) % 3 == 0 && x != 8 && y != 8; });
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (Piece* left = world.tray->GetPiece(0)) engine::DestroyImmediate(left->gameObject());
        if (++n % 64 == 0) world.app->RunFrame();
        // As the score keeper would: every saved record differs from the one before.
        GameStats::Instance().currentScore = n;
        state.ResumeTiming();
        world.controller->OnPlacePiece();
        if (store) engine::Settings::Commit();
    }
    if (GameStats::Instance().gameState != GameState::Active) state.SkipWithError("the game ended");
    if (store) engine::Settings::Use(nullptr);
}

void BM_ControllerOnPlacePieceMemoryStore(benchmark::State& state) { PlacementStep(state, nullptr); }
BENCHMARK(BM_ControllerOnPlacePieceMemoryStore)->Unit(benchmark::kMicrosecond);

void BM_ControllerOnPlacePieceSqliteStore(benchmark::State& state) {
    const TempDir dir("controller-bench", BenchDisk());
    if (!dir.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string error;
    std::unique_ptr<engine::SettingsStore> store = engine::SettingsStore::Open(dir.string(), &error);
    if (!store) {
        state.SkipWithError(error.c_str());
    } else {
        PlacementStep(state, store.get());
    }
}
BENCHMARK(BM_ControllerOnPlacePieceSqliteStore)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 200 placements with the shipped piece sets, one frame after each, a new game whenever one ends.
void BM_ControllerHeadlessGame200Placements(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            World world(true);
            world.controller->StartGame();
            state.ResumeTiming();
            for (int placed = 0; placed < 200;) {
                if (GameStats::Instance().gameState != GameState::Active) world.controller->StartGame();
                if (world.PlaceFirstFit()) ++placed;
                world.app->RunFrame();
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ControllerHeadlessGame200Placements)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// What a running timed game writes once a second: the whole record, its stored game included,
// on a half-full board (the commit to disk is BM_SettingsCommit4KText).
void BM_TimedClockSecondSave(benchmark::State& state) {
    World world;
    GameStats::Instance().gameMode = GameMode::Timed;
    world.controller->StartGame();
    world.Fill([](int x, int y) { return (x + y) % 3 == 0 && x != 8 && y != 8; });
    world.controller->CaptureCurrentGameState();
    for (auto _ : state) {
        GameStats::Instance().timedModeCounter += 1.0f;
        GameStats::Save();
    }
}
BENCHMARK(BM_TimedClockSecondSave)->Unit(benchmark::kMicrosecond);

// The generator of one piece pick, seeded from the clock, the pick's number and the engine seed.
void BM_PiecePickGenerator(benchmark::State& state) {
    for (auto _ : state) {
        engine::RandomGenerator generator = Pieces::PickGenerator();
        benchmark::DoNotOptimize(generator.NextDouble());
    }
}
BENCHMARK(BM_PiecePickGenerator);

} // namespace
