#pragma once
// Random numbers. RandomGenerator is a self-contained generator; Random is the engine-wide one.
// Every value is derived from std::mt19937 output with our own arithmetic (no std distributions),
// so a seed gives the same sequence on every platform and standard library.
#include <cstdint>
#include <random>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class RandomGenerator {
public:
    static constexpr std::uint32_t DefaultSeed = 5489u;

    explicit RandomGenerator(std::uint32_t seed = DefaultSeed) : engine_(seed) {}

    void InitState(std::uint32_t seed) { engine_.seed(seed); }

    // [0, 1], both ends included.
    float value();
    // [0, 1), 1 excluded, with full double resolution (two raw outputs per call).
    double NextDouble();
    // [min, max], both ends included (works with min > max too).
    float Range(float min, float max);
    // [min, maxExclusive); min when maxExclusive <= min. Unbiased.
    int Range(int min, int maxExclusive);
    // Uniform over the disk / ball of radius 1.
    Vector2 insideUnitCircle();
    Vector3 insideUnitSphere();
    // Uniform over the sphere's surface (unit length).
    Vector3 onUnitSphere();
    // Uniformly distributed rotation.
    Quaternion rotation();

    // Raw 32-bit output, for callers that need bits.
    std::uint32_t NextUInt() { return static_cast<std::uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
};

// Static facade over one generator shared by the whole engine, seeded with
// RandomGenerator::DefaultSeed until InitState is called. Safe to call from any thread.
class Random {
public:
    static void InitState(std::uint32_t seed);
    // The seed given to the last InitState (DefaultSeed before any), for code that derives
    // generators of its own from the engine's seed.
    static std::uint32_t Seed();
    static float value();
    static double NextDouble();
    static float Range(float min, float max);
    static int Range(int min, int maxExclusive);
    static Vector2 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    static Quaternion rotation();
};

} // namespace engine
