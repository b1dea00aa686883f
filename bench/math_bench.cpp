/*
 * Times the engine's rotation, matrix and random number routines one at a time. Fixed inputs are
 * prepared before each loop, and results go through DoNotOptimize so the compiler cannot drop the
 * work. Some loops feed a result into the next iteration, which makes each step wait for the one
 * before.
 */
#include <benchmark/benchmark.h>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/random/Random.h"

namespace {

void BM_QuaternionRotateVector(benchmark::State& state) {
    const engine::Quaternion q = engine::Quaternion::Euler(10, 20, 30);
    engine::Vector3 v(1, 2, 3);
    for (auto _ : state) {
        // A rotation keeps the vector's length, so feeding v back does not make it grow.
        v = q * v;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_QuaternionRotateVector);

void BM_EulerRoundTrip(benchmark::State& state) {
    engine::Vector3 e(12, 34, 56);
    for (auto _ : state) {
        e = engine::Quaternion::Euler(e).eulerAngles();
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EulerRoundTrip);

void BM_TrsTimesParent(benchmark::State& state) {
    const engine::Matrix4x4 parent =
        engine::Matrix4x4::TRS({1, 2, 3}, engine::Quaternion::Euler(0, 45, 0), {2, 2, 2});
    const engine::Quaternion rot = engine::Quaternion::Euler(5, 10, 15);
    for (auto _ : state) {
        // The child's TRS is built inside the loop, so the figure covers composing it as well as
        // the product.
        const engine::Matrix4x4 world = parent * engine::Matrix4x4::TRS({0, 1, 0}, rot, {1, 1, 1});
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_TrsTimesParent);

void BM_MatrixInverse(benchmark::State& state) {
    // The perspective factor makes this a full 4x4 inverse, not just an affine one, and the
    // nonzero scales keep the matrix invertible.
    const engine::Matrix4x4 m =
        engine::Matrix4x4::Perspective(60, 1.5f, 0.1f, 100) *
        engine::Matrix4x4::TRS({1, 2, 3}, engine::Quaternion::Euler(10, 20, 30), {1, 2, 3});
    for (auto _ : state) {
        const engine::Matrix4x4 inv = m.inverse();
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_RandomRangeInt(benchmark::State& state) {
    engine::RandomGenerator g(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.Range(0, 81));
}
BENCHMARK(BM_RandomRangeInt);

void BM_SharedRandomValue(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::Random::value());
}
BENCHMARK(BM_SharedRandomValue);

void BM_RandomGeneratorConstruct(benchmark::State& state) {
    // A weighted pick seeds a fresh generator each time.
    std::uint32_t seed = 0;
    for (auto _ : state) {
        // Seeds start at 1 and differ each time, so construction cannot be reused between
        // iterations.
        engine::RandomGenerator g(++seed);
        benchmark::DoNotOptimize(g.value());
    }
}
BENCHMARK(BM_RandomGeneratorConstruct);

} // namespace
