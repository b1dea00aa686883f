/*
 * Pins down the random generator in four ways: equal seeds replay equal sequences, the first
 * outputs have fixed values, ranges respect their bounds, and the geometric draws are evenly
 * spread. Draws turns a generator into a flat list of floats so that whole sequences can be
 * compared at once. The generators are seeded with constants, so a failing run repeats exactly.
 * The statistical checks compare averages over many draws with the values a uniform distribution
 * gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "engine/random/Random.h"

using engine::Quaternion;
using engine::Random;
using engine::RandomGenerator;
using engine::Vector2;
using engine::Vector3;

namespace {
// One draw of everything, so a sequence comparison covers every method.
std::vector<float> Draws(RandomGenerator& g, int rounds) {
    // A round appends 16 floats. The calls advance one generator, so their order is part of the
    // result, and the loop over the shared generator further down has to repeat it exactly.
    std::vector<float> out;
    for (int i = 0; i < rounds; ++i) {
        out.push_back(g.value());
        out.push_back(static_cast<float>(g.NextDouble()));
        out.push_back(g.Range(-5.0f, 5.0f));
        out.push_back(static_cast<float>(g.Range(0, 1000)));
        const Vector2 c = g.insideUnitCircle();
        const Vector3 s = g.insideUnitSphere();
        const Vector3 o = g.onUnitSphere();
        const Quaternion q = g.rotation();
        out.insert(out.end(), {c.x, c.y, s.x, s.y, s.z, o.x, o.y, o.z, q.x, q.y, q.z, q.w});
    }
    return out;
}
} // namespace

TEST(Random, SameSeedReplaysTheSameSequence) {
    RandomGenerator a(1234), b(1234), other(1235);
    const std::vector<float> first = Draws(a, 50);
    EXPECT_EQ(first, Draws(b, 50));
    EXPECT_NE(first, Draws(other, 50));

    a.InitState(1234);
    EXPECT_EQ(Draws(a, 50), first);

    // The shared generator follows the same recipe.
    Random::InitState(1234);
    std::vector<float> shared;
    for (int i = 0; i < 50; ++i) {
        shared.push_back(Random::value());
        shared.push_back(static_cast<float>(Random::NextDouble()));
        shared.push_back(Random::Range(-5.0f, 5.0f));
        shared.push_back(static_cast<float>(Random::Range(0, 1000)));
        const Vector2 c = Random::insideUnitCircle();
        const Vector3 s = Random::insideUnitSphere();
        const Vector3 o = Random::onUnitSphere();
        const Quaternion q = Random::rotation();
        shared.insert(shared.end(), {c.x, c.y, s.x, s.y, s.z, o.x, o.y, o.z, q.x, q.y, q.z, q.w});
    }
    EXPECT_EQ(shared, first);

    // Copies are independent generators that continue identically.
    RandomGenerator original(77);
    // One draw first, so the copy has to carry over a position in the middle of the sequence and
    // not just the seed.
    original.value();
    RandomGenerator copy = original;
    EXPECT_EQ(Draws(copy, 5), Draws(original, 5));
}

TEST(Random, OutputIsPinnedAcrossPlatforms) {
    // Replays and seeded levels rely on these exact values on every standard library; they follow
    // from the first mt19937 output for the default seed, 3499211612.
    RandomGenerator g;
    EXPECT_EQ(g.NextUInt(), 3499211612u);
    g.InitState(RandomGenerator::DefaultSeed);
    // The float keeps the top 24 bits and divides by 2^24 - 1, which lets it reach 1.0 itself.
    // Here 13668795 / 16777215 is about 0.8147.
    EXPECT_EQ(g.value(), static_cast<float>(3499211612u >> 8) / 16777215.0f);
    g.InitState(RandomGenerator::DefaultSeed);
    // The remainder by the width picks the value: 3499211612 % 10 is 2. In the next check the
    // width is 4 - (-3) = 7, the remainder is 1 and the result is -2.
    EXPECT_EQ(g.Range(0, 10), static_cast<int>(3499211612u % 10));
    g.InitState(RandomGenerator::DefaultSeed);
    EXPECT_EQ(g.Range(-3, 4), -3 + static_cast<int>(3499211612u % 7));
    g.InitState(RandomGenerator::DefaultSeed);
    // A double uses two outputs: 27 high bits of the first, moved up by 2^26, plus 26 high bits of
    // the second, over 2^53. That makes 53 bits, the precision of a double, so the sequence moves
    // on by two steps.
    EXPECT_EQ(g.NextDouble(), ((3499211612u >> 5) * 67108864.0 + (581869302u >> 6)) / 9007199254740992.0);
}

TEST(Random, RangesStayInBoundsAndReachTheirEnds) {
    RandomGenerator g(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = g.Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));

    // An empty or reversed integer range returns min, so {5, 4} gives 5. No remainder by a zero or
    // negative width may be taken.
    for (const auto& [min, max] : std::vector<std::pair<int, int>>{{5, 5}, {5, 4}, {0, -100}})
        EXPECT_EQ(g.Range(min, max), min) << min << ", " << max;
    EXPECT_EQ(g.Range(7, 8), 7);
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    for (int i = 0; i < 200; ++i) {
        // The width of this range is 2^32 - 1, which does not fit in an int.
        const int v = g.Range(lo, hi);
        EXPECT_LT(v, hi);
        const int w = g.Range(hi - 2, hi);
        EXPECT_TRUE(w == hi - 2 || w == hi - 1) << w;
    }

    float minSeen = 1, maxSeen = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = g.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        minSeen = std::fmin(minSeen, v);
        maxSeen = std::fmax(maxSeen, v);
        const float r = g.Range(0.1f, 0.3f);
        ASSERT_GE(r, 0.1f);
        ASSERT_LE(r, 0.3f);
        // Unlike the integer overload, the float one accepts its bounds in either order and draws
        // between them.
        const float reversed = g.Range(2.0f, -2.0f);
        ASSERT_GE(reversed, -2.0f);
        ASSERT_LE(reversed, 2.0f);
        const double d = g.NextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_LT(minSeen, 0.001f);
    EXPECT_GT(maxSeen, 0.999f);
    EXPECT_EQ(g.Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, GeometryIsUniform) {
    RandomGenerator g(7);
    const int n = 40000;
    int circleInner = 0, sphereInner = 0;
    double zSum = 0, zSqSum = 0, forwardSum[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Vector2 c = g.insideUnitCircle();
        ASSERT_LE(c.sqrMagnitude(), 1.0f + 1e-6f);
        circleInner += c.magnitude() < 0.5f;

        const Vector3 s = g.insideUnitSphere();
        ASSERT_LE(s.sqrMagnitude(), 1.0f + 1e-6f);
        sphereInner += s.magnitude() < 0.5f;

        const Vector3 o = g.onUnitSphere();
        ASSERT_NEAR(o.magnitude(), 1.0f, 1e-5f);
        zSum += o.z;
        zSqSum += o.z * o.z;

        const Quaternion q = g.rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
        const Vector3 f = q * Vector3::forward();
        forwardSum[0] += f.x;
        forwardSum[1] += f.y;
        forwardSum[2] += f.z;
    }
    // Area and volume fractions inside half the radius: 1/4 and 1/8.
    EXPECT_NEAR(circleInner / double(n), 0.25, 0.01);
    EXPECT_NEAR(sphereInner / double(n), 0.125, 0.01);
    EXPECT_NEAR(zSum / n, 0.0, 0.01);
    // On a unit sphere x*x + y*y + z*z is 1 and the axes are alike, so the mean of z*z is 1/3.
    // Points crowded at the poles would raise it.
    EXPECT_NEAR(zSqSum / n, 1.0 / 3.0, 0.01);
    for (double sum : forwardSum)
        EXPECT_NEAR(sum / n, 0.0, 0.015);
}
