/*
 * Pins down the conventions of the engine's math types with small hand-checkable values. Scalar
 * helpers come first, then vectors, quaternions, matrices, rectangles, bounds and colors, each
 * building on the earlier ones: matrix results, for instance, are compared with the same work done
 * by quaternions and vectors. Exact comparison is used where a result must land on a value, and a
 * tolerance where rounding is expected. Degenerate input such as zero lengths, equal ends or
 * singular matrices has a defined result in these checks, and changing one changes behaviour that
 * callers can see.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/log/Log.h"
#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"

using engine::Bounds;
using engine::Color;
using engine::LogCapture;
using engine::LogLevel;
using engine::Mathf;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

namespace {

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float eps = 1e-4f) {
    // Success returns before any message is built; on failure the message carries both vectors and
    // the tolerance, which a plain boolean check would not show.
    if (Vector3::Approximately(actual, expected, eps)) return ::testing::AssertionSuccess();
    ::testing::Message m;
    m << actual << " is not within " << eps << " of " << expected;
    return ::testing::AssertionFailure(m);
}

::testing::AssertionResult NearIdentity(const Matrix4x4& actual, float eps = 1e-4f) {
    const Matrix4x4 id = Matrix4x4::identity();
    for (int i = 0; i < 16; ++i) {
        // Compares element by element and stops at the first one outside the tolerance, naming its
        // index in the flat array along with the whole matrix.
        if (std::fabs(actual.m[i] - id.m[i]) > eps) {
            ::testing::Message m;
            m << "element " << i << " is " << actual.m[i] << " in\n" << actual;
            return ::testing::AssertionFailure(m);
        }
    }
    return ::testing::AssertionSuccess();
}

// A rotation is fully fixed by what it does to the three axes, so two that agree on these agree
// everywhere. The fourth vector mixes signs and lengths to catch swapped components.
const std::vector<Vector3> kProbeVectors = {Vector3::right(), Vector3::up(), Vector3::forward(), {1, -2, 3}};

} // namespace

// ---------------------------------------------------------------- Mathf

TEST(Mathf, RoundingSendsHalvesToTheEvenNeighbour) {
    struct Case {
        float in;
        int expected;
    };
    // Exact halves go to the even side, so 2.5 gives 2 and 3.5 gives 4. The last case rules out
    // adding a half and flooring in float: near 1e7 floats are 1 apart, so 10000001 + 0.5 would
    // itself round to 10000002.
    const Case cases[] = {{0.5f, 0},  {1.5f, 2},    {2.5f, 2},       {3.5f, 4},
                          {-0.5f, 0}, {-1.5f, -2},  {-2.5f, -2},     {0.49f, 0},
                          {0.51f, 1}, {-0.51f, -1}, {2.4999998f, 2}, {1e7f + 1, 10000001}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.expected) << c.in;
        EXPECT_EQ(Mathf::Round(c.in), static_cast<float>(c.expected)) << c.in;
    }
    // Floor goes toward minus infinity and not toward zero, so -0.5 gives -1; a plain cast would
    // give 0.
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::CeilToInt(1.0001f), 2);
    // Values an int cannot hold saturate instead of being undefined.
    EXPECT_EQ(Mathf::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    // NaN becomes 0, and values beyond either end stop at the int limits; -1e20 is finite but
    // still far below the smallest int.
    EXPECT_EQ(Mathf::FloorToInt(Mathf::Infinity), std::numeric_limits<int>::max());
    EXPECT_EQ(Mathf::CeilToInt(-1e20f), std::numeric_limits<int>::min());
}

TEST(Mathf, ApproximatelyIsRelativeForLargeValuesAndTinyNearZero) {
    struct Case {
        float a, b;
        bool expected;
    };
    // The pairs bracket the tolerance. At 1e6 a gap of 0.5 is 5e-7 of the value and passes, while
    // 2 is 2e-6 and fails. Against zero a relative tolerance shrinks to nothing, so only a minute
    // absolute one is left: 1e-38 passes and 1e-36 does not.
    const Case cases[] = {
        {1.0f, 1.0f, true},         {1.0f, 1.0000001f, true},  {1.0f, 1.00001f, false},
        {-1.0f, -1.0000001f, true}, {1e6f, 1e6f + 0.5f, true}, {1e6f, 1e6f + 2.0f, false},
        {0.0f, 1e-38f, true},       {0.0f, 1e-36f, false},     {0.0f, 1e-7f, false},
        {0.1f + 0.2f, 0.3f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must not change the answer, so the tolerance cannot depend on
        // just one of them.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Mathf, LerpsClampAndInverseLerpHandlesEqualEnds) {
    // Equal ends would divide by zero; the result is 0 wherever the value lies, even at 10 with
    // both ends at 3.
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 3), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 10), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    // Reversed ends work too, as both differences change sign: (15 - 20) / (10 - 20) = 0.5.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(20, 10, 15), 0.5f);
    EXPECT_EQ(Mathf::InverseLerp(10, 20, 30), 1.0f);
    EXPECT_EQ(Mathf::Lerp(10, 20, 2.0f), 20.0f);
    EXPECT_EQ(Mathf::Lerp(10, 20, -1.0f), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(10, 20, 2.0f), 30.0f);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-0.5f, 0.0f, 1.0f), 0.0f);
    // Zero counts as positive, so Sign never gives 0 in these cases and can be used as a factor.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
    EXPECT_EQ(Mathf::SmoothStep(2, 4, 0), 2.0f);
    EXPECT_EQ(Mathf::SmoothStep(2, 4, 1), 4.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(2, 4, 0.5f), 3.0f);
    // The curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 1, 0.25f), 0.15625f); // eased, not linear
}

TEST(Mathf, MoveTowardsLandsExactlyWithoutOvershooting) {
    EXPECT_EQ(Mathf::MoveTowards(0, 1, 5), 1.0f);
    // The step is a hair longer than the distance, so the target itself must be returned; adding
    // the step could leave a value just beside 0.3.
    EXPECT_EQ(Mathf::MoveTowards(0.1f, 0.3f, 0.2000001f), 0.3f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 1, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(1, 0, 0.25f), 0.75f);
    // A negative step moves away from the target, from 0 to -0.25, and has no stop on that side.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 1, -0.25f), -0.25f);

    const Vector3 target(3, 4, 0);
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), target, 10), target);
    // The target is 5 away, so a step of 2.5 covers half the line. All components move together
    // along it rather than each by the full step.
    EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::zero(), target, 2.5f), {1.5f, 2, 0}, 1e-6f));
    // Start and target coincide, so there is no direction to normalize; the target must come back
    // without a division by zero.
    EXPECT_EQ(Vector2::MoveTowards({1, 1}, {1, 1}, 0), Vector2(1, 1));
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, 2}, 3), Vector2(0, 2));
}

TEST(Mathf, AnglesWrapTheShortWayRound) {
    // The plain difference is -340; adding a full turn gives 20, the short way. An exact half
    // turn, as in 540 less 360, reads as +180 and not -180.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 540), 180);
    EXPECT_FLOAT_EQ(Mathf::Repeat(360 + 15, 360), 15);
    // The result is the start plus a share of the short difference and is not wrapped: 350 + 20 *
    // 0.5 = 360. With t at 2 clamped to 1 it ends at 370.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 2.0f), 370);
    // The result stays in the range from 0 up to the length even for negative input, where fmod
    // would return -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::Repeat(7, 3), 1);
    // The value climbs to 2 and comes back down: 3 is one past the top and gives 1, while 5 is one
    // into the next climb and also gives 1.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(5, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(1.5f, 2), 1.5f);
}

// ---------------------------------------------------------------- vectors

TEST(Vector, LengthsDirectionsAndProjections) {
    // A length of 1e-6 is already treated as zero, so rounding residue does not turn into a
    // full-length direction.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    EXPECT_EQ(Vector2(0, 0).normalized(), Vector2::zero());
    EXPECT_FLOAT_EQ(Vector3(3, 4, 12).normalized().magnitude(), 1.0f);
    Vector3 v(0, 0, -5);
    v.Normalize();
    EXPECT_EQ(v, Vector3::back());
    EXPECT_FLOAT_EQ(Vector3(3, 4, 12).magnitude(), 13.0f);
    EXPECT_EQ(Vector3(1, 2, 3).sqrMagnitude(), 14.0f);

    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 10, 0}, 2), {0, 2, 0}, 1e-6f));
    EXPECT_EQ(Vector3::ClampMagnitude({0, 1, 0}, 2), Vector3(0, 1, 0));
    // The factor is dot over squared length: 6 / 9 times (3,0,0) gives (2,0,0). The target's
    // length and sign cancel out, and a zero-length target gives zero rather than a division by
    // zero.
    EXPECT_TRUE(Near(Vector3::Project({2, 5, 0}, {3, 0, 0}), {2, 0, 0}, 1e-6f));
    EXPECT_EQ(Vector3::Project({2, 5, 0}, Vector3::zero()), Vector3::zero());
    EXPECT_TRUE(Near(Vector2::Project({2, 5}, {0, -2}), {0, 5}));

    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right(), Vector3::up()), 90);
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right(), Vector3::left()), 180);
    EXPECT_EQ(Vector3::Angle(Vector3::right(), Vector3::zero()), 0);
    // 0.001 radians is 0.0572958 degrees. The arccosine of a float dot product so close to 1 would
    // be off by far more than the tolerance here.
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 0.001f, 0}), 0.0572958f, 1e-5f); // small angles stay precise
    EXPECT_FLOAT_EQ(Vector2::Angle({1, 0}, {-1, 1}), 135);
    // Turning from right to down is clockwise, which is the negative sense for the signed angle.
    EXPECT_FLOAT_EQ(Vector2::SignedAngle({1, 0}, {0, -1}), -90);

    // Left-handed: right x up is forward.
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5);
    EXPECT_EQ(Vector3::Scale({1, 2, 3}, {2, 3, 4}), Vector3(2, 6, 12));
    EXPECT_EQ(Vector3::Min({1, 5, 3}, {2, 4, 3}), Vector3(1, 4, 3));
    EXPECT_EQ(Vector3::Max({1, 5, 3}, {2, 4, 3}), Vector3(2, 5, 3));
    EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), Vector3(2, 4, 6));
    EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {2, 4, 6}, 1.5f), Vector3(3, 6, 9));
    EXPECT_EQ(-Vector3(1, -2, 3), Vector3(-1, 2, -3));
    EXPECT_EQ(2.0f * Vector3(1, 2, 3) - Vector3(1, 1, 1) / 2.0f, Vector3(1.5f, 3.5f, 5.5f));
}

// Going from three dimensions to two drops z without a cast, so z is lost silently; going the
// other way fills z with 0.
TEST(Vector, TwoAndThreeDimensionsConvertImplicitly) {
    const Vector3 fromV2 = Vector2(1, 2);
    EXPECT_EQ(fromV2, Vector3(1, 2, 0));
    const Vector2 fromV3 = Vector3(1, 2, 3);
    EXPECT_EQ(fromV3, Vector2(1, 2));
    EXPECT_EQ(Vector2(Vector3(4, 5, 6)), Vector2(4, 5));
    const Vector2 fromInt = Vector2Int(-3, 7);
    EXPECT_EQ(fromInt, Vector2(-3, 7));
}

TEST(Vector, ComponentIndexing) {
    Vector3 v(1, 2, 3);
    v[1] = 20;
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 3);
    Vector2Int c(4, 5);
    c[0] = 40;
    EXPECT_EQ(c, Vector2Int(40, 5));

    // The capture has to exist before the first bad index, since it counts the errors logged from
    // here on.
    LogCapture cap;
    v[3] = 99; // must not land in any component
    EXPECT_EQ(v, Vector3(1, 20, 3));
    // The stray write of 99 just above must not be readable afterwards: an out-of-range read gives
    // 0.
    EXPECT_EQ(v[-1], 0.0f);
    EXPECT_EQ(Vector2(1, 2)[2], 0.0f);
    EXPECT_EQ(c[5], 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Vector3: component index 3 is out of range"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Vector2Int: component index 5 is out of range"));
    // One error for each bad access: v[3], v[-1], index 2 of a Vector2 and c[5].
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 4);
}

TEST(Vector, SlerpTurnsTheDirectionAndLerpsTheLength) {
    // Perpendicular, lengths 1 and 3: halfway is 45 degrees from each and 2 long.
    const Vector3 a(1, 0, 0), b(0, 3, 0);
    const Vector3 mid = Vector3::Slerp(a, b, 0.5f);
    EXPECT_NEAR(mid.magnitude(), 2.0f, 1e-5f);
    // The two equal angles show that the turn is even, not merely that the length is right; a
    // straight lerp would give (0.5, 1.5, 0), which leans toward b.
    EXPECT_NEAR(Vector3::Angle(a, mid), 45.0f, 1e-3f);
    EXPECT_NEAR(Vector3::Angle(mid, b), 45.0f, 1e-3f);
    EXPECT_TRUE(Near(mid, {std::sqrt(2.0f), std::sqrt(2.0f), 0}, 1e-5f));
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 0.25f).normalized(),
                     {std::cos(Mathf::PI / 8), std::sin(Mathf::PI / 8), 0}));
    // t is clamped.
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, 2.0f), b, 1e-5f));
    EXPECT_TRUE(Near(Vector3::Slerp(a, b, -1.0f), a, 1e-5f));
    // Stays in the plane the inputs span.
    const Vector3 p(1, 1, 0), q(0, 1, 1);
    const Vector3 s = Vector3::Slerp(p, q, 0.3f);
    // The cross product is the normal of the plane through p and q, so a zero dot product means s
    // has not left it.
    EXPECT_NEAR(Vector3::Dot(s, Vector3::Cross(p, q)), 0.0f, 1e-5f);
    // p and q have dot product 1 and length √2 each, so the cosine is 1/2 and they are 60 degrees
    // apart; 0.3 of that is 18.
    EXPECT_NEAR(Vector3::Angle(p, s), 0.3f * 60.0f, 1e-3f);

    // Opposite vectors: some perpendicular direction at the halfway point.
    const Vector3 opposite = Vector3::Slerp({0, 0, 2}, {0, 0, -4}, 0.5f);
    // Lengths 2 and 4 average to 3. Only z is checked for direction, because any perpendicular is
    // as good as another.
    EXPECT_NEAR(opposite.magnitude(), 3.0f, 1e-5f);
    EXPECT_NEAR(opposite.z, 0.0f, 1e-5f);
    // Same direction: only the length changes.
    EXPECT_TRUE(Near(Vector3::Slerp({0, 1, 0}, {0, 5, 0}, 0.5f), {0, 3, 0}, 1e-5f));
    // A zero-length end falls back to a straight lerp.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::zero(), {0, 4, 0}, 0.25f), {0, 1, 0}, 1e-6f));
}

TEST(Vector, GridCoordinatesKeyOrderedAndHashedContainers) {
    EXPECT_EQ(Vector2Int(1, 2) + Vector2Int::right(), Vector2Int(2, 2));
    EXPECT_EQ(Vector2Int(1, 2) - Vector2Int::up(), Vector2Int(1, 1));
    EXPECT_EQ(3 * Vector2Int(1, -2), Vector2Int(3, -6));
    EXPECT_NE(Vector2Int(1, 2), Vector2Int(2, 1));

    // Ordering is by y first and then x, so (5,0) comes before (0,1). The repeated (0,1) is stored
    // once.
    const std::set<Vector2Int> ordered = {{2, 1}, {0, 1}, {5, 0}, {0, 1}};
    EXPECT_EQ(std::vector<Vector2Int>(ordered.begin(), ordered.end()),
              (std::vector<Vector2Int>{{5, 0}, {0, 1}, {2, 1}}));

    std::unordered_set<Vector2Int> cells;
    std::unordered_set<size_t> hashes;
    // Running from -9 to 8 covers 18 values on each axis, with negative ones included because sign
    // handling is where a simple hash tends to collide.
    for (int y = -9; y < 9; ++y) {
        for (int x = -9; x < 9; ++x) {
            cells.insert({x, y});
            hashes.insert(std::hash<Vector2Int>{}({x, y}));
        }
    }
    EXPECT_EQ(cells.size(), 18u * 18u);
    // Distinct hashes are stricter than a working container needs, as unordered_set copes with
    // collisions at the cost of speed.
    EXPECT_EQ(hashes.size(), 18u * 18u); // no collisions on a board-sized area
    EXPECT_TRUE(cells.count({-9, 8}));
    EXPECT_FALSE(cells.count({9, 0}));
}

// ---------------------------------------------------------------- Quaternion

TEST(Quaternion, EulerReadsBackInRangeAndRotatesTheSame) {
    struct Case {
        Vector3 in;
        // At x of 90 or -90 the y and z turns share an axis and only their combination is
        // determined. Those rows are checked by the rotation they produce and not by their
        // numbers.
        Vector3 expected; // read back; only checked when the input is already the canonical triple
        bool canonical;
    };
    // Angles come back wrapped into 0 to 360: 750 reads 30, -380 reads 340 and -30 reads 330.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, true},
        {{30, 45, 60}, {30, 45, 60}, true},
        {{-30, 200, 10}, {330, 200, 10}, true},
        {{10, -90, -170}, {10, 270, 190}, true},
        {{45, 720 + 30, -360 - 20}, {45, 30, 340}, true},
        {{89.5f, 10, 20}, {89.5f, 10, 20}, true},
        {{-89.5f, 300, 5}, {270.5f, 300, 5}, true},
        {{120, 0, 0}, {60, 180, 180}, true}, // x beyond 90 comes back as the equivalent with x in range
        {{180, 0, 0}, {0, 180, 180}, true},
        {{90, 0, 0}, {}, false},
        {{-90, 45, 0}, {}, false},
        {{90, 30, 40}, {}, false},
        {{359.9f, 0.1f, 180}, {}, false},
        {{12.3f, 234.5f, 345.6f}, {12.3f, 234.5f, 345.6f}, true},
    };
    for (const Case& c : cases) {
        const Quaternion q = Quaternion::Euler(c.in);
        const Vector3 back = q.eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f) << c.in;
            EXPECT_LT(back[i], 360.0f) << c.in;
        }
        // The x angle is limited to a quarter turn either side of level, and the negative side is
        // written as 270 and up.
        EXPECT_TRUE(back.x <= 90.0f || back.x >= 270.0f) << back;
        if (c.canonical) {
            // Angles are compared by their wrapped difference, so a reading of 359.999 still
            // matches an expected 0.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Mathf::DeltaAngle(back[i], c.expected[i]), 0.0f, 2e-3f)
                    << c.in << " read " << back;
        }
        // This check holds for each row, including those at 90: whatever triple is read back must
        // rebuild the same rotation. Vectors are compared because q and -q differ in numbers but
        // turn alike.
        const Quaternion again = Quaternion::Euler(back);
        for (const Vector3& v : kProbeVectors)
            EXPECT_TRUE(Near(again * v, q * v, 2e-4f)) << c.in << " read " << back;
    }
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    // By hand: Z 90 takes right to up, X 0 keeps it, Y 90 keeps it. (Y before Z would give back.)
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 90) * Vector3::right(), Vector3::up()));
    // Right: Z -> up, X -> forward, Y -> right. Forward: Z keeps, X -> down, Y keeps.
    EXPECT_TRUE(Near(Quaternion::Euler(90, 90, 90) * Vector3::right(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::Euler(90, 90, 90) * Vector3::forward(), Vector3::down()));

    // Single-axis senses (left-handed, clockwise looking along the axis).
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down()));
    EXPECT_TRUE(Near(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up()));

    const Vector3 angles(25, -70, 130);
    // A product applies its rightmost factor first, so writing Y * X * Z turns about z, then x,
    // then y.
    const Quaternion byHand = Quaternion::AngleAxis(angles.y, Vector3::up()) *
                              Quaternion::AngleAxis(angles.x, Vector3::right()) *
                              Quaternion::AngleAxis(angles.z, Vector3::forward());
    for (const Vector3& v : kProbeVectors) {
        // The brackets rotate the vector one step at a time with no quaternion product involved,
        // so this checks both Euler and the multiplication order independently.
        const Vector3 stepwise = Quaternion::AngleAxis(angles.y, Vector3::up()) *
                                 (Quaternion::AngleAxis(angles.x, Vector3::right()) *
                                  (Quaternion::AngleAxis(angles.z, Vector3::forward()) * v));
        EXPECT_TRUE(Near(Quaternion::Euler(angles) * v, stepwise));
        EXPECT_TRUE(Near(byHand * v, stepwise));
    }
}

TEST(Quaternion, InverseUndoesTheRotation) {
    // The last entry has a squared length of 0.04 + 0.16 + 1 + 4 = 5.2. Negating x, y and z alone
    // would leave w at 5.2 in the product, so the inverse has to divide by the squared length.
    const Quaternion cases[] = {Quaternion::identity(), Quaternion::Euler(10, 20, 30),
                                Quaternion::AngleAxis(179, {1, 1, 0}), Quaternion::Euler(-90, 0, 45),
                                Quaternion(0.2f, -0.4f, 1.0f, 2.0f)}; // not unit length
    for (const Quaternion& q : cases) {
        EXPECT_TRUE(Quaternion::Approximately(q * Quaternion::Inverse(q), Quaternion::identity())) << q;
        EXPECT_TRUE(Quaternion::Approximately(Quaternion::Inverse(q) * q, Quaternion::identity())) << q;
        const Quaternion r = q * Quaternion::Inverse(q);
        // The product has to be the identity itself, with w at +1; -1 would be the same rotation
        // but is not accepted here.
        EXPECT_NEAR(r.w, 1.0f, 1e-6f) << q;
        EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 0.0f, 1e-10f) << q;
    }
    const Quaternion q = Quaternion::Euler(33, 66, 99);
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * Vector3(1, 2, 3)), {1, 2, 3}));
}

TEST(Quaternion, CompositionAnglesAndAxes) {
    const Quaternion a = Quaternion::Euler(0, 30, 0), b = Quaternion::Euler(45, 0, 0);
    for (const Vector3& v : kProbeVectors)
        EXPECT_TRUE(Near((a * b) * v, a * (b * v)));

    // The axis is not of unit length, so AngleAxis has to normalize it; otherwise the angle would
    // not read 30.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(30, {1, 2, 3})), 30.0f,
                1e-4f);
    // The cosine of half this angle rounds to exactly 1 in float, so an arccosine would report 0
    // degrees.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.01f, Vector3::up())), 0.01f,
                1e-5f);
    // The angle between rotations is the smaller one: 270 degrees one way is 90 the other.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(270, Vector3::up())), 90.0f,
                1e-4f);
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f, 1e-4f); // same rotation
    // A zero axis names no direction to turn about, so the result is no rotation.
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity());
    EXPECT_TRUE(Near(Quaternion::AngleAxis(90, {0, 5, 0}) * Vector3::forward(), Vector3::right()));
    // A quaternion of all zeros cannot be scaled to unit length; it becomes the identity, so later
    // products remain valid rotations.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
    const Quaternion n = Quaternion(0, 0, 3, 4).normalized();
    EXPECT_FLOAT_EQ(n.z, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(Quaternion, FromToAndLookRotations) {
    // The pairs include exact opposites, where the cross product is zero and some perpendicular
    // axis has to be chosen, and a pair that differs only in length, which needs no turn.
    const std::vector<std::pair<Vector3, Vector3>> pairs = {
        {{1, 0, 0}, {0, 1, 0}},  {{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 0, 2}, {0, 0, -1}},
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 3, 0}, {0, 1, 0}},     {{1, 1, 1}, {-1, -1, -1}},
    };
    for (const auto& [from, to] : pairs) {
        const Quaternion q = Quaternion::FromToRotation(from, to);
        EXPECT_TRUE(Near(q * from.normalized(), to.normalized())) << from << " -> " << to;
        // Turning by exactly the angle between the vectors means the rotation is the shortest one,
        // with no added twist about the target.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(from, to), 1e-2f);
    }
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());

    EXPECT_TRUE(
        Quaternion::Approximately(Quaternion::LookRotation(Vector3::forward()), Quaternion::identity()));
    EXPECT_TRUE(
        Quaternion::Approximately(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(
        Quaternion::Approximately(Quaternion::LookRotation(Vector3::back()), Quaternion::Euler(0, 180, 0)));
    const Vector3 dirs[] = {{1, 2, 3}, {0, -1, 0.01f}, {-4, 0, -1}, {0, 0.5f, -3}};
    for (const Vector3& f : dirs) {
        const Quaternion q = Quaternion::LookRotation(f, Vector3::up());
        EXPECT_TRUE(Near(q * Vector3::forward(), f.normalized())) << f;
        const Vector3 up = q * Vector3::up();
        // The cross product is the sideways direction. Up having no part along it means there is
        // no roll: up lies in the plane of world up and the forward direction.
        EXPECT_NEAR(Vector3::Dot(up, Vector3::Cross(Vector3::up(), f).normalized()), 0.0f, 1e-5f) << f;
        EXPECT_GT(up.y, 0.0f) << f; // as close to world up as the forward allows
    }
    // Up parallel to forward still gives a rotation that faces forward.
    EXPECT_TRUE(
        Near(Quaternion::LookRotation(Vector3::up(), Vector3::up()) * Vector3::forward(), Vector3::up()));
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, InterpolationTakesTheShortArc) {
    const Quaternion from = Quaternion::identity(), to = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Slerp(from, to, 0.5f),
                                          Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Slerp(from, to, 0.25f),
                                          Quaternion::AngleAxis(22.5f, Vector3::up())));
    // t is clamped, so 3 stops at the end rotation instead of turning on to 270 degrees.
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Slerp(from, to, 3.0f), to));
    // The same end rotation written as -q must not send the slerp the long way round.
    const Quaternion negated(-to.x, -to.y, -to.z, -to.w);
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Slerp(from, negated, 0.5f),
                                          Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::Lerp(from, negated, 0.5f),
                                          Quaternion::AngleAxis(45, Vector3::up())));
    // The two quaternions have dot product cos 45°, so blending them raw at 0.3 gives a squared
    // length near 0.877. The check of 1 shows that Lerp normalizes its result.
    const Quaternion l = Quaternion::Lerp(from, to, 0.3f);
    EXPECT_NEAR(Quaternion::Dot(l, l), 1.0f, 1e-6f);
    // Nearly equal rotations still interpolate smoothly.
    const Quaternion close = Quaternion::AngleAxis(0.01f, Vector3::right());
    // The usual slerp formula divides by the sine of the angle between the ends, which is almost
    // zero here, so close rotations need care.
    EXPECT_NEAR(Quaternion::Angle(from, Quaternion::Slerp(from, close, 0.5f)), 0.005f, 1e-4f);

    EXPECT_NEAR(Quaternion::Angle(from, Quaternion::RotateTowards(from, to, 30)), 30.0f, 1e-3f);
    // The limit of 100 exceeds the 90 degrees left, so the target is returned exactly, as
    // MoveTowards does for numbers.
    EXPECT_EQ(Quaternion::RotateTowards(from, to, 100), to);
    EXPECT_EQ(Quaternion::RotateTowards(to, to, 5), to);
}

// ---------------------------------------------------------------- Matrix4x4

TEST(Matrix4x4, TrsMatchesScaleThenRotateThenTranslate) {
    // Unequal scales with one negative axis make a wrong order visible; a uniform scale would give
    // the same result before or after the rotation.
    const Vector3 pos(1, -2, 3), scale(2, 0.5f, -1.5f);
    const Quaternion rot = Quaternion::Euler(20, 130, -40);
    const Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    for (const Vector3& p : kProbeVectors) {
        const Vector3 expected = pos + rot * Vector3::Scale(scale, p);
        EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected)) << p;
        EXPECT_TRUE(Near(m.MultiplyPoint(p), expected)) << p;
        // A vector is a direction and so takes scale and rotation but not the translation.
        EXPECT_TRUE(Near(m.MultiplyVector(p), rot * Vector3::Scale(scale, p))) << p;
    }
    // Column-major: translation sits in elements 12..14, ready for glUniformMatrix4fv.
    const Matrix4x4 t = Matrix4x4::Translate({7, 8, 9});
    EXPECT_EQ(t.m[12], 7);
    EXPECT_EQ(t.m[13], 8);
    EXPECT_EQ(t.m[14], 9);
    // The call operator takes row then column, so (0,3) names the same element as m[12]. Mixing up
    // the two ways of indexing reads the transpose.
    EXPECT_EQ(t(0, 3), 7);
    EXPECT_EQ(m.GetPosition(), pos);
    EXPECT_EQ(Matrix4x4::TRS(Vector3::zero(), Quaternion::identity(), Vector3::one()), Matrix4x4::identity());

    // Products compose like applying right to left.
    const Matrix4x4 a = Matrix4x4::TRS({0, 5, 0}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    for (const Vector3& p : kProbeVectors)
        EXPECT_TRUE(Near((a * m).MultiplyPoint3x4(p), a.MultiplyPoint3x4(m.MultiplyPoint3x4(p)))) << p;
    EXPECT_TRUE(Near((Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale))
                         .MultiplyPoint({1, 2, 3}),
                     m.MultiplyPoint({1, 2, 3})));

    const Matrix4x4 tr = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(tr(r, c), m(c, r));
}

TEST(Matrix4x4, InverseUndoesGeneralMatrices) {
    Matrix4x4 general;
    // Filled column by column, this has a bottom row of 1, 0, 4, 3. A shortcut that assumes the
    // usual 0, 0, 0, 1 would invert it wrongly.
    const float values[16] = {2, 1, 0, 1, -1, 3, 2, 0, 0.5f, 0, 1, 4, 1, -2, 0, 3};
    for (int i = 0; i < 16; ++i)
        general.m[i] = values[i];
    // The scale of 0.01 on three axes gives a determinant of only 1e-6, which must still count as
    // invertible.
    const Matrix4x4 cases[] = {
        Matrix4x4::identity(),
        Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(20, 130, -40), {2, 0.5f, -1.5f}),
        Matrix4x4::TRS({100, 0, -50}, Quaternion::Euler(0, 0, 90), {0.01f, 0.01f, 0.01f}),
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000),
        Matrix4x4::Ortho(-4, 4, -3, 3, 0.1f, 100),
        general,
    };
    for (const Matrix4x4& m : cases) {
        EXPECT_TRUE(NearIdentity(m.inverse() * m)) << m;
        // Both orders are checked to the same tolerance, as rounding differs between them.
        EXPECT_TRUE(NearIdentity(m * m.inverse())) << m;
    }
    EXPECT_NEAR(general.determinant(), -15.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f);

    // Flattening y makes the determinant 0. TryInverse then returns false and leaves its output
    // alone, while inverse() has no way to report failure and gives the zero matrix.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    Matrix4x4 out = Matrix4x4::identity();
    EXPECT_FALSE(Matrix4x4::TryInverse(singular, out));
    EXPECT_EQ(out, Matrix4x4::identity());
    EXPECT_EQ(singular.inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, ProjectionsProduceOpenGlClipSpace) {
    const float n = 0.5f, f = 50.0f;
    // The camera looks along negative z, so points at -n and -f map to depth -1 and 1.
    const Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, n, f);
    EXPECT_TRUE(Near(p.MultiplyPoint({0, 0, -n}), {0, 0, -1}));
    EXPECT_TRUE(Near(p.MultiplyPoint({0, 0, -f}), {0, 0, 1}, 1e-3f));
    // 90 degree vertical fov: the top edge at distance d is at y = d; aspect 2 doubles x.
    EXPECT_TRUE(Near(p.MultiplyPoint({20, 10, -10}), {1, 1, p.MultiplyPoint({0, 0, -10}).z}));
    // This element copies -z into w, and MultiplyPoint then divides by it; that division makes
    // distant things smaller.
    EXPECT_EQ(p(3, 2), -1.0f);

    const Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -3, 3, 1, 11);
    EXPECT_TRUE(Near(o.MultiplyPoint({-4, -3, -1}), {-1, -1, -1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({4, 3, -11}), {1, 1, 1}));
    // Without a perspective divide depth is linear: -6 is midway between the planes at 1 and 11
    // and maps to 0.
    EXPECT_TRUE(Near(o.MultiplyPoint({0, 0, -6}), {0, 0, 0}));

    LogCapture cap;
    // An aspect of 0, equal near and far planes, and equal left and right edges would each divide
    // by zero. Each logs one error and returns the identity.
    EXPECT_EQ(Matrix4x4::Perspective(60, 0, 0.1f, 10), Matrix4x4::identity());
    EXPECT_EQ(Matrix4x4::Perspective(60, 1, 5, 5), Matrix4x4::identity());
    EXPECT_EQ(Matrix4x4::Ortho(1, 1, 0, 1, 0, 1), Matrix4x4::identity());
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 3);
}

// ---------------------------------------------------------------- Rect, Bounds

TEST(Rect, EdgesAndOverlaps) {
    const Rect r(1, 2, 4, 3);
    EXPECT_EQ(r.xMax(), 5);
    EXPECT_EQ(r.yMax(), 5);
    EXPECT_EQ(r.center(), Vector2(3, 3.5f));
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 5, 5), r);
    struct Case {
        Vector2 p;
        bool inside;
    };
    // The lower edges belong to the rectangle and the upper ones do not, so a point on the border
    // of two adjoining rectangles is in just one of them.
    const Case points[] = {{{1, 2}, true},  {{3, 3}, true},      {{5, 3}, false},
                           {{3, 5}, false}, {{0.99f, 3}, false}, {{4.99f, 4.99f}, true}};
    for (const Case& c : points)
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p;

    EXPECT_TRUE(r.Overlaps(Rect(4, 4, 10, 10)));
    EXPECT_TRUE(r.Overlaps(Rect(2, 3, 1, 1)));  // fully inside
    EXPECT_FALSE(r.Overlaps(Rect(5, 2, 1, 1))); // shares an edge only
    EXPECT_FALSE(r.Overlaps(Rect(-3, 2, 2, 3)));
}

TEST(Rect, BoundsContainIntersectAndGrow) {
    // The second argument is the full size, so the stored extents are half of it: (2,4,6) gives
    // (1,2,3).
    Bounds b({0, 0, 0}, {2, 4, 6});
    EXPECT_EQ(b.extents, Vector3(1, 2, 3));
    EXPECT_EQ(b.size(), Vector3(2, 4, 6));
    EXPECT_EQ(b.min(), Vector3(-1, -2, -3));
    EXPECT_EQ(b.max(), Vector3(1, 2, 3));
    EXPECT_TRUE(b.Contains({1, 2, 3})); // faces count
    EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
    // The second box spans x from 1 to 3 and meets this one at x = 1. Touching counts here,
    // whereas Rect::Overlaps refuses a shared edge.
    EXPECT_TRUE(b.Intersects(Bounds({2, 0, 0}, {2, 2, 2}))); // touching
    EXPECT_FALSE(b.Intersects(Bounds({2.5f, 0, 0}, {2, 2, 2})));

    // Only the side that falls short moves: the upper x goes from 1 to 5 and the rest stays.
    b.Encapsulate(Vector3(5, 0, 0));
    EXPECT_EQ(b.min(), Vector3(-1, -2, -3));
    EXPECT_EQ(b.max(), Vector3(5, 2, 3));
    b.Encapsulate(Bounds::FromMinMax({-4, 0, 0}, {0, 10, 1}));
    EXPECT_EQ(b.min(), Vector3(-4, -2, -3));
    EXPECT_EQ(b.max(), Vector3(5, 10, 3));
    // The amount is added to the whole size and not to each side: (9,12,6) becomes (11,14,8).
    b.Expand(2);
    EXPECT_EQ(b.size(), Vector3(11, 14, 8));
}

// ---------------------------------------------------------------- Color

TEST(Color, HexRoundTrips) {
    struct Case {
        const char* hex;
        Color expected;
        const char* canonical;
    };
    // Six digits mean full alpha, and either letter case is read; writing uses capitals and
    // includes the alpha by default.
    const Case cases[] = {
        {"#FF0000", Color::red(), "#FF0000FF"},
        {"#00000000", Color::clear(), "#00000000"},
        {"#ffffff", Color::white(), "#FFFFFFFF"},
        {"#336699CC", {0.2f, 0.4f, 0.6f, 0.8f}, "#336699CC"},
        {"#0a0B0c", {10 / 255.0f, 11 / 255.0f, 12 / 255.0f, 1}, "#0A0B0CFF"},
    };
    for (const Case& c : cases) {
        const auto parsed = Color::FromHex(c.hex);
        // An assert rather than an expect, since the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value()) << c.hex;
        EXPECT_FLOAT_EQ(parsed->r, c.expected.r) << c.hex;
        EXPECT_FLOAT_EQ(parsed->g, c.expected.g) << c.hex;
        EXPECT_FLOAT_EQ(parsed->b, c.expected.b) << c.hex;
        EXPECT_FLOAT_EQ(parsed->a, c.expected.a) << c.hex;
        EXPECT_EQ(parsed->ToHex(), c.canonical);
        // Reading back the written text gives exactly the same color, as each channel is a whole
        // number of 255ths.
        EXPECT_EQ(Color::FromHex(parsed->ToHex()), parsed);
    }
    EXPECT_EQ(Color(0.2f, 0.4f, 0.6f, 0.1f).ToHex(false), "#336699");
    EXPECT_EQ(Color(2.0f, -1.0f, 0.5f, 1.0f).ToHex(), "#FF0080FF"); // out of range clamps; .5 -> 128 not 127
}

TEST(Color, BadHexIsRejected) {
    // These are refused outright with no repair: an absent or doubled #, 5, 7 or 9 digits,
    // characters that are not hex digits, and spaces before or within the text.
    for (const char* bad : {"", "#", "FF0000", "FF0000FF", "#FF000", "#FF00000", "#FF0000FFF", "#GG0000",
                            "#FF00 0", "#FF0000F-", " #FF0000", "##FF0000"})
        EXPECT_FALSE(Color::FromHex(bad).has_value()) << '"' << bad << '"';
}

TEST(Color, ArithmeticAndLerp) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 2.0f), Color::white());
    EXPECT_EQ(Color::Lerp(Color::clear(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color(1, 0.5f, 0.25f, 1) * Color(0.5f, 0.5f, 1, 0.5f), Color(0.5f, 0.25f, 0.25f, 0.5f));
    // Multiplying by a number scales alpha as well and clamps nothing, so alpha reaches 2 here;
    // clamping happens when the color is written as hex.
    EXPECT_EQ(Color::gray() * 2.0f, Color(1, 1, 1, 2));
    EXPECT_EQ(Color::red().WithAlpha(0.3f), Color(1, 0, 0, 0.3f));
}
