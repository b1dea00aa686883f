/*
 * Exercises the tray that holds waiting pieces in numbered slots, and the hint panel whose pointer
 * marks a position. A piece enters by index or into the lowest free slot, is parented to that
 * slot's anchor and rests there by its base point. Taking a piece, by index or by position,
 * empties the slot, so a test that wants to put a piece back takes it out first. Removed pieces
 * disappear from the tray's list at once, but their objects are checked a frame later.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/board/UpcomingPieceInfo.h"
#include "game/ui/CanvasGroupTransition.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using Offsets = std::vector<Vector2Int>;

class BoardTrayTest : public EngineTest {
protected:
    PiecePreviewContainer* tray = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        Grainfall::CellAnimation::highlightSoundPlayed = false;
        tray = MakeTray(3);
    }

    // Spacing and offset are set before CreateSlots because the anchor positions depend on them.
    PiecePreviewContainer* MakeTray(int slots, float distanceBetween = 0.5f, Vector2 offset = Vector2()) {
        GameObject* go = GameObject::Create("Tray");
        ConstructionScope scope; // design-time values first, as the scene would set them
        auto* t = go->AddComponent<PiecePreviewContainer>();
        t->distanceBetween = distanceBetween;
        t->offset = offset;
        t->CreateSlots(slots);
        return t;
    }

    Piece* MakePiece(const Offsets& offsets = {{0, 0}}) {
        Piece* piece = BoardPrefabs::PieceTemplate().Instantiate();
        piece->CreateFromScheme(PieceScheme(offsets));
        // Deliberately unlike the tray's own scale of 0.5, so that a test can tell when the tray
        // has set it.
        piece->transform()->localScale(Vector3(0.45f, 0.45f, 0.45f));
        return piece;
    }
};

} // namespace

TEST_F(BoardTrayTest, SlotAnchorsAreCentredOnTheTray) {
    ASSERT_EQ(tray->maxPieces(), 3);
    ASSERT_EQ(tray->pieces.size(), 3u);
    const float xs[] = {-0.5f, 0, 0.5f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tray->GetPositionByIndex(i), Vector3(xs[i], 0, 0));
        EXPECT_EQ(tray->positionParents[static_cast<size_t>(i)]->localPosition(), Vector3(xs[i], 0, 0));
        EXPECT_EQ(tray->positionParents[static_cast<size_t>(i)]->GetSiblingIndex(), i);
    }

    PiecePreviewContainer* wide = MakeTray(4, 1.0f, Vector2(0.25f, -1));
    // An anchor's x is offset.x + (i - (slots - 1) / 2) * distance: for slot 0 of 4 that is 0.25 -
    // 1.5 = -1.25, and for slot 3 it is 0.25 + 1.5 = 1.75.
    const float wideXs[] = {-1.25f, -0.25f, 0.75f, 1.75f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wide->GetPositionByIndex(i), Vector3(wideXs[i], -1, 0));
}

TEST_F(BoardTrayTest, PiecesFillTheLowestFreeSlot) {
    Piece* a = MakePiece();
    Piece* b = MakePiece();
    Piece* c = MakePiece();
    for (Piece* p : {a, b, c}) tray->AddPiece(p);
    EXPECT_EQ(a->ContainerIndex(), 0);
    EXPECT_EQ(b->ContainerIndex(), 1);
    EXPECT_EQ(c->ContainerIndex(), 2);
    EXPECT_EQ(tray->pieces[1].Get(), b);
    EXPECT_EQ(tray->GetPiecesCount(), 3);

    // Getting a piece also takes it out: it loses its slot parent, and the slot is free for the
    // next AddPiece.
    EXPECT_EQ(tray->GetPiece(1), b);
    EXPECT_EQ(b->ContainerIndex(), -1);
    EXPECT_EQ(tray->GetPiecesCount(), 2);
    EXPECT_EQ(tray->GetPiece(1), nullptr) << "an empty slot gives nothing";
    EXPECT_EQ(tray->GetPiece(3), nullptr);

    Piece* d = MakePiece();
    tray->AddPiece(d);
    EXPECT_EQ(d->ContainerIndex(), 1);

    LogCapture cap;
    Piece* extra = MakePiece();
    // With every slot taken the tray warns and leaves the newcomer without a parent; the pieces
    // already there keep their places.
    tray->AddPiece(extra);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
    EXPECT_EQ(extra->ContainerIndex(), -1);
    EXPECT_EQ(tray->pieces[1].Get(), d);
}

TEST_F(BoardTrayTest, PieceStandsOnItsSlotByTheMiddleOfItsBottomEdge) {
    Piece* piece = MakePiece({{0, 0}, {1, 0}});
    tray->AddPiece(piece, 2);
    EXPECT_EQ(piece->transform()->localScale(), Vector3(0.5f, 0.5f, 0.5f));
    // The base of this shape is (0.5, -0.5), or (0.25, -0.25) at scale 0.5. The piece is shifted
    // by the opposite amount so that its base falls on the anchor.
    EXPECT_EQ(piece->transform()->localPosition(), Vector3(-0.25f, 0.25f, 0));
    EXPECT_EQ(piece->ContainerIndex(), 2);

    // A turned piece given back at its index stands on its new base.
    tray->GetPiece(2);
    piece->Rotate(true, false); // (0,0),(0,-1)
    tray->AddPiece(piece, 2);
    // The turned shape reaches down to y -1, so its base is (0, -1.5), scaled to (0, -0.75), and
    // the piece stands 0.75 higher.
    EXPECT_EQ(piece->transform()->localPosition(), Vector3(0, 0.75f, 0));
}

TEST_F(BoardTrayTest, LiftedPieceShrinksAndGlidesBackIntoItsSlot) {
    Piece* piece = MakePiece({{0, 0}, {0, 1}, {0, 2}});
    tray->AddPiece(piece, 1);
    tray->GetPiece(1);
    piece->transform()->localScale(Vector3(0.45f, 0.45f, 0.45f));
    piece->transform()->position(Vector3(0.3f, 2.0f, 0));

    // Slot and parent change at once, while position and scale only start to glide. The world
    // position must therefore survive the new parent, and the resting place is checked after the
    // frames below.
    tray->AddLiftedPiece(piece, 1);
    EXPECT_EQ(piece->ContainerIndex(), 1);
    EXPECT_EQ(tray->pieces[1].Get(), piece);
    EXPECT_TRUE(Vector3::Approximately(piece->transform()->position(), Vector3(0.3f, 2.0f, 0)))
        << "it starts from where it was dropped";
    Frames(12);
    EXPECT_TRUE(Vector3::Approximately(piece->transform()->localScale(), Vector3(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(Vector3::Approximately(piece->transform()->localPosition(), Vector3(0, 0.25f, 0)));
}

TEST_F(BoardTrayTest, PickByPositionSkipsLockedPiecesAndNeedsToBeInsideTheRadius) {
    // Single blocks stand at (slot x, 0.25): in slots 0 and 2 they are exactly 0.5 from (0, 0.25).
    Piece* left = MakePiece();
    Piece* right = MakePiece();
    tray->AddPiece(left, 0);
    tray->AddPiece(right, 2);
    tray->selectionRadius = 0.5f;

    // Starts at a value that is no slot, so the -1 below shows that a miss writes the index too.
    int index = 7;
    // Both pieces are at a distance equal to the radius, and that does not count as inside.
    EXPECT_EQ(tray->GetPiece(Vector2(0, 0.25f), index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(tray->GetPiecesCount(), 2);

    left->SetLocked(true);
    EXPECT_EQ(tray->GetPiece(Vector2(-0.5f, 0.25f), index), nullptr) << "a locked piece cannot be picked";
    EXPECT_EQ(index, -1);

    // Both pieces now lie inside the radius at the same distance, so the lock alone decides.
    tray->selectionRadius = 0.6f;
    EXPECT_EQ(tray->GetPiece(Vector2(0, 0.25f), index), right) << "the locked piece is skipped, not the nearer one";
    EXPECT_EQ(index, 2);
    EXPECT_EQ(right->ContainerIndex(), -1);
    EXPECT_EQ(tray->pieces[2].Get(), nullptr);

    left->locked = false;
    EXPECT_EQ(tray->GetPiece(Vector2(-0.4f, 0.25f), index), left);
    EXPECT_EQ(index, 0);
}

TEST_F(BoardTrayTest, UnlockAllClearsFlagsButKeepsLooks) {
    Piece* a = MakePiece();
    Piece* b = MakePiece();
    tray->AddPiece(a);
    tray->AddPiece(b);
    a->SetLocked(true);
    b->SetLocked(true);
    // The third slot is empty here, so the call also has to cope with a slot that holds no piece.
    tray->UnlockAllPieces();
    for (Piece* p : {a, b}) {
        EXPECT_FALSE(p->locked);
        EXPECT_TRUE(p->cells[0]->animator->lockedRenderer->gameObject()->activeSelf());
    }
}

TEST_F(BoardTrayTest, OverrideAndClearRemoveTheOldPieces) {
    Ref<Piece> old(MakePiece());
    tray->AddPiece(old.Get(), 1);
    Piece* replacement = MakePiece();
    tray->OverridePiece(replacement, 1);
    EXPECT_EQ(tray->pieces[1].Get(), replacement);
    // The replacement holds the slot immediately; the old piece is only expected to be gone after
    // a frame.
    Frames(1);
    EXPECT_FALSE(old);
    EXPECT_EQ(replacement->ContainerIndex(), 1);

    Ref<Piece> other(MakePiece());
    // Slot 1 is taken by the replacement, so this piece goes to slot 0 and ClearPieces has two
    // slots to empty.
    tray->AddPiece(other.Get());
    tray->ClearPieces();
    EXPECT_EQ(tray->GetPiecesCount(), 0);
    Frames(1);
    EXPECT_FALSE(other);
    EXPECT_EQ(tray->positionParents[1]->childCount(), 0);
}

TEST_F(BoardTrayTest, HintPointerMovesSidewaysOnlyAndShowsItsOwnScreen) {
    GameObject* screens = GameObject::Create("Screens", nullptr, std::make_unique<RectTransform>());
    GameObject* menus = GameObject::Create("Menus", screens->transform(), std::make_unique<RectTransform>());
    GameObject* panel = GameObject::Create("Upcoming Piece", screens->transform(), std::make_unique<RectTransform>());
    menus->AddComponent<CanvasGroup>();
    CanvasGroup* panelGroup = panel->AddComponent<CanvasGroup>();
    GameObject* pointerGo = GameObject::Create("Pointer", panel->transform(), std::make_unique<RectTransform>());
    auto* pointer = static_cast<RectTransform*>(pointerGo->transform());
    pointer->anchoredPosition(Vector2(5, -40));

    CanvasGroupTransition* switcher = nullptr;
    UpcomingPieceInfo* hint = nullptr;
    {
        ConstructionScope scope;
        switcher = screens->AddComponent<CanvasGroupTransition>();
        // Runs after both child groups exist, so that the panel can be among the screens the
        // switcher collects.
        switcher->CollectScreensFromChildren();
        hint = panel->AddComponent<UpcomingPieceInfo>();
        hint->pointer = pointer;
    }

    // The switcher has not been assigned yet, and Show must cope with that.
    hint->Show();
    EXPECT_NE(switcher->Target(), panelGroup) << "without its switcher the panel does nothing";
    hint->groupTransition = switcher;
    hint->Show();
    EXPECT_EQ(switcher->Target(), panelGroup);

    using P = UpcomingPieceInfo::PointerPosition;
    // The value 5 matches none of the named positions and must end at x 0, as center does. The
    // pointer's y has to stay at -40 throughout.
    const std::pair<P, float> cases[] = {{P::end, 88}, {P::start, -88}, {P::center, 0}, {static_cast<P>(5), 0}};
    for (const auto& [position, x] : cases) {
        hint->SetPointerPosition(position);
        EXPECT_EQ(pointer->anchoredPosition(), Vector2(x, -40));
    }
}
