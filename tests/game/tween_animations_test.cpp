/*
 * Runs the block animations on a bare object and checks what its transform shows after a number of
 * frames. An animation's settings are filled in first, Start ties it to the object and makes the
 * tween, and later calls act on the tween of the latest Start. A frame here is a tenth of a
 * second.
 */
#include <gtest/gtest.h>

#include "game/ui/TweenAnimations.h"
#include "support/EngineFixture.h"

using namespace engine;
using namespace Grainfall::Animations;

namespace {
// Compares by angle, as q and -q are the same rotation with different components.
bool SameRotation(const Quaternion& a, const Quaternion& b) { return Quaternion::Angle(a, b) < 0.01f; }
} // namespace

TEST_F(EngineTest, EndlessPunchShakesUntilKilledAndReturnsToStart) {
    GameObject* block = GameObject::Create("block");
    block->transform()->rotation(Quaternion::Euler(0, 0, 30));
    const Quaternion start = block->transform()->localRotation();
    PunchRotation punch;
    punch.rotation = Vector3(0, 0, 20);
    punch.time = 0.3f;
    punch.Start(block, -1);
    float largest = 0;
    // Twenty frames are far past the 0.3 seconds of a single punch, so only repetition keeps it
    // running.
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        largest = std::max(largest, Quaternion::Angle(start, block->transform()->localRotation()));
    }
    EXPECT_TRUE(punch.Running()) << "two seconds in, an endless shake still runs";
    EXPECT_GT(largest, 1.0f);
    punch.Kill(true);
    EXPECT_FALSE(punch.Running());
    EXPECT_TRUE(SameRotation(block->transform()->localRotation(), start));
}

TEST_F(EngineTest, SecondPunchReplacesTheHandleOnly) {
    GameObject* block = GameObject::Create("block");
    PunchRotation punch;
    punch.rotation = Vector3(0, 0, 10);
    punch.time = 1.0f;
    punch.Start(block);
    // Copied before the second Start overwrites the handle; Kill then reaches only the newer
    // tween.
    const Tween first = punch.tween;
    punch.Start(block);
    punch.Kill(false);
    EXPECT_TRUE(first.IsActive());
    EXPECT_FALSE(punch.Running());
}

TEST_F(EngineTest, SizeAnimationPlaysForwardAndBackToItsStartScale) {
    GameObject* block = GameObject::Create("block");
    block->transform()->localScale(Vector3(0.5f, 0.5f, 0.5f));
    SizeAnimation swell;
    swell.PlayForward(); // before any Start: nothing happens
    swell.factor = 1.2f;
    swell.time = 0.2f;
    swell.Start(block);
    // 0.5 * 1.2 = 0.6; the 0.2 seconds take two frames, and a third leaves a margin.
    Frames(3);
    EXPECT_TRUE(Vector3::Approximately(block->transform()->localScale(), Vector3(0.6f, 0.6f, 0.6f), 1e-5f));
    EXPECT_TRUE(swell.Running()) << "the swell's tween stays alive after completing";
    swell.PlayBackward();
    Frames(3);
    EXPECT_TRUE(Vector3::Approximately(block->transform()->localScale(), Vector3(0.5f, 0.5f, 0.5f), 1e-5f));
    swell.PlayForward();
    Frames(3);
    EXPECT_TRUE(Vector3::Approximately(block->transform()->localScale(), Vector3(0.6f, 0.6f, 0.6f), 1e-5f));
}

TEST_F(EngineTest, RotationAnimationTurnsTheShortWay) {
    GameObject* block = GameObject::Create("block");
    block->transform()->rotation(Quaternion::Euler(0, 0, 350));
    RotationAnimation turn;
    turn.time = 0.2f;
    // From 350 to 10 is 20 degrees through 0 but 340 the other way.
    turn.Start(block, Vector3(0, 0, 10));
    Frames(1);
    const float z = block->transform()->eulerAngles().z;
    EXPECT_TRUE(z > 350 || z < 10) << "passes through 0, not 180: " << z;
    Frames(2);
    EXPECT_TRUE(SameRotation(block->transform()->rotation(), Quaternion::Euler(0, 0, 10)));
    EXPECT_FALSE(turn.Running());
}
