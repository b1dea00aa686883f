/*
 * Runs tweens on simulated frames of fixed length and checks the driven value, the handle's state
 * and the callback counts at chosen moments. The ease tests call Evaluate directly and need no
 * fixture, while the others start tweens through Tweens, advance time with Frames and then read
 * the target. Live tweens sit in one set behind static functions, which the fixture clears around
 * each test. Handles can outlive the tween they name, so many tests also ask IsActive, Count or a
 * stale handle what is left after the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/tween/Tween.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Frames of 1/8 s add up exactly in float, so tween ends fall on frame boundaries.
class TweenTest : public EngineTest {
protected:
    // Test durations are multiples of this step: 0.5 s is 4 frames and 1 s is 8. The exact
    // comparisons at loop and tween ends depend on that, so another step means recounting the
    // frames in the tests.
    TweenTest() : EngineTest(0.125) {}
    void SetUp() override {
        EngineTest::SetUp();
        // The Count and KillAll checks expect to see only tweens made by the running test.
        Tweens::Clear();
    }
    void TearDown() override {
        // Leftover tweens hold getters and setters that refer to locals of the test body, which
        // has already returned. They have to go before anything could step them again.
        Tweens::Clear();
        EngineTest::TearDown();
    }
    static Transform* Make(const char* name = "block", Vector3 at = Vector3::zero()) {
        Transform* t = GameObject::Create(name)->transform();
        t->position(at);
        return t;
    }
    // A float tween 0 -> to writing into value.
    static Tween Value(float& value, float to, float duration) {
        // Both lambdas capture value by reference, so the float must outlive the tween. Linear
        // replaces the default ease to keep expectations proportional: 0 to 8 over 1 s reads 2
        // after two frames.
        return Tweens::To([&value] { return value; }, [&value](float v) { value = v; }, to, duration)
            .SetEase(Ease::Linear);
    }
};

// Compares component by component with a tolerance, for results of interpolation or of a parent's
// transform. Where a tween has to land exactly, the tests use EXPECT_EQ on the vectors instead.
void ExpectVec(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Signed z angle of q relative to base, in (-180, 180].
float RelativeZ(const Quaternion& base, const Quaternion& q) {
    // Multiplying by the inverse of base leaves just the turn added on top of it. Euler angles may
    // come back as 350 for a turn of -10, and DeltaAngle from 0 folds that to -10.
    return Mathf::DeltaAngle(0, (Quaternion::Inverse(base) * q).eulerAngles().z);
}

} // namespace

// ---- eases ----

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
    // The cast relies on the enumerators running without gaps from 0 to kEaseCount - 1.
    for (int i = 0; i < kEaseCount; ++i) {
        const Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
        // Times outside 0 to 1 give the end values exactly, even for eases that overshoot in
        // between.
        EXPECT_EQ(Evaluate(e, -0.5f), 0.0f);
        EXPECT_EQ(Evaluate(e, 1.5f), 1.0f);
        // No jump at either end.
        EXPECT_NEAR(Evaluate(e, 1e-6f), 0.0f, 0.01f);
        // The tolerance leaves room for steep ends: OutCirc at 1e-6 is already about sqrt(2e-6) =
        // 0.0014.
        EXPECT_NEAR(Evaluate(e, 1.0f - 1e-6f), 1.0f, 0.01f);
    }
}

TEST(TweenEase, InIsOutMirroredAndInOutJoinsThemHalfway) {
    struct Family {
        Ease in, out, inOut;
        bool inOutIsScaledIn; // Back and Elastic use their own constants for the combined curve
    };
    const Family families[] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine, true},
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, true},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, true},
        {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, true},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, true},
        {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, true},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, true},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
        {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, true},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(EaseName(f.in));
        // Samples 0.05, 0.15 and so on up to 0.95, which avoids both ends and the middle; the
        // joint at 0.5 has its own check after the loop.
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            // Turning the out curve by 180 degrees gives the in curve. For quad at 0.25, in gives
            // 0.0625 and out at 0.75 gives 0.9375, which is 1 - 0.0625.
            EXPECT_NEAR(Evaluate(f.in, t), 1.0f - Evaluate(f.out, 1.0f - t), 1e-4f) << t;
            // The combined curve is symmetric about its midpoint: InOutQuad gives 0.125 at 0.25
            // and 0.875 at 0.75.
            EXPECT_NEAR(Evaluate(f.inOut, 1.0f - t), 1.0f - Evaluate(f.inOut, t), 1e-4f) << t;
            if (f.inOutIsScaledIn && t < 0.5f) {
                // The first half is the in curve at half size and double speed: InOutQuad at 0.25
                // equals InQuad at 0.5 divided by 2, that is 0.125.
                EXPECT_NEAR(Evaluate(f.inOut, t), Evaluate(f.in, 2.0f * t) / 2.0f, 1e-4f) << t;
            }
        }
        EXPECT_NEAR(Evaluate(f.inOut, 0.5f), 0.5f, 1e-4f);
    }
}

TEST(TweenEase, KnownValuesAndOvershoot) {
    EXPECT_FLOAT_EQ(Evaluate(Ease::Linear, 0.3f), 0.3f);
    // 1 - 0.5 * 0.5. The half-way position in the Move test rests on this value.
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InCubic, 0.5f), 0.125f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutCirc, 0.5f), std::sqrt(0.75f));
    // The curve is 2 to the power 10t - 10, so half way gives 2 to the power -5.
    EXPECT_FLOAT_EQ(Evaluate(Ease::InExpo, 0.5f), 1.0f / 32.0f);
    // Time 0.5 falls in the second bounce, between 1/2.75 and 2/2.75: 7.5625 * (0.5 - 1.5/2.75)^2
    // + 0.75 = 0.765625.
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutBounce, 0.5f), 0.765625f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutSine, 0.5f), std::sqrt(0.5f));
    float backPeak = 0, elasticLow = 1;
    // Back and Elastic leave the 0 to 1 range between their ends, so users of Evaluate can't
    // assume a factor within it. The extremes are found by sampling, as their times are not fixed
    // here.
    for (float t = 0; t <= 1; t += 0.01f) {
        backPeak = std::max(backPeak, Evaluate(Ease::OutBack, t));
        elasticLow = std::min(elasticLow, Evaluate(Ease::InElastic, t));
    }
    EXPECT_GT(backPeak, 1.05f);
    EXPECT_LT(elasticLow, -0.01f);
}

// ---- playing to the end ----

TEST_F(TweenTest, MoveLandsExactlyOnTargetAndCompletesOnce) {
    Transform* t = Make("block", {1, 2, 0});
    const Vector3 target{3.3f, -2.7f, 0.1f};
    int completes = 0, kills = 0;
    Tween tw = Tweens::Move(t, target, 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    EXPECT_EQ(Tweens::Count(), 1);
    EXPECT_TRUE(tw.IsPlaying());
    Frames(4); // half way, OutQuad by default
    // Four frames are 0.5 of 1 s, where OutQuad gives 0.75, so x is 1 + 2.3 * 0.75 = 2.725.
    ExpectVec(t->position(), Vector3{1, 2, 0} + (target - Vector3{1, 2, 0}) * 0.75f);
    EXPECT_FLOAT_EQ(tw.Elapsed(), 0.5f);
    EXPECT_EQ(completes, 0);
    Frames(4);
    // Compared without tolerance: the last step must deliver the target itself, not a sum of start
    // and scaled difference that may be off by a rounding error.
    EXPECT_EQ(t->position(), target);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    // Auto-kill is on by default, so completing also fires OnKill, ends the handle and takes the
    // tween out of the set.
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(Tweens::Count(), 0);
    // Further frames would show a second completion or a late write to the position.
    Frames(3);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(t->position(), target);
}

TEST_F(TweenTest, EachMakerDrivesItsOwnProperty) {
    Transform* parent = Make("parent", {10, 0, 0});
    // With the parent at x = 10 and scale 2, a local point p lies at 10 + 2p in the world. This
    // tells local and world tweens apart.
    parent->localScale({2, 2, 2});
    Transform* child = GameObject::Create("child", parent)->transform();
    child->localPosition({1, 0, 0});
    // The two tweens share a target but drive different properties, so they run side by side
    // without one replacing the other.
    Tweens::MoveLocal(child, {0, 3, 0}, 0.5f);
    Tweens::Scale(child, 0.5f, 0.5f);
    Frames(4);
    EXPECT_EQ(child->localPosition(), Vector3(0, 3, 0));
    // Local (0, 3, 0) becomes 10 + 2 * 0 and 2 * 3 in the world.
    ExpectVec(child->position(), {10, 6, 0});
    EXPECT_EQ(child->localScale(), Vector3(0.5f, 0.5f, 0.5f));
    // Move works in world space, so world x = 12 has to end as local (12 - 10) / 2 = 1.
    Tweens::Move(child, {12, 0, 0}, 0.5f);
    Frames(4);
    ExpectVec(child->position(), {12, 0, 0});
    ExpectVec(child->localPosition(), {1, 0, 0});
}

TEST_F(TweenTest, LoopsFireStepCompleteEachLoopAndEndWhereTheTypeSays) {
    struct Case {
        LoopType type;
        int loops;
        float afterFiveFrames; // loop 1, a quarter of the way in
        float end;
    };
    // Five frames are 0.625 s, a quarter into the second loop of 0.5 s. Restart begins again from
    // 0 and reads 2.5, Yoyo comes back from 10 and reads 7.5, Incremental builds on 10 and reads
    // 12.5. At the end, an even number of Yoyo loops is back at 0, while three increments add up
    // to 30.
    const Case cases[] = {
        {LoopType::Restart, 3, 2.5f, 10},
        {LoopType::Yoyo, 3, 7.5f, 10},
        {LoopType::Yoyo, 2, 7.5f, 0},
        {LoopType::Incremental, 3, 12.5f, 30},
    };
    for (const Case& c : cases) {
        // Packs type and loop count into one number, so the two Yoyo rows can be told apart in a
        // failure message.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.loops);
        float v = 0;
        int steps = 0, completes = 0;
        Tween tw =
            Value(v, 10, 0.5f).SetLoops(c.loops, c.type).OnStepComplete([&] { ++steps; }).OnComplete([&] {
                ++completes;
            });
        EXPECT_FLOAT_EQ(tw.Duration(), 0.5f * c.loops);
        Frames(5);
        EXPECT_FLOAT_EQ(v, c.afterFiveFrames);
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(tw.CompletedLoops(), 1);
        // A loop takes 4 frames and 5 have run: three loops leave 7 more, two leave 3.
        Frames(4 * c.loops - 5);
        EXPECT_EQ(v, c.end);
        // The last loop raises its step callback as well as OnComplete.
        EXPECT_EQ(steps, c.loops);
        EXPECT_EQ(completes, 1);
        EXPECT_FALSE(tw.IsActive());
    }
}

TEST_F(TweenTest, EndlessLoopsRunUntilKilled) {
    float v = 0;
    int steps = 0, completes = 0, kills = 0;
    Tween tw = Value(v, 1, 0.5f)
                   .SetLoops(-1, LoopType::Yoyo)
                   .OnStepComplete([&] { ++steps; })
                   .OnComplete([&] { ++completes; })
                   .OnKill([&] { ++kills; });
    EXPECT_EQ(tw.Duration(), Mathf::Infinity);
    // 50 s of loops lasting 0.5 s make 100 steps, and the tween is still active after them.
    Frames(400);
    EXPECT_TRUE(tw.IsActive());
    EXPECT_TRUE(tw.IsPlaying());
    EXPECT_EQ(steps, 100);
    EXPECT_FLOAT_EQ(tw.Elapsed(), 50.0f);
    // Kill without an argument skips OnComplete and fires just OnKill.
    tw.Kill();
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(completes, 0);
    Frames(4);
    EXPECT_EQ(steps, 100);
}

TEST_F(TweenTest, CompletingAnEndlessTweenEndsTheLoopItIsIn) {
    float forward = 0, back = 0;
    int steps = 0, completes = 0;
    // An endless tween has no final end to jump to, so Complete goes to the end of the current
    // loop. With Yoyo that end depends on the direction: 1 going up, 0 coming back.
    Tween a = Value(forward, 1, 0.5f).SetLoops(-1, LoopType::Yoyo);
    Tween b =
        Value(back, 1, 0.5f).SetLoops(-1, LoopType::Yoyo).OnStepComplete([&] { ++steps; }).OnComplete([&] {
            ++completes;
        });
    Frames(2); // loop 0 of a, going up
    a.Complete();
    EXPECT_EQ(forward, 1.0f);
    EXPECT_FALSE(a.IsActive());
    Frames(4); // b now in loop 1, coming back
    b.Complete();
    EXPECT_EQ(back, 0.0f);
    // One step from loop 0 ending by itself and one from the loop that Complete cut short.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(b.IsActive());
}

// ---- control ----

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete);
        float v = 0;
        std::vector<std::string> order;
        Tween tw = Value(v, 8, 1.0f).OnComplete([&] { order.push_back("complete"); }).OnKill([&] {
            order.push_back("kill");
        });
        Frames(2);
        tw.Kill(complete);
        EXPECT_FALSE(tw.IsActive());
        // Two frames are a quarter of the way from 0 to 8, hence 2. Kill(true) first jumps to 8
        // and raises the completion, and only then the kill.
        EXPECT_EQ(v, complete ? 8.0f : 2.0f);
        EXPECT_EQ(order, complete ? (std::vector<std::string>{"complete", "kill"})
                                  : (std::vector<std::string>{"kill"}));
        Frames(2);
        EXPECT_EQ(v, complete ? 8.0f : 2.0f);
    }
}

TEST_F(TweenTest, PanelPlaysToItsEndAndBackAgainWithAutoKillOff) {
    Transform* panel = Make("panel");
    panel->localScale({0.2f, 0.2f, 0.2f});
    int completes = 0, rewinds = 0;
    Tween tw = Tweens::Scale(panel, Vector3::one(), 0.5f)
                   .SetAutoKill(false)
                   .OnComplete([&] { ++completes; })
                   .OnRewind([&] { ++rewinds; });
    // Pausing before the first frame must leave the panel untouched, with no start or end value
    // written.
    tw.Pause();
    Frames(3);
    EXPECT_EQ(panel->localScale(), Vector3(0.2f, 0.2f, 0.2f)) << "paused before it started";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        tw.PlayForward();
        // The tween needs 4 frames; the 2 extra ones show that it rests at its end and stays
        // usable, since auto-kill is off.
        Frames(6);
        EXPECT_EQ(panel->localScale(), Vector3::one());
        EXPECT_TRUE(tw.IsActive());
        EXPECT_TRUE(tw.IsComplete());
        EXPECT_FALSE(tw.IsPlaying());
        EXPECT_EQ(completes, round);
        tw.PlayBackwards();
        EXPECT_TRUE(tw.IsPlaying());
        Frames(2);
        EXPECT_GT(panel->localScale().x, 0.2f);
        EXPECT_LT(panel->localScale().x, 1.0f);
        EXPECT_FALSE(tw.IsComplete());
        // Two frames would reach the start, the others show it stopping there. Arriving at the
        // start backwards raises OnRewind once a round.
        Frames(4);
        EXPECT_EQ(panel->localScale(), Vector3(0.2f, 0.2f, 0.2f));
        EXPECT_FALSE(tw.IsPlaying());
        EXPECT_EQ(rewinds, round);
    }
    EXPECT_EQ(completes, 2);
    tw.PlayForward();
    Frames(2);
    tw.PlayBackwards(); // turning round half way goes back the way it came
    Frames(2);
    EXPECT_EQ(panel->localScale(), Vector3(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(rewinds, 3);
}

TEST_F(TweenTest, GotoRestartRewindAndFrom) {
    float v = 0;
    int completes = 0;
    Tween tw = Value(v, 4, 1.0f).SetAutoKill(false).OnComplete([&] { ++completes; });
    // Goto jumps to a time and pauses there by default: 0.75 s of a 1 s tween to 4 is 3.
    tw.Goto(0.75f);
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_FALSE(tw.IsPlaying());
    Frames(2);
    EXPECT_FLOAT_EQ(v, 3.0f);
    // The second argument lets it play on, so two frames take it from 0.5 s to 0.75 s.
    tw.Goto(0.5f, true);
    Frames(2);
    EXPECT_FLOAT_EQ(v, 3.0f);
    // A time past the end is clamped to it and counts as completing.
    tw.Goto(5.0f);
    EXPECT_EQ(v, 4.0f);
    EXPECT_TRUE(tw.IsComplete());
    EXPECT_EQ(completes, 1);
    // Restart puts the start value back at once and plays, whereas Rewind further down puts it
    // back and stops.
    tw.Restart();
    EXPECT_EQ(v, 0.0f);
    Frames(4);
    EXPECT_FLOAT_EQ(v, 2.0f);
    tw.Rewind();
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(tw.IsPlaying());

    Transform* t = Make("block", {1, 0, 0});
    // From swaps the ends: the given 5 becomes the start and the position held before, 1, the end.
    // The delay takes 2 frames and the move 4.
    Tween from = Tweens::Move(t, {5, 0, 0}, 0.5f).From().SetDelay(0.25f);
    EXPECT_EQ(t->position(), Vector3(5, 0, 0)) << "the from value shows at once";
    Frames(2);
    EXPECT_EQ(t->position(), Vector3(5, 0, 0)) << "still in its delay";
    Frames(4);
    EXPECT_EQ(t->position(), Vector3(1, 0, 0));
    EXPECT_FALSE(from.IsActive());
}

TEST_F(TweenTest, DelayWaitsAndStartValueIsTakenWhenItEnds) {
    Transform* t = Make();
    Tween tw = Tweens::Move(t, {10, 0, 0}, 0.5f).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(2);
    EXPECT_EQ(t->position(), Vector3::zero());
    EXPECT_TRUE(tw.IsPlaying());
    // While the delay runs, the tween counts as playing but its elapsed time stays at 0.
    EXPECT_EQ(tw.Elapsed(), 0.0f);
    t->position({6, 0, 0}); // moved by someone else while the tween waits
    Frames(2);
    EXPECT_EQ(t->position(), Vector3(6, 0, 0));
    Frames(2);
    // Half way from 6 to 10. Had the start been read on creation, the position here would be 5.
    ExpectVec(t->position(), {8, 0, 0});
    Frames(2);
    EXPECT_EQ(t->position(), Vector3(10, 0, 0));
}

TEST_F(TweenTest, TimeScaleSlowsTweensExceptUnscaledOnes) {
    float scaled = 0, unscaled = 0;
    // The handle can be dropped; the tween lives in the set, not in the handle.
    Value(scaled, 1, 1.0f);
    Value(unscaled, 1, 1.0f).SetUpdate(true);
    // Four frames are then 0.25 s of scaled time and 0.5 s of unscaled time. At scale 0 the first
    // tween stands still while the other finishes.
    Time::timeScale(0.5f);
    Frames(4);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    Time::timeScale(0);
    Frames(4);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_EQ(unscaled, 1.0f);
}

// ---- rotations ----

TEST_F(TweenTest, RotateTakesTheShortestWay) {
    struct Case {
        bool world;
        float parentZ;
    };
    // From 350 to 10 the short way is 20 degrees through 0, not 340 back. The parent turned by 90
    // makes world and local angles differ, so mixing them up would fail.
    for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{true, 90}, Case{false, 90}}) {
        SCOPED_TRACE(c.world * 1000 + c.parentZ);
        Transform* parent = Make("parent");
        parent->rotation(Quaternion::Euler(0, 0, c.parentZ));
        Transform* t = GameObject::Create("block", parent)->transform();
        if (c.world) {
            t->rotation(Quaternion::Euler(0, 0, 350));
            Tweens::Rotate(t, {0, 0, 10}, 1.0f).SetEase(Ease::Linear);
        } else {
            t->localRotation(Quaternion::Euler(0, 0, 350));
            Tweens::RotateLocal(t, {0, 0, 10}, 1.0f).SetEase(Ease::Linear);
        }
        const auto z = [&] {
            return Mathf::DeltaAngle(0, (c.world ? t->eulerAngles() : t->localEulerAngles()).z);
        };
        for (int f = 1; f <= 8; ++f) {
            Frames(1);
            // 20 degrees over 8 frames is 2.5 a frame: -7.5 after the first, 0 after the fourth,
            // 10 after the last.
            EXPECT_NEAR(z(), -10.0f + 2.5f * static_cast<float>(f), 1e-3f) << "frame " << f;
        }
        EXPECT_FALSE(Tweens::IsTweening(t));
    }
}

TEST_F(TweenTest, PunchShakesAroundTheStartAndEndsExactlyThere) {
    for (float elasticity : {1.0f, 0.0f}) {
        SCOPED_TRACE(elasticity);
        Transform* t = Make();
        const Quaternion start = Quaternion::Euler(10, 0, 30);
        t->localRotation(start);
        Tween tw = Tweens::PunchRotation(t, {0, 0, 20}, 1.0f, 3, elasticity);
        float most = 0, least = 0;
        // Seven of the eight frames, so the extremes are taken while the punch is still running.
        for (int f = 0; f < 7; ++f) {
            Frames(1);
            most = std::max(most, RelativeZ(start, t->localRotation()));
            least = std::min(least, RelativeZ(start, t->localRotation()));
        }
        EXPECT_GT(most, 10.0f);
        if (elasticity > 0) {
            EXPECT_LT(least, -5.0f) << "swings back past the start";
        } else {
            EXPECT_GT(least, -1e-3f) << "no swing past the start without elasticity";
        }
        Frames(1);
        // The start rotation must come back bit for bit; otherwise repeated punches could make an
        // object drift.
        EXPECT_EQ(t->localRotation(), start);
        EXPECT_FALSE(tw.IsActive());
    }
}

// ---- whole set ----

TEST_F(TweenTest, KillAllOfATargetCompletesEachOfItsTweens) {
    Transform* cell = Make("cell");
    Transform* other = Make("other");
    float alpha = 1;
    int completes = 0;
    Tween followUp; // started by a completion during the sweep: not part of it
    Tweens::Move(cell, {0, -3, 0}, 1.0f).OnComplete([&] {
        ++completes;
        followUp = Tweens::Move(cell, {0, -4, 0}, 1.0f);
    });
    // Completing this endless tween ends its first loop, which leaves the scale at 1.5.
    Tweens::Scale(cell, 1.5f, 1.0f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++completes; });
    // A tween made from a getter and a setter is found by target only once SetTarget names one.
    Value(alpha, 0, 1.0f).SetTarget(cell).OnComplete([&] { ++completes; });
    Tween keep = Tweens::Move(other, {5, 0, 0}, 1.0f);
    // Free slots past the cell's tweens, so the follow-up is stored where the sweep has yet to look.
    for (int i = 0; i < 4; ++i)
        Value(alpha, 0, 1.0f).Kill();
    Frames(2);
    EXPECT_TRUE(Tweens::IsTweening(cell));
    // Move, scale and alpha count; the follow-up made by the first completion doesn't and must
    // survive.
    EXPECT_EQ(Tweens::KillAll(cell, true), 3);
    EXPECT_EQ(completes, 3);
    EXPECT_EQ(cell->position(), Vector3(0, -3, 0));
    EXPECT_EQ(cell->localScale(), Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_TRUE(followUp.IsActive());
    EXPECT_TRUE(Tweens::IsTweening(other));
    EXPECT_TRUE(keep.IsActive());
    // The follow-up and keep. Once followUp is killed, keep is the one that KillAll finds at the
    // end.
    EXPECT_EQ(Tweens::Count(), 2);
    followUp.Kill();
    EXPECT_FALSE(Tweens::IsTweening(cell));

    Value(alpha, 1, 1.0f).SetId("fade");
    Value(alpha, 1, 1.0f).SetId("fade");
    EXPECT_EQ(Tweens::KillById("fade"), 2);
    EXPECT_EQ(Tweens::KillAll(), 1);
    EXPECT_EQ(Tweens::Count(), 0);
}

// ---- safety ----

TEST_F(TweenTest, RemovedTargetKillsItsTweensSilently) {
    struct Fader : Component {
        float alpha = 1;
    };
    Transform* now = Make("now");
    Transform* later = Make("later");
    auto* fader = GameObject::Create("fader")->AddComponent<Fader>();
    int callbacks = 0;
    const auto count = [&] { ++callbacks; };
    Tween a = Tweens::Move(now, {1, 1, 0}, 1.0f).OnComplete(count).OnKill(count).OnUpdate(count);
    Tween b = Tweens::Scale(later, 2.0f, 1.0f).SetAutoKill(false).OnComplete(count).OnKill(count);
    // The lambdas hold a bare pointer, so after the component is destroyed a further step would
    // read freed memory. SetTarget ties the tween's life to the component and prevents that.
    Tween c = Tweens::To([fader] { return fader->alpha; }, [fader](float v) { fader->alpha = v; }, 0, 1.0f)
                  .SetTarget(fader)
                  .OnKill(count);
    // Still in its delay when the target goes, so waiting tweens have to be dropped too.
    Tween d = Tweens::Move(later, {3, 0, 0}, 1.0f).SetDelay(5).OnKill(count);
    Frames(1);
    // The first frame ran OnUpdate; from here on any call counts as an error, kill callbacks
    // included.
    callbacks = 0;
    DestroyImmediate(now->gameObject());
    Destroy(later->gameObject());
    DestroyImmediate(fader->gameObject());
    a.Complete(); // the target is already gone
    Frames(3);
    EXPECT_EQ(callbacks, 0);
    for (const Tween& t : {a, b, c, d})
        EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(Tweens::Count(), 0);
}

TEST_F(TweenTest, CallbacksMayKillAndMakeTweensWhileTheyRun) {
    float v = 0, w = 0;
    int kills = 0, updates = 0;
    // Declared before it is assigned, because the callback reaches the handle by reference once
    // frames run.
    Tween self;
    self = Value(v, 1, 1.0f)
               .OnUpdate([&] {
                   // Kill(true) raises OnUpdate again from inside this callback. Testing for
                   // exactly 2 stops the nested call from killing once more and recursing.
                   if (++updates == 2) self.Kill(true);
               })
               .OnKill([&] { ++kills; });
    Frames(4);
    EXPECT_EQ(updates, 3) << "the completing jump updates once more, then nothing";
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(v, 1.0f);

    // A completion that kills its own tween, replaces its own callback and makes enough tweens to
    // move every store, then keeps using what it captured.
    std::vector<Tween> made;
    Tween chained;
    std::string tag = "chain";
    chained = Value(w, 1, 0.25f)
                  .OnComplete([&, tag] {
                      // Replacing the callback that is running must not destroy its captures; tag
                      // is a copy held by the lambda and is still read below.
                      chained.OnComplete(nullptr);
                      for (int i = 0; i < 2000; ++i)
                          made.push_back(Value(w, 5, 0.25f));
                      // The tween is ending already, yet its OnKill may fire just once: kills goes
                      // from 1 to 2, not 3.
                      chained.Kill();
                      made.push_back(Value(w, 9, 0.25f).SetId(tag));
                  })
                  .OnKill([&] { ++kills; });
    Frames(2);
    EXPECT_FALSE(chained.IsActive());
    EXPECT_EQ(kills, 2);
    EXPECT_EQ(w, 1.0f) << "tweens made in the step wait for the next frame";
    EXPECT_EQ(Tweens::Count(), 2001);
    EXPECT_EQ(Tweens::KillById("chain"), 1);
    Frames(2);
    EXPECT_EQ(w, 5.0f);
    EXPECT_EQ(Tweens::Count(), 0);

    // KillAll from inside a step reaches both the tweens still waiting in this sweep and one made
    // in the step just before.
    float x = 0;
    Transform* cell = Make("cell");
    Tween follow;
    Value(x, 1, 0.125f).OnComplete([&] {
        follow = Tweens::Move(cell, {1, 0, 0}, 1.0f);
        Tweens::KillAll();
    });
    Tween victim = Value(x, 1, 1.0f);
    Frames(1);
    EXPECT_FALSE(victim.IsActive());
    EXPECT_FALSE(follow.IsActive());
    EXPECT_EQ(Tweens::Count(), 0);
}

TEST_F(TweenTest, DeadAndStaleHandlesDoNothing) {
    // A handle made without a tween accepts calls and does nothing, so callers needn't check it
    // first.
    Tween none;
    none.Kill(true);
    none.Complete();
    none.Play();
    none.Restart();
    EXPECT_FALSE(none.IsActive());
    EXPECT_EQ(none.Duration(), 0.0f);

    float v = 0, u = 0;
    Tween old = Value(v, 1, 0.25f);
    Frames(2);
    EXPECT_FALSE(old.IsActive());
    Tween fresh = Value(u, 1, 1.0f); // takes over the freed slot
    old.Kill();
    old.Complete();
    old.Pause();
    // If this reached the new tween in the same slot, that one would loop without end and fail the
    // last check.
    old.SetLoops(-1);
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_TRUE(fresh.IsPlaying());
    EXPECT_FALSE(old == fresh);
    Frames(8);
    EXPECT_EQ(u, 1.0f);
    EXPECT_FALSE(fresh.IsActive());
}

TEST_F(TweenTest, BadArgumentsAreLoggedAndGiveDeadHandles) {
    LogCapture cap;
    EXPECT_FALSE(Tweens::Move(nullptr, {1, 0, 0}, 1).IsActive());
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Tweens::Move: no transform to tween"));
    EXPECT_FALSE(Tweens::To(
                     nullptr, [](float) {}, 1, 1)
                     .IsActive());
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Tweens::To: a getter and a setter are both needed"));
    float v = 0;
    // Two corrections follow each other: the negative duration becomes 0, then endless looping is
    // refused, since loops without length would never use up a frame's time.
    Tween zero = Value(v, 3, -1.0f).SetLoops(-1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Tween: duration must be zero or more; using 0"));
    EXPECT_TRUE(
        cap.Contains(LogLevel::Warning, "Tween: endless loops need a duration above zero; playing once"));
    Frames(1);
    EXPECT_EQ(v, 3.0f);
    EXPECT_FALSE(zero.IsActive());
    EXPECT_EQ(Tweens::Count(), 0);
}

TEST_F(TweenTest, ZeroDurationTweenFlipsBetweenItsEndsAtOnce) {
    float v = 2;
    int rewinds = 0;
    Tween tw = Value(v, 6, 0).SetAutoKill(false).OnRewind([&] { ++rewinds; });
    // Even with no duration the value changes in the next frame, not on creation.
    Frames(1);
    EXPECT_EQ(v, 6.0f);
    EXPECT_TRUE(tw.IsComplete());
    tw.PlayBackwards();
    Frames(1);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(rewinds, 1);
    EXPECT_FALSE(tw.IsPlaying());
    tw.Restart();
    // Restart shows the start value immediately, and the following frame flips it to the end
    // again.
    EXPECT_EQ(v, 2.0f);
    Frames(1);
    EXPECT_EQ(v, 6.0f);
}
