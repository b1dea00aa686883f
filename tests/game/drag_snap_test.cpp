// Where the controller moves the dragged piece each frame, and the preview of the lines a drop
// would clear. The drag handle is placed directly; the frames run the controller's drag step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/storage/Settings.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;
using Cells = std::vector<Vector2Int>;

namespace {

const PieceScheme kSingle({{0, 0}}, 1);
// Covers its origin and the slot to the right, so with its origin at x = 8 it would reach x = 9,
// off the board.
const PieceScheme kDomino({{0, 0}, {1, 0}}, 1);

// A board at the origin, a tray, a sound player (each play logs "Clip <name> not found"), the
// controller and the touch router with its handle.
class DragSnapTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Keeps the pulse types in order of arrival. Tests clear the list where earlier pulses,
        // such as the one of a pick, must not count.
        Haptics::SetObserver([this](const HapticPulse& p) { haptics.push_back(p.type); });
        GameObject::Create("Sounds")->AddComponent<SFX>();
        {
            // The parts are created and linked inside this scope, which closes before the first
            // frame runs.
            ConstructionScope scope;
            Pieces singles;
            singles.schemes = {kSingle};
            BuildScene({singles});
            tray->transform()->position(Vector3(0, -3, 0));
            // Far wider than the board, so the height limits do not interfere unless a test sets
            // its own.
            controller->pieceHoverYLimit = Vector2(-100, 100);
            handle = GameObject::Create("Drag Handle")->AddComponent<DragHandler>();
            input = GameObject::Create("Input Manager")->AddComponent<InputManager>();
            input->dragHandler = handle;
        }
        Frames(1);
        // Set by hand, as no game is started in this scene.
        GameStats::Instance().gameState = GameState::Active;
    }

    // Puts a new piece of the given shape into tray slot 0 and taps it through the controller. The
    // result is what the controller holds afterwards, null if it refused, so callers assert it.
    Piece* Pick(const PieceScheme& shape) {
        Piece* piece = controller->CreatePiece(shape);
        tray->OverridePiece(piece, 0);
        controller->PieceTaped(piece);
        return controller->selectedPiece.Get();
    }
    // The handle over slot (x, y), moved by `offset` from its centre, for `frames` frames.
    void Hover(int x, int y, Vector3 offset = {}, int frames = 40) {
        // The piece lags behind the handle. The default 40 frames let it arrive for position
        // checks, while a few are enough where just the preview or the haptics matter.
        input->SetDragHandlerPosition(grid->GetCellPosition(x, y) + offset);
        Frames(frames);
    }
    Vector3 PiecePosition() const { return controller->selectedPiece->transform()->position(); }
    // Judged by the last animation started on the cell, so a reset or another action turns it
    // false.
    static bool Highlighted(const Cell* cell) {
        return cell->animator->lastActionPerformed == &Grainfall::CellAnimation::PlayHighlighted;
    }
    static int Plays(const LogCapture& cap, const std::string& sound) {
        return cap.Count(LogLevel::Warning, "Clip " + sound + " not found");
    }
    int Felt(HapticType type) const { return static_cast<int>(std::count(haptics.begin(), haptics.end(), type)); }
    void ExpectAt(const Vector3& expected) const {
        const Vector3 at = PiecePosition();
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        EXPECT_NEAR(at.z, expected.z, 1e-3f);
    }

    DragHandler* handle = nullptr;
    InputManager* input = nullptr;
    std::vector<HapticType> haptics;
};

TEST_F(DragSnapTest, ThePieceFollowsFreelyInTheOpenAndSticksToTheSlotNearEdgesAndBlocks) {
    const Vector3 nudge(0.1f, 0.05f, 0);
    // The offset decides together with what lies around the slot. From (4, 4), a nudge to the
    // right sticks with a block at (5, 4) but not with one at (3, 4), which lies behind the
    // movement.
    const struct {
        const char* name;
        Cells blocks;
        int x, y;
        Vector3 offset;
        bool snapped;
    } cases[] = {
        {"open middle", {}, 4, 4, nudge, false},
        {"towards the right edge", {}, 8, 4, nudge, true},
        {"towards the top edge", {}, 4, 8, Vector3(0, 0.1f, 0), true},
        {"away from the edge", {}, 8, 4, -nudge, false},
        {"towards a block", {{5, 4}}, 4, 4, nudge, true},
        {"towards a block diagonally", {{5, 5}}, 4, 4, Vector3(0.1f, 0.1f, 0), true},
        {"away from a block", {{3, 4}}, 4, 4, nudge, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's blocks, which would change where the piece sticks.
        controller->ClearGame();
        Frames(1);
        for (const Vector2Int& b : c.blocks) Put(b.x, b.y);
        ASSERT_TRUE(Pick(kSingle));
        // Resting on the board already, a blocked piece creeps into its slot: give it time.
        Hover(c.x, c.y, c.offset, 200);
        const Vector3 slot = grid->GetCellPosition(c.x, c.y);
        // Without a snap the piece keeps the finger's x and y but still takes the slot's z, since
        // it fits there.
        ExpectAt(c.snapped ? slot : Vector3(slot.x + c.offset.x, slot.y + c.offset.y, slot.z));
        // Ends the drag, so that the next row can pick a new piece.
        controller->HandleFailToPlacePiece();
    }
}

TEST_F(DragSnapTest, WhereThePieceDoesNotFitItStaysLiftedUnderTheFinger) {
    Put(5, 4);
    ASSERT_TRUE(Pick(kDomino));
    const Vector3 offset(0.05f, 0.05f, 0);
    // At (4, 4) the right half meets the block at (5, 4). At (8, 2) it would leave the board.
    for (const Vector2Int slot : {Vector2Int(4, 4), Vector2Int(8, 2)}) {
        SCOPED_TRACE(slot.x);
        Hover(slot.x, slot.y, offset);
        const Vector3 over = grid->GetCellPosition(slot.x, slot.y) + offset;
        // The height tells the two cases apart: a piece that fits comes down to the slot's z, and
        // this one stays at the hover offset.
        ExpectAt(Vector3(over.x, over.y, controller->pieceHoverOffset.z));
    }
}

TEST_F(DragSnapTest, StoredAutoSnapDecidesOverTheBuiltInValue) {
    // A stored integer overrides the field and switches snapping on for 1 alone: 0 and 2 both mean
    // off. A text is unusable, so the field decides and one warning is logged.
    const struct {
        const char* name;
        bool field;
        const char* stored; // "int:N" or a text
        bool snapped;
        bool warns;
    } cases[] = {
        {"absent, on", true, nullptr, true, false},
        {"absent, off", false, nullptr, false, false},
        {"0 over on", true, "int:0", false, false},
        {"1 over off", false, "int:1", true, false},
        {"2 is not 1", false, "int:2", false, false},
        {"text falls back", true, "yes", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::DeleteKey(GameManager::PREFS_AUTO_SNAP);
        if (c.stored && std::string(c.stored).rfind("int:", 0) == 0)
            Settings::SetInt(GameManager::PREFS_AUTO_SNAP, std::stoi(c.stored + 4));
        else if (c.stored)
            Settings::SetString(GameManager::PREFS_AUTO_SNAP, c.stored);
        // The built-in value, set against the stored one in most rows so that the result shows
        // which of them won.
        controller->autoSnapToGrid = c.field;
        LogCapture cap;
        ASSERT_TRUE(Pick(kSingle));
        const Vector3 offset(0.1f, 0.05f, 0);
        // Slot (4, 4) of an empty board has no edge or block beside it to stick to, so a snap here
        // comes from the setting.
        Hover(4, 4, offset);
        const Vector3 slot = grid->GetCellPosition(4, 4);
        ExpectAt(c.snapped ? slot : slot + offset);
        // The pick logs a warning of its own for its missing clip, which is taken off to leave
        // those about the setting.
        EXPECT_EQ(cap.CountLevel(LogLevel::Warning) - Plays(cap, "pick-piece"), c.warns ? 1 : 0);
        controller->HandleFailToPlacePiece();
    }
}

TEST_F(DragSnapTest, APieceDraggedBelowTheLowerLimitKeepsItsBottomEdgeThere) {
    // The lower limit applies to the piece's bottom edge and the upper one to its origin, which is
    // why the two halves of this test measure different points.
    controller->pieceHoverYLimit = Vector2(-1.0f, 1.5f);
    Piece* piece = Pick(PieceScheme({{0, 0}, {0, 1}}, 1));
    ASSERT_TRUE(piece);
    input->SetDragHandlerPosition(Vector3(0.3f, -2.5f, 0));
    Frames(40);
    // GetBasePosition(true) is an offset from the origin, so the sum is the height of the bottom
    // edge.
    const float bottomEdge = PiecePosition().y + piece->GetBasePosition(true).y;
    EXPECT_NEAR(bottomEdge, -1.0f, 1e-3f);
    EXPECT_NEAR(PiecePosition().x, 0.3f, 1e-3f);

    input->SetDragHandlerPosition(Vector3(0.3f, 5, 0));
    Frames(40);
    EXPECT_NEAR(PiecePosition().y, 1.5f, 1e-3f) << "the origin stays at or below the upper limit";
}

TEST_F(DragSnapTest, ThePreviewHighlightsExactlyTheCellsThatWouldClearWithoutTouchingTheBoard) {
    // Eight blocks with a gap at x = 4, so a single block dropped there completes row 4.
    std::vector<Cell*> row;
    for (int x = 0; x < 9; ++x)
        if (x != 4) row.push_back(Put(x, 4));
    // Lies in row 0, and no line through it would be completed by the drop.
    Cell* bystander = Put(0, 0);
    Piece* piece = Pick(kSingle);
    ASSERT_TRUE(piece);
    LogCapture cap;

    Hover(4, 4, Vector3(0.1f, 0.05f, 0), 40);
    for (Cell* cell : row) EXPECT_TRUE(Highlighted(cell));
    EXPECT_TRUE(Highlighted(piece->cells.front().Get())) << "the dragged piece's own block clears too";
    EXPECT_FALSE(Highlighted(bystander));
    EXPECT_FALSE(grid->elements(4, 4)) << "the preview works on a copy of the board";
    // The eight blocks of the row and the dragged one.
    EXPECT_EQ(controller->previousMatchPreviewMatchedCells.size(), 9u);
    EXPECT_EQ(Plays(cap, "match-preview-on"), 1) << "once for the slot, not once a frame";
    // The pick gives a Selection pulse, so it does not add to this count.
    EXPECT_EQ(Felt(HapticType::MediumImpact), 1);
    ExpectAt(grid->GetCellPosition(4, 4)); // a drop that would clear snaps

    // To a fitting slot that clears nothing: the highlights go, with one "off".
    haptics.clear();
    Hover(2, 7, {}, 5);
    for (Cell* cell : row) EXPECT_FALSE(Highlighted(cell));
    EXPECT_EQ(Plays(cap, "match-preview-off"), 1);
    EXPECT_EQ(Felt(HapticType::Selection), 1);
    EXPECT_TRUE(controller->previousMatchPreviewMatchedCells.empty());

    // Back onto the match, then onto an occupied slot: reset without a sound.
    Hover(4, 4, {}, 2);
    ASSERT_TRUE(Highlighted(row.front()));
    // Forgets the "on" sound of the return to the match, so the sum below covers the step to the
    // occupied slot alone.
    cap.Clear();
    Hover(5, 4, {}, 2);
    for (Cell* cell : row) EXPECT_FALSE(Highlighted(cell));
    EXPECT_EQ(Plays(cap, "match-preview-off") + Plays(cap, "match-preview-on"), 0);
    EXPECT_FALSE(controller->_matchedFoundWhileInPreview);
}

// The first drag makes (3, 3) the hover slot. If that were forgotten on release, hovering there
// again would add a second Selection pulse to the one of the pick.
TEST_F(DragSnapTest, TheHoverSlotIsRememberedBetweenDrags) {
    ASSERT_TRUE(Pick(kSingle));
    Hover(3, 3, {}, 2);
    controller->HandleFailToPlacePiece();
    Frames(15);
    haptics.clear();
    ASSERT_TRUE(Pick(kSingle));
    Hover(3, 3, {}, 2);
    EXPECT_EQ(Felt(HapticType::Selection), 1) << "the pick's own haptic only: the slot did not change";
}

// This scene has no camera to turn pixels into a world position. The touch down logs no such error
// and each of the two moves logs one, which makes two.
TEST_F(DragSnapTest, AHandleWithoutACameraReportsEachMoveAndStaysPut) {
    ASSERT_TRUE(Pick(kSingle));
    const Vector3 start = input->GetDragHandlerPosition();
    LogCapture cap;
    Input::QueueTouchDown(0, {300, 300});
    Frames(1);
    for (float x : {320.0f, 340.0f}) {
        Input::QueueTouchMove(0, {x, 300});
        Frames(1);
    }
    EXPECT_EQ(cap.Count(LogLevel::Error,
                        "Failed to find camera. Either tag your camera as MainCamera, or set one in this component."),
              2);
    EXPECT_EQ(input->GetDragHandlerPosition(), start);
}

TEST_F(DragSnapTest, SetGridCellsStateReachesEveryOccupiedCell) {
    std::vector<Cell*> cells = {Put(0, 0), Put(8, 8), Put(3, 5)};
    controller->SetGridCellsState(PieceState::Highlighted);
    for (Cell* cell : cells) EXPECT_TRUE(Highlighted(cell));
    // The reset starts another animation on each cell, which is what makes the check below turn
    // false.
    controller->SetGridCellsState(PieceState::Reset);
    for (Cell* cell : cells) EXPECT_FALSE(Highlighted(cell));
}

TEST_F(DragSnapTest, ADropAwayFromThePreviewedSlotThatClearsNothingStopsTheWobbleAndItsSound) {
    // Row 0 waits for its last block at (8, 0); the piece previews that clearing, then the finger
    // lets go where the lagging piece stands instead, or where it cannot go.
    const struct {
        const char* name;
        bool fits;
    } cases[] = {{"placed elsewhere", true}, {"dropped where it does not fit", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->ClearGame();
        Frames(1);
        std::vector<Cell*> row;
        for (int x = 0; x < 8; ++x) row.push_back(Put(x, 0));
        ASSERT_TRUE(Pick(kSingle));
        // The hover slot outlives a drag, so the second row could begin with (8, 0) remembered.
        // Going elsewhere first makes the next hover a change of slot, which starts the preview.
        Hover(4, 7, {}, 2);
        Hover(8, 0, {}, 5);
        ASSERT_TRUE(std::all_of(row.begin(), row.end(), Highlighted)) << "the clearing is previewed";

        if (c.fits) {
            // The drop position is passed in directly, so the handle can stay over (8, 0) while
            // the piece lands at (4, 4) and row 0 remains incomplete.
            Vector3 at = grid->GetCellPosition(4, 4);
            at.z = 0;
            ASSERT_TRUE(controller->TryPlacePiece(at));
            controller->HandlePlacePiece();
        } else {
            controller->HandleFailToPlacePiece();
        }
        // Lets the reset take effect first, so that the capture holds just what goes on
        // afterwards.
        Frames(2);
        LogCapture cap;
        // Long enough for a wobble still running to be heard again as "block-shake".
        Frames(60);
        for (const Cell* cell : row) EXPECT_FALSE(Highlighted(cell));
        EXPECT_EQ(Plays(cap, "block-shake"), 0) << "no block goes on shaking";
    }
}

} // namespace
