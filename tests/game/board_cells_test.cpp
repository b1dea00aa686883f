/*
 * Drives single blocks through their states, their highlight and their removal, and reads the
 * result from renderers, tweens, physics and log lines. SetState on a cell hands the state to its
 * animator, which switches the look and remembers the action so that ReInitialize can replay it.
 * Destroy either removes the block at once or throws it and lets a timer remove it. Blocks share
 * one static flag for the highlight sound, which the fixture clears before each test. Time moves
 * through Frames in steps of 0.1 s, and the expected sizes and delays rest on that step.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/Cell.h"
#include "game/board/CellAnimation.h"
#include "support/EngineFixture.h"

using namespace engine;
using Grainfall::CellAnimation;

namespace {

class BoardCellTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The flag is static and would carry over from the previous test, where a highlight may
        // have left it set and so silenced the first sound here.
        CellAnimation::highlightSoundPlayed = false;
    }

    // The scale is set before any state is applied, because a highlight swells from the size it
    // finds and a reset returns to it.
    Cell* MakeBlock(const Vector3& at = Vector3(), float scale = 0.45f) {
        Cell* cell = BoardPrefabs::BlockTemplate().Instantiate();
        cell->transform()->position(at);
        cell->transform()->localScale(Vector3(scale, scale, scale));
        return cell;
    }

    // Which of the three looks is on: normal, locked, unplayable.
    static std::array<bool, 3> Looks(const Cell* cell) {
        const CellAnimation* a = cell->animator.Get();
        return {a->meshRenderer->gameObject()->activeSelf(), a->lockedRenderer->gameObject()->activeSelf(),
                a->unPlayableRenderer->gameObject()->activeSelf()};
    }

    // Interpolated rotations do not come back bit for bit, so a small angle is allowed instead of
    // comparing the components.
    static bool SameRotation(const Quaternion& a, const Quaternion& b) { return Quaternion::Angle(a, b) < 0.05f; }
};

using Looks3 = std::array<bool, 3>;

} // namespace

TEST_F(BoardCellTest, EachStateShowsItsLookAndRemembersIt) {
    struct Case {
        PieceState state;
        Looks3 looks;
        CellAnimation::Action last;
    };
    // Highlighted keeps the normal look and differs in what is remembered; Reset also shows the
    // normal look but clears the memory, so there is nothing left to replay.
    const Case cases[] = {
        {PieceState::Default, {true, false, false}, &CellAnimation::PlayDefault},
        {PieceState::Locked, {false, true, false}, &CellAnimation::PlayLocked},
        {PieceState::Unplayable, {false, false, true}, &CellAnimation::PlayUnplayable},
        {PieceState::Highlighted, {true, false, false}, &CellAnimation::PlayHighlighted},
        {PieceState::Reset, {true, false, false}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.state)));
        Cell* cell = MakeBlock();
        // Start from another look so that every state has something to change.
        cell->SetState(c.state == PieceState::Locked ? PieceState::Unplayable : PieceState::Locked);
        cell->SetState(c.state);
        EXPECT_TRUE(cell->animator->Initialized);
        EXPECT_EQ(Looks(cell), c.looks);
        EXPECT_TRUE(cell->animator->lastActionPerformed == c.last);
    }
}

TEST_F(BoardCellTest, ShadowAndDraggingChangeNothing) {
    for (PieceState state : {PieceState::Shadow, PieceState::Dragging}) {
        SCOPED_TRACE(std::string(ToString(state)));
        Cell* cell = MakeBlock(Vector3(1, 2, 0));
        // A locked block is the starting point because its look and remembered action differ from
        // the default, so a silent fall back to the default would show.
        cell->SetState(PieceState::Locked);
        const Quaternion rotation = cell->transform()->rotation();
        const Vector3 scale = cell->transform()->localScale();
        const int tweens = Tweens::Count();
        cell->SetState(state);
        EXPECT_EQ(Looks(cell), (Looks3{false, true, false}));
        EXPECT_TRUE(cell->animator->lastActionPerformed == &CellAnimation::PlayLocked);
        EXPECT_EQ(Tweens::Count(), tweens);
        // A tween or physics change started by mistake might not show until time passes, so the
        // block is compared again after three frames.
        Frames(3);
        EXPECT_EQ(cell->transform()->rotation(), rotation);
        EXPECT_EQ(cell->transform()->localScale(), scale);
    }
}

// A cell added by hand has no animator. The states must then do nothing at all, without a tween or
// a log line, since such blocks are allowed.
TEST_F(BoardCellTest, BlockWithoutAnimatorIgnoresStates) {
    GameObject* go = GameObject::Create("bare");
    Cell* cell = go->AddComponent<Cell>();
    LogCapture cap;
    for (PieceState state : {PieceState::Default, PieceState::Highlighted, PieceState::Locked, PieceState::Reset})
        cell->SetState(state);
    EXPECT_EQ(Tweens::Count(), 0);
    EXPECT_EQ(cap.Entries().size(), 0u);
}

TEST_F(BoardCellTest, ManyBlocksHighlightedInOneFrameShakeWithOneSound) {
    GameObject::Create("Sound")->AddComponent<SFX>();
    const std::string notFound = "Clip block-shake not found"; // each attempt to play shows up as this
    std::vector<Cell*> blocks;
    // The column repeats after nine blocks, so block 9 lies on block 0. The sound limit has to
    // hold across all blocks, not per position.
    for (int i = 0; i < 30; ++i) blocks.push_back(MakeBlock(Vector3(0.45f * static_cast<float>(i % 9), 0, 0)));
    Frames(1);

    LogCapture cap;
    for (Cell* b : blocks) b->SetState(PieceState::Highlighted);
    // Thirty requests in one frame lead to one attempt: the first block sets the shared flag and
    // the others find it set.
    EXPECT_EQ(cap.Count(LogLevel::Warning, notFound), 1);

    Frames(1);
    blocks[0]->SetState(PieceState::Highlighted);
    EXPECT_EQ(cap.Count(LogLevel::Warning, notFound), 2) << "a new frame may start the sound again";

    // Every finished wobble asks for the sound again, but the blocks together never start it twice
    // in one frame.
    cap.Clear();
    const int frames = 20;
    Frames(frames);
    const int plays = cap.Count(LogLevel::Warning, notFound);
    EXPECT_GE(plays, 2);
    // At most one start per frame gives at most 20 in 20 frames, while the lower bound proves that
    // the wobble does ask again.
    EXPECT_LE(plays, frames);
}

TEST_F(BoardCellTest, ResetAfterHighlightTurnsBackAndShrinksBack) {
    Cell* cell = MakeBlock(Vector3(), 0.5f);
    // The block starts turned by 30 degrees, so a reset that went to zero instead of back to the
    // starting rotation would be caught.
    cell->transform()->rotation(Quaternion::Euler(0, 0, 30));
    CellAnimation* anim = cell->animator.Get();
    anim->highlightRotationAnimation.rotation = Vector3(0, 0, 25);
    anim->highlightRotationAnimation.time = 1.0f;
    anim->highlightSizeAnimation.factor = 1.5f;
    // With 0.1 s frames the swell needs three frames, so the four frames below complete it while
    // the wobble of 1 s is still under way.
    anim->highlightSizeAnimation.time = 0.3f;
    const Quaternion startRotation = cell->transform()->rotation();
    Frames(1);

    cell->SetState(PieceState::Highlighted);
    Frames(4); // swell complete, wobble halfway
    // 0.5 times the factor 1.5 gives 0.75.
    EXPECT_NEAR(cell->transform()->localScale().x, 0.75f, 1e-4);
    // Without a visible turn the later checks for a turned-back block would pass for nothing, so
    // the test stops here if there is none.
    ASSERT_GT(Quaternion::Angle(cell->transform()->rotation(), startRotation), 0.5f);

    cell->SetState(PieceState::Reset);
    Frames(1);
    EXPECT_TRUE(SameRotation(cell->transform()->rotation(), startRotation)) << "back within 0.1 s";
    EXPECT_GT(cell->transform()->localScale().x, 0.5f) << "the swell plays back over its own duration";
    // Together with the frame above this makes 0.4 s, longer than the 0.3 s the shrinking takes.
    Frames(3);
    EXPECT_NEAR(cell->transform()->localScale().x, 0.5f, 1e-4);
    EXPECT_TRUE(SameRotation(cell->transform()->rotation(), startRotation));

    // A second highlight swells from the same resting size, not from a grown one.
    cell->SetState(PieceState::Highlighted);
    Frames(4);
    // Had the grown size been taken as the new base, the result would head for 0.75 times 1.5,
    // which is 1.125.
    EXPECT_NEAR(cell->transform()->localScale().x, 0.75f, 1e-4);
}

TEST_F(BoardCellTest, ReInitializeReplaysTheLastLookOnly) {
    Cell* locked = MakeBlock();
    locked->SetState(PieceState::Locked);
    locked->animator->ReInitialize();
    EXPECT_EQ(Looks(locked), (Looks3{false, true, false}));
    EXPECT_TRUE(locked->animator->lastActionPerformed == &CellAnimation::PlayLocked);

    Cell* reset = MakeBlock(Vector3(2, 0, 0));
    reset->SetState(PieceState::Unplayable);
    reset->SetState(PieceState::Reset);
    // Reset has cleared the remembered action, so the earlier Unplayable look must not come back.
    reset->animator->ReInitialize();
    EXPECT_EQ(Looks(reset), (Looks3{true, false, false}));
    EXPECT_TRUE(reset->animator->lastActionPerformed == nullptr);

    Cell* highlighted = MakeBlock(Vector3(4, 0, 0));
    highlighted->SetState(PieceState::Highlighted);
    highlighted->animator->ReInitialize();
    EXPECT_TRUE(highlighted->animator->highlightRotationAnimation.Running()) << "the wobble is started again";
    EXPECT_TRUE(highlighted->animator->lastActionPerformed == &CellAnimation::PlayHighlighted);
}

// Destroy takes the centre to fly away from, whether to remove the block at once, and whether to
// show particles. A second call during the flight must change neither the flight nor the time of
// removal.
TEST_F(BoardCellTest, ThrownBlockFliesOnceAndGoesThreeSecondsAfterTheFirstCall) {
    Cell* cell = MakeBlock(Vector3(1, 0, 0));
    Ref<Cell> ref(cell);
    auto* body = cell->gameObject()->GetComponent<Rigidbody>();
    auto* collider = cell->gameObject()->GetComponent<Collider>();
    ASSERT_TRUE(body->isKinematic);
    Frames(1);

    cell->Destroy(Vector3(0, 0, 0), false, true);
    EXPECT_TRUE(cell->animator->playedThrown);
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    // By default a thrown block becomes a trigger and passes through others; the next test sets
    // useCollider and keeps it solid.
    EXPECT_TRUE(collider->isTrigger);
    EXPECT_GT(body->velocity.x, 0) << "pushed away from the centre";
    EXPECT_GT(body->angularVelocity.sqrMagnitude(), 0);
    EXPECT_GT(cell->animator->sparkleParticles->particleCount(), 5) << "sparks thrown off";
    EXPECT_EQ(cell->animator->glowParticle->particleCount(), 1);

    Frames(10);
    const Vector3 velocity = body->velocity;
    // This centre lies on the other side of the block, so a second push would turn it back. No
    // frame runs before the comparison, so gravity cannot alter the velocity in between.
    cell->Destroy(Vector3(5, 0, 0), false, true);
    EXPECT_EQ(body->velocity, velocity) << "no second push";
    EXPECT_EQ(cell->animator->sparkleParticles->particleCount(), 0) << "no second burst; the first has faded";

    Frames(18); // 2.8 s after the first call
    EXPECT_TRUE(ref);
    // This reaches 3.1 s after the first call. A timer restarted by the second call, made at 1 s,
    // would have kept the block until 4 s.
    Frames(3);
    EXPECT_FALSE(ref);
}

TEST_F(BoardCellTest, ThrowWithoutParticlesAndImmediateRemoval) {
    Cell* left = MakeBlock(Vector3(-1, 0, 0));
    left->animator->useCollider = true;
    // The block lies at x = -1 and the centre at 0, so the push has to go towards negative x.
    left->Destroy(Vector3(0, 0, 0), false, false);
    EXPECT_LT(left->gameObject()->GetComponent<Rigidbody>()->velocity.x, 0);
    EXPECT_FALSE(left->gameObject()->GetComponent<Collider>()->isTrigger);
    EXPECT_EQ(left->animator->sparkleParticles->particleCount(), 0);

    Ref<Cell> gone(MakeBlock(Vector3(3, 0, 0)));
    gone->Destroy(Vector3(), true, true);
    // No frame has run since the call, so the block must be gone before Destroy returns, not at
    // the end of the frame.
    EXPECT_FALSE(gone);
}

TEST_F(BoardCellTest, OverlapCountsAnotherColliderOutsideTheAvoidedLayers) {
    Cell* a = MakeBlock(Vector3(0, 0, 0));
    EXPECT_FALSE(a->IsOverlapping()) << "its own collider alone is not an overlap";
    // The centres are 0.3 apart at a scale of 0.45. The overlap is asked for without running a
    // frame, so the new position has to count at once.
    Cell* b = MakeBlock(Vector3(0.3f, 0, 0));
    EXPECT_TRUE(a->IsOverlapping());
    b->gameObject()->layer = 9;
    // The mask lists the layers to leave out, not those to look at: the second block has not
    // moved, yet it no longer counts once its layer is in the mask.
    a->avoidMask = LayerMask::GetMask({9});
    EXPECT_FALSE(a->IsOverlapping());
}
