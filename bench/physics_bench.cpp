/*
 * Times physics queries against a filled board and simulation steps on a cloud of loose bodies.
 * The three query benchmarks each build a Board, which fills the global scene on construction and
 * resets it on destruction, so only one may exist at a time. The simulation benchmark fills and
 * resets that same scene itself.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace {

using namespace engine;

constexpr int kBoardLayer = 8;
constexpr int kPieceLayer = 9;

// The game's worst case: a 9x9 board of cells under a parent, and three pieces of five blocks
// each held above it, every block with a collider.
struct Board {
    Board() {
        SceneManager::Reset();
        GameObject* board = GameObject::Create("board");
        // Moves the corner cell to (-4, -4), which centres the 9x9 grid on the origin, with cell
        // centres running from -4 to 4.
        board->transform()->position({-4, -4, 0});
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                GameObject* cell = GameObject::Create("cell", board->transform());
                cell->layer = kBoardLayer;
                cell->transform()->localPosition({float(x), float(y), 0});
                // Cells sit one unit apart, so a width of 0.95 leaves a 0.05 gap between
                // neighbours.
                cell->AddComponent<BoxCollider>()->size = {0.95f, 0.95f, 0.2f};
            }
        for (int p = 0; p < 3; ++p) {
            GameObject* piece = GameObject::Create("piece");
            piece->transform()->position({float(p * 3 - 3), -7, -1});
            piece->transform()->localScale({0.6f, 0.6f, 0.6f});
            for (int b = 0; b < 5; ++b) {
                GameObject* block = GameObject::Create("block", piece->transform());
                block->layer = kPieceLayer;
                // Three blocks in the bottom row and two above: b = 4 lands at (1, 1), before the
                // piece's 0.6 scale.
                block->transform()->localPosition({float(b % 3), float(b / 3), 0});
                block->AddComponent<BoxCollider>();
                block->AddComponent<Rigidbody>()->isKinematic = true;
            }
        }
    }
    ~Board() { SceneManager::Reset(); }
};

void BM_RaycastTouchPick(benchmark::State& state) {
    Board board;
    RaycastHit hit;
    int i = 0;
    for (auto _ : state) {
        // Walks the cells row by row and aims slightly off centre: i = 10 gives (-3.2, -2.9) for
        // the cell at (-3, -3), well inside its half width of 0.475.
        const Vector3 origin = {float(i % 9) - 4.2f, float((i / 9) % 9) - 3.9f, -10};
        benchmark::DoNotOptimize(Physics::Raycast(origin, {0, 0, 1}, hit, 100, LayerMask::GetMask({kBoardLayer})));
        ++i;
    }
}
BENCHMARK(BM_RaycastTouchPick);

// Repeats one cast that starts left of the board and in front of it, then slants into its plane.
// No layer mask is passed.
void BM_SphereCastAcrossBoard(benchmark::State& state) {
    Board board;
    RaycastHit hit;
    for (auto _ : state)
        benchmark::DoNotOptimize(Physics::SphereCast({-6, 0.45f, -0.5f}, 0.3f, {1, 0.1f, 0.4f}, hit, 100));
}
BENCHMARK(BM_SphereCastAcrossBoard);

void BM_OverlapBoxCellCheck(benchmark::State& state) {
    Board board;
    std::array<Collider*, 8> found{};
    int i = 0;
    for (auto _ : state) {
        // These centres match the cells exactly. The neighbours' near faces are 0.525 away, beyond
        // the 0.4 box, so each query meets one cell.
        const Vector3 center = {float(i % 9) - 4, float((i / 9) % 9) - 4, 0};
        benchmark::DoNotOptimize(Physics::OverlapBoxNonAlloc(center, {0.4f, 0.4f, 0.4f}, found,
                                                             Quaternion::identity(), LayerMask::GetMask({kBoardLayer})));
        ++i;
    }
}
BENCHMARK(BM_OverlapBoxCellCheck);

// A full board blown up: 81 free bodies spinning and falling.
void BM_SimulateExplodedBoard(benchmark::State& state) {
    SceneManager::Reset();
    for (int i = 0; i < 81; ++i) {
        GameObject* go = GameObject::Create("debris");
        go->transform()->position({float(i % 9), float(i / 9), 0});
        go->AddComponent<BoxCollider>();
        auto* body = go->AddComponent<Rigidbody>();
        // The blast starts behind the middle of the grid, and its radius of 12 takes in even the
        // corner bodies.
        body->AddExplosionForce(20, {4, 4, 1}, 12, 1, ForceMode::VelocityChange);
        body->AddTorque({1, 2, 3}, ForceMode::Impulse);
    }
    // Each iteration advances the same bodies by another 0.02 seconds, so the work can change as
    // they spread.
    for (auto _ : state) Physics::Simulate(0.02f);
    SceneManager::Reset();
}
BENCHMARK(BM_SimulateExplodedBoard);

} // namespace
