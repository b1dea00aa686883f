/*
 * Follows a board piece from building through turning, state changes, taps and movement to
 * destruction. Apart from one empty piece, the pieces come from a fixture helper that instantiates
 * the prefab and builds blocks from offsets. A shared seating check then ties together the scheme,
 * the blocks' grid positions and their transforms. Animations advance by stepped frames, so the
 * frame counts between calls decide which stage of a turn or glide is examined.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Time.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/Piece.h"
#include "game/board/PieceAnimations.h"
#include "support/EngineFixture.h"

using namespace engine;
using Grainfall::CellAnimation;

namespace {

using Offsets = std::vector<Vector2Int>;

class BoardPieceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The flag is static, so a value left by an earlier test would carry over into this one.
        CellAnimation::highlightSoundPlayed = false;
    }
    void TearDown() override {
        // Both hooks are static, and the tap test stores a receiver that refers to its own local
        // variable, so they must not outlive the test.
        Piece::tapReceiver = nullptr;
        Piece::selectedPowerUp = nullptr;
        EngineTest::TearDown();
    }

    Piece* MakePiece(const Offsets& offsets, Transform* parent = nullptr) {
        Piece* piece = BoardPrefabs::PieceTemplate().Instantiate(parent);
        piece->CreateFromScheme(PieceScheme(offsets));
        return piece;
    }

    static Offsets GridPositions(const Piece* piece) {
        Offsets out;
        for (const auto& c : piece->cells) out.push_back(c->gridPosition);
        return out;
    }

    // Every block under the holder, sitting on its offset.
    static void ExpectSeated(const Piece* piece) {
        ASSERT_EQ(piece->cells.size(), piece->scheme.cells.size());
        for (size_t i = 0; i < piece->cells.size(); ++i) {
            const Cell* c = piece->cells[i].Get();
            EXPECT_EQ(c->gridPosition, piece->scheme.cells[i]);
            EXPECT_EQ(c->transform()->parent(), piece->holder.Get());
            // One grid step is one local unit under the holder, so offset (2, 0) belongs at local
            // (2, 0, 0) whatever the piece's scale.
            const Vector3 expected(static_cast<float>(c->gridPosition.x), static_cast<float>(c->gridPosition.y), 0);
            EXPECT_TRUE(Vector3::Approximately(c->transform()->localPosition(), expected, 1e-4f))
                << "block " << i << " at " << c->transform()->localPosition();
        }
    }

    // One block with a hidden locked renderer is enough for false. The other renderers are not
    // consulted, and a piece without blocks counts as locked.
    static bool ShowsLocked(const Piece* piece) {
        for (const auto& c : piece->cells)
            if (!c->animator->lockedRenderer->gameObject()->activeSelf()) return false;
        return true;
    }
    static bool ShowsUnplayable(const Piece* piece) {
        for (const auto& c : piece->cells)
            if (!c->animator->unPlayableRenderer->gameObject()->activeSelf()) return false;
        return true;
    }
    static bool ShowsNormal(const Piece* piece) {
        for (const auto& c : piece->cells)
            if (!c->animator->meshRenderer->gameObject()->activeSelf()) return false;
        return true;
    }
};

const Offsets kSquare{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
const Offsets kSingle{{0, 0}};
const Offsets kLine3{{0, 0}, {1, 0}, {2, 0}};
const Offsets kT{{0, 0}, {1, 0}, {2, 0}, {1, 1}};
const Offsets kL{{0, 0}, {0, 1}, {0, 2}, {1, 0}};

} // namespace

TEST_F(BoardPieceTest, BlocksAreBuiltInSortedOrderAndNamedByIndex) {
    const Offsets dealt{{1, 0}, {0, 0}, {0, 1}};
    Piece* piece = MakePiece(dealt);
    EXPECT_EQ(piece->originalScheme.cells, dealt) << "the dealt shape is kept as it came";
    // The higher row comes first and, within row 0, the larger x.
    EXPECT_EQ(piece->scheme.cells, (Offsets{{0, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(GridPositions(piece), piece->scheme.cells);
    ASSERT_EQ(piece->cells.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(piece->cells[i]->gameObject()->name, std::to_string(i));
    ExpectSeated(piece);
    EXPECT_EQ(piece->holder->childCount(), 3);
}

// A square or a single block looks the same after a quarter turn, so Rotate answers false; a line
// of three becomes upright and answers true. Whatever the answer, the piece's scheme must equal a
// separately turned copy.
TEST_F(BoardPieceTest, QuarterTurnReportsWhetherTheShapeChanged) {
    struct Case {
        const char* name;
        Offsets shape;
        bool changes;
    };
    const Case cases[] = {
        {"square", kSquare, false},
        {"single", kSingle, false},
        {"line", kLine3, true},
        {"T", kT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Piece* piece = MakePiece(c.shape);
        for (int turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE(turn);
            PieceScheme expected = piece->scheme;
            expected.Rotate(true);
            EXPECT_EQ(piece->Rotate(true, false), c.changes);
            EXPECT_EQ(piece->scheme.cells, expected.cells);
            ExpectSeated(piece);
        }
    }
    // A piece that never got a scheme has no blocks to turn, and that must answer false.
    GameObject* emptyGo = GameObject::Create("empty");
    EXPECT_FALSE(emptyGo->AddComponent<Piece>()->Rotate(true, false));
}

TEST_F(BoardPieceTest, AnimatedTurnAndTurnBackRestoreEveryBlock) {
    Piece* piece = MakePiece(kL);
    piece->transform()->localScale(Vector3(0.45f, 0.45f, 0.45f));
    const PieceScheme before = piece->scheme;
    const PieceScheme original = piece->originalScheme;
    Frames(1);

    EXPECT_TRUE(piece->Rotate(true, true));
    EXPECT_EQ(piece->cells[0]->transform()->parent(), nullptr) << "each block leaves the piece for one frame";
    // Rescaled while the blocks are outside the hierarchy: blocks that kept their world size on
    // return would end at local scale 0.45 / 0.5 = 0.9 instead of 1.
    piece->transform()->localScale(Vector3(0.5f, 0.5f, 0.5f)); // seated in the tray meanwhile
    Frames(1);
    EXPECT_EQ(piece->cells[0]->transform()->parent(), piece->holder.Get());
    for (const auto& c : piece->cells)
        EXPECT_TRUE(Vector3::Approximately(c->transform()->localScale(), Vector3(1, 1, 1))) << "blocks keep their size";
    // The arc aims at wherever the piece is, so a piece moved mid-turn still gets its blocks.
    piece->transform()->position(Vector3(2, -1, 0));
    Frames(4);
    ExpectSeated(piece);
    // The turn maps (x, y) to (y, -x), so (0, 2) goes to (2, 0) and (1, 0) to (0, -1). Comparing
    // by index also requires that the turned scheme is not sorted again, which keeps cells[i] the
    // same block.
    for (size_t i = 0; i < before.cells.size(); ++i) {
        const Vector2Int was = before.cells[i];
        EXPECT_EQ(piece->scheme.cells[i], Vector2Int(was.y, -was.x));
    }

    // The opposite turn maps (x, y) to (-y, x), so (2, 0) returns to (0, 2). Five frames cover the
    // detached frame and the arc.
    EXPECT_TRUE(piece->Rotate(false, true));
    Frames(5);
    EXPECT_EQ(piece->scheme.cells, before.cells);
    EXPECT_EQ(piece->originalScheme.cells, original.cells) << "turns never touch the dealt shape";
    ExpectSeated(piece);
}

TEST_F(BoardPieceTest, PieceRemovedMidTurnTakesItsBlocksAlong) {
    // In the detached frame the blocks have no parent, so removing the piece's object does not
    // reach them through the hierarchy. During the arc they are children of the holder again.
    for (bool detachedFrame : {true, false}) {
        SCOPED_TRACE(detachedFrame ? "while the blocks are detached" : "during the arc");
        Piece* piece = MakePiece(kT);
        std::vector<Ref<Cell>> blocks(piece->cells.begin(), piece->cells.end());
        piece->Rotate(true, true);
        if (!detachedFrame) Frames(2);
        DestroyImmediate(piece->gameObject());
        Frames(1);
        for (const auto& b : blocks) EXPECT_FALSE(b);
    }
}

// Locked and unplayable are separate flags, and SetState takes effect only when both are clear.
// Clearing a flag leaves the look alone, so flag and look can differ until the next accepted
// SetState.
TEST_F(BoardPieceTest, StateChangesAreRefusedWhileLockedOrUnplayable) {
    Piece* piece = MakePiece(kLine3);
    LogCapture cap;

    piece->SetState(PieceState::Locked);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Use SetLocked() instead"));
    EXPECT_TRUE(ShowsNormal(piece));

    piece->SetLocked(true);
    EXPECT_TRUE(ShowsLocked(piece));
    piece->SetState(PieceState::Default);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "you cant change cell state while it is locked or unplayable"), 1);
    EXPECT_TRUE(ShowsLocked(piece));
    piece->SetUnplayable(true);
    EXPECT_TRUE(ShowsLocked(piece)) << "locked wins over unplayable";

    // The piece is still unplayable from the step above, so the next SetState is refused although
    // the lock is gone.
    piece->SetLocked(false);
    EXPECT_TRUE(ShowsLocked(piece)) << "unlocking changes no look by itself";
    piece->SetState(PieceState::Default);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "you cant change cell state while it is locked or unplayable"), 2);
    piece->SetUnplayable(false);
    piece->SetState(PieceState::Default);
    EXPECT_TRUE(ShowsNormal(piece));
    // One refusal of Locked and two of Default; the accepted SetState adds none.
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 3);

    piece->SetUnplayable(true);
    EXPECT_TRUE(ShowsUnplayable(piece));
}

// The measured box spans the offsets together with (0, 0). A lone block at (1, 1) gives 0 to 1 on
// both axes, hence centre (0.5, 0.5). The base takes the middle x and lies half a block under the
// lowest row: 0 - 0.5 = -0.5.
TEST_F(BoardPieceTest, ReferencePointsIncludeTheOrigin) {
    struct Case {
        Offsets shape;
        Vector3 base;
        Vector3 center;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 1}, {0, 2}}, {0, -0.5f, 0}, {0, 1, 0}},
        {{{1, 1}}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
        {{{0, 0}, {1, 0}}, {0.5f, -0.5f, 0}, {0.5f, 0, 0}},
        {{{-1, -2}, {-1, -1}}, {-0.5f, -2.5f, 0}, {-0.5f, -1, 0}},
    };
    for (const Case& c : cases) {
        Piece* piece = MakePiece(c.shape);
        EXPECT_EQ(piece->GetBasePosition(false), c.base);
        EXPECT_EQ(piece->GetCenter(false), c.center);
        piece->transform()->localScale(Vector3(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(piece->GetBasePosition(true), c.base * 0.5f);
        EXPECT_EQ(piece->GetCenter(true), c.center * 0.5f);
    }
}

TEST_F(BoardPieceTest, ContainerIndexIsTheParentsPlaceAmongItsSiblings) {
    GameObject* tray = GameObject::Create("tray");
    std::vector<GameObject*> slots;
    for (int i = 0; i < 3; ++i) slots.push_back(GameObject::Create("slot", tray->transform()));
    Piece* piece = MakePiece(kSingle, slots[2]->transform());
    EXPECT_EQ(piece->ContainerIndex(), 2);
    piece->transform()->SetParent(nullptr);
    EXPECT_EQ(piece->ContainerIndex(), -1);
}

// A locked piece stays silent even with swap selected, while an unplayable one still answers to
// swap, but not to rotate.
TEST_F(BoardPieceTest, TapsReachTheControllerUnlessThePieceIsBlocked) {
    struct Case {
        const char* name;
        bool locked;
        bool unplayable;
        PowerUp selected;
        bool delivered;
    };
    const Case cases[] = {
        {"normal", false, false, PowerUp::None, true},
        {"locked", true, false, PowerUp::None, false},
        {"locked with swap", true, false, PowerUp::Swap, false},
        {"unplayable", false, true, PowerUp::None, false},
        {"unplayable with rotate", false, true, PowerUp::Rotate, false},
        {"unplayable with swap", false, true, PowerUp::Swap, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Piece* piece = MakePiece(kSingle);
        piece->locked = c.locked;
        piece->unplayable = c.unplayable;
        Piece* tapped = nullptr;
        Piece::tapReceiver = [&](Piece* p) { tapped = p; };
        const PowerUp selected = c.selected;
        Piece::selectedPowerUp = [selected] { return selected; };
        piece->OnTap();
        EXPECT_EQ(tapped, c.delivered ? piece : nullptr);
    }
}

// Destroy ends the piece within the call but lets its blocks outlive it: they are unparented,
// handed to physics and removed some frames later. DestroyImmediate on the piece's object takes
// them along instead.
TEST_F(BoardPieceTest, DestroyedPieceGoesAtOnceAndItsBlocksFlyOff) {
    GameObject* tray = GameObject::Create("tray");
    Piece* piece = MakePiece(kT, tray->transform());
    piece->transform()->position(Vector3(1, 1, 0));
    std::vector<Ref<Cell>> blocks(piece->cells.begin(), piece->cells.end());
    const Vector3 firstAt = blocks[0]->transform()->position();
    Ref<Piece> ref(piece);
    Frames(1);

    piece->Destroy();
    EXPECT_FALSE(ref);
    for (const auto& b : blocks) {
        ASSERT_TRUE(b);
        EXPECT_EQ(b->transform()->parent(), nullptr);
        EXPECT_TRUE(b->animator->playedThrown);
        EXPECT_FALSE(b->gameObject()->GetComponent<Rigidbody>()->isKinematic);
        EXPECT_EQ(b->animator->sparkleParticles->particleCount(), 0);
    }
    EXPECT_TRUE(Vector3::Approximately(blocks[0]->transform()->position(), firstAt, 1e-4f));
    Frames(31);
    for (const auto& b : blocks) EXPECT_FALSE(b);
}

TEST_F(BoardPieceTest, MovementFollowsGlidesAndScales) {
    Piece* piece = MakePiece(kSingle);
    Grainfall::PieceAnimations* anim = piece->animation.Get();
    Frames(1);

    piece->transform()->position(Vector3(0, 0, 0));
    anim->SmoothChangePosition(Vector3(10, 0, 0), 2);
    // One step closes the fraction 1 - exp(-5 * speed * dt) of the gap. With speed 2 and a frame
    // of 0.1 s that is 1 - exp(-1) = 0.632, so x would go from 0 to about 6.32.
    EXPECT_NEAR(piece->transform()->position().x, 10 * (1 - std::exp(-5.0f * 2 * Time::deltaTime())), 1e-4);

    anim->positionTweenTime = 1;
    anim->SetLocalPosition(Vector3(4, 0, 0), false);
    Frames(2);
    anim->SetLocalPosition(Vector3(0, 3, 0), false);
    // Interrupted glides differ by kind: a position glide jumps to its end before the new one
    // starts, while a scale glide stops at its current value.
    EXPECT_EQ(piece->transform()->localPosition(), Vector3(4, 0, 0)) << "the glide under way is finished first";
    Frames(11);
    EXPECT_EQ(piece->transform()->localPosition(), Vector3(0, 3, 0));

    anim->scaleTweenTime = 1;
    anim->SetScale(Vector3(2, 2, 2), false);
    Frames(3);
    const float midway = piece->transform()->localScale().x;
    ASSERT_GT(midway, 1.0f);
    ASSERT_LT(midway, 2.0f);
    anim->SetScale(Vector3(0.5f, 0.5f, 0.5f), false);
    EXPECT_EQ(piece->transform()->localScale().x, midway) << "a running scale is stopped where it is";
    Frames(11);
    EXPECT_FLOAT_EQ(piece->transform()->localScale().x, 0.5f);

    anim->SetScale(Vector3(3, 3, 3), false);
    Frames(2);
    anim->SetScale(Vector3(1, 1, 1), true);
    // Long enough for the older glide to reach 3 had it survived.
    Frames(12);
    EXPECT_EQ(piece->transform()->localScale(), Vector3(1, 1, 1)) << "an immediate set wins over an older glide";

    GameObject* block = GameObject::Create("block");
    anim->positionTweenTime = 0.2f;
    // The block is no child of the piece: the glide works on the transform passed in and ends at a
    // world position, with its length taken from positionTweenTime.
    anim->SetChildPosition(block->transform(), Vector3(1, 2, 3));
    Frames(1);
    EXPECT_GT(block->transform()->position().x, 0);
    Frames(2);
    EXPECT_EQ(block->transform()->position(), Vector3(1, 2, 3));
}
