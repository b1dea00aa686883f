/*
 * Plays moves on a small scene and checks how the controller steps back through its list of
 * captured frames, and how the current frame is stored with the record so that the next launch can
 * resume it. StartGame leaves one frame in the list, a placement adds one, and an undo drops the
 * newest and restores the one before it, so it needs at least two. The tests compare three views
 * of a position: the live objects, the controller's list and the record parsed back from the
 * settings store. An expected position has to be taken before the step that changes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;
using Cells = std::vector<Vector2Int>;
using Rows = std::vector<std::string>;

namespace {

// kSingle is the only shape in the piece set, so a refill is a single cell; the other two can
// reach the tray only by being dealt or restored from a frame.
const PieceScheme kSingle({{0, 0}});
const PieceScheme kDomino({{0, 0}, {1, 0}});
const PieceScheme kCorner({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}});

constexpr size_t kUndo = static_cast<size_t>(PowerUp::Undo);

// A board, a three-slot tray, a sound player and the controller, launched from whatever the
// settings store holds. Sounds show in the log: the test sound player has no clips, so each play
// warns "Clip <name> not found".
class UndoTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Launch();
    }

    void Launch() {
        GameObject::Create("Sounds")->AddComponent<SFX>();
        Pieces set;
        set.schemes = {kSingle};
        BuildScene({set});
        Frames(1);
    }
    // The app killed and started again: the record is read afresh from the same store.
    void Relaunch() {
        SceneManager::Reset();
        GameStats::ResetInstance();
        Launch();
    }
    // Onboarding done, so refills come from the piece set; Undo in stock.
    void StartWithStock(int undos) {
        Stats().powerUps = {0, 0, 0, undos};
        controller->StartGame();
    }

    // slot must name one of the three tray slots; a negative one, such as a search that found
    // none, would become a huge index in the cast.
    bool Drop(int slot, int x, int y) {
        return DropPiece(*controller, tray->pieces[static_cast<size_t>(slot)].Get(), x, y);
    }

    // Rows come top first: board row y is at index 8 - y, so row 0 is Board()[8] and (8, 8) lies
    // in Board()[0].
    Rows Board() const { return controller->ObservableSnapshot()["board"].get<Rows>(); }
    // What the board, the tray and the score look like now, read off the live objects.
    GameStateFrame Live() const {
        std::vector<std::optional<PieceScheme>> shapes;
        std::vector<bool> locks;
        // Takes originalScheme, not scheme, so a piece turned by Rotate still compares equal to
        // its captured shape. An empty slot gives no shape and an unlocked flag, which keeps both
        // lists at one entry per slot.
        for (const Ref<Piece>& ref : tray->pieces) {
            shapes.push_back(ref ? std::optional<PieceScheme>(ref->originalScheme) : std::nullopt);
            locks.push_back(ref && ref->locked);
        }
        GameStateFrame frame(grid->elements, shapes, locks, GameStats::Instance().currentScore);
        frame.Chain(GameStats::Instance().squaresInComboCount);
        return frame;
    }
    // The record as the next launch would read it.
    static GameStats Stored() {
        GameStats stored;
        // An expectation, not an assertion, because gtest's fatal assertions return nothing and
        // cannot be used in a function with a result. A failed parse is reported and the test goes
        // on with the record as it stands.
        EXPECT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), stored));
        return stored;
    }
    static bool Played(const LogCapture& cap, const std::string& sound) {
        return cap.Contains(LogLevel::Warning, "Clip " + sound + " not found");
    }

};

// --- The frame ---------------------------------------------------------------------------------

TEST_F(UndoTest, FrameFlagsLiveBlocksOnlyAndKeepsMismatchedTrayArrays) {
    Put(0, 0);
    Put(8, 8);
    // Destroyed directly, not through the grid; the capture must read the dead reference as an
    // empty slot and count two blocks, not three.
    DestroyImmediate(Put(4, 4)->gameObject());
    LogCapture cap;
    // Three shapes against two flags: the mismatch is logged, but both lists are kept at their
    // given lengths, with nothing cut or filled in.
    const GameStateFrame frame(grid->elements, {kDomino, std::nullopt, kSingle}, {true, false}, 12);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Sizes does not match"));
    EXPECT_EQ(frame.OccupiedCells().Width(), 9);
    ASSERT_EQ(frame.OccupiedCells().occupiedPositions.size(), 81u);
    EXPECT_EQ(std::count(frame.OccupiedCells().occupiedPositions.begin(), frame.OccupiedCells().occupiedPositions.end(), true), 2);
    EXPECT_TRUE(frame.OccupiedCells()(8, 8));
    EXPECT_FALSE(frame.OccupiedCells()(4, 4)) << "a removed block leaves its slot empty";
    EXPECT_EQ(frame.PreviewPieces().size(), 3u);
    EXPECT_EQ(frame.PreviewPiecesLockState(), (std::vector<bool>{true, false}));
    EXPECT_EQ(frame.Score(), 12);
}

TEST_F(UndoTest, TrayRestoreReplacesEverySlotAndLocksOnlySlotsWithALockFlag) {
    // tray and locked are what the slots should hold afterwards. Two flags for three shapes leave
    // slot 2 unlocked; two shapes for three flags leave slot 2 empty, and its flag has nothing to
    // lock.
    struct Case {
        const char* what;
        std::vector<std::optional<PieceScheme>> shapes;
        std::vector<bool> locks;
        std::vector<std::optional<PieceScheme>> tray;
        std::vector<bool> locked;
    };
    const Case cases[] = {
        {"as captured", {kCorner, std::nullopt, kDomino}, {true, false, true}, {kCorner, std::nullopt, kDomino},
         {true, false, true}},
        {"a lock flag short", {kCorner, kDomino, kDomino}, {true, true}, {kCorner, kDomino, kDomino}, {true, true, false}},
        {"a shape short", {kDomino, kCorner}, {false, true, true}, {kDomino, kCorner, std::nullopt}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<Piece>> before;
        // Slot 2 starts out locked, so a restore that carried the old lock over would be caught by
        // the case that expects it open.
        for (int slot = 0; slot < 3; ++slot) before.emplace_back(Deal(kSingle, slot, slot == 2));
        const GameStateFrame frame(grid->elements, c.shapes, c.locks, 0);
        controller->ApplyStateToPreviewPiecesContainer(frame);
        Frames(1);
        for (size_t slot = 0; slot < 3; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_FALSE(before[slot]) << "every piece is replaced or removed";
            const Piece* piece = tray->pieces[slot].Get();
            ASSERT_EQ(piece != nullptr, c.tray[slot].has_value());
            if (!piece) continue;
            EXPECT_EQ(piece->originalScheme, *c.tray[slot]);
            EXPECT_EQ(piece->locked, c.locked[slot]);
        }
    }
}

// --- Stepping back -----------------------------------------------------------------------------

TEST_F(UndoTest, UndoRightAfterTheStartDoesNothingAndSpendsNothing) {
    StartWithStock(2);
    ASSERT_EQ(controller->gameStateFrames.size(), 1u);
    // The pieces themselves are remembered, since every shape here is a single cell and a rebuilt
    // tray would look the same.
    const std::vector<Ref<Piece>> pieces(tray->pieces.begin(), tray->pieces.end());
    int used = 0;
    GameManager::onUsePowerUp.Subscribe([&](PowerUp) { ++used; });
    LogCapture cap;
    controller->UndoMove(true);
    Frames(1);
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);
    EXPECT_EQ(Stats().powerUps[kUndo], 2);
    EXPECT_EQ(used, 0);
    EXPECT_FALSE(Played(cap, "powerup-undo"));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(tray->pieces[i], pieces[i]) << "the tray is not rebuilt";
}

TEST_F(UndoTest, UndoOfAClearingPlacementBringsBackBoardTrayLocksAndScore) {
    StartWithStock(3);
    // The position to return to: row 0 full but for (0, 0), a block aside, a tray of three shapes
    // with one locked, and a score.
    for (int x = 1; x < 9; ++x) Put(x, 0);
    const Ref<Cell> aside(Put(5, 5));
    Deal(kSingle, 0);
    Deal(kDomino, 1, true);
    Piece* corner = Deal(kCorner, 2);
    Stats().currentScore = 70;
    // The arranged position was not reached by a move, so it is captured by hand as the only
    // frame. Without this the undo would go back to the empty board of StartGame.
    controller->gameStateFrames.clear();
    controller->CaptureCurrentGameState();
    const GameStateFrame start = Live();
    const Rows board = Board();
    // The Rotate power-up turns only the working shape.
    PieceScheme unturned = kCorner.GetCopy();
    unturned.Sort();
    corner->Rotate(true, false);
    ASSERT_NE(corner->scheme, unturned);

    ASSERT_TRUE(Drop(0, 0, 0));
    ASSERT_EQ(Board()[8], ".........") << "the row was cleared";
    // Changed after the placement was captured, so 70 can only come back from the earlier frame.
    Stats().currentScore = 250;
    ASSERT_EQ(controller->gameStateFrames.size(), 2u);

    controller->UndoMove(true);
    EXPECT_EQ(Board(), board);
    EXPECT_EQ(Live(), start);
    EXPECT_EQ(Stats().currentScore, 70);
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);
    EXPECT_EQ(aside.Get(), grid->elements(5, 5).Get()) << "a block that never left stays the same object";
    // These blocks were cleared and brought back, so place, parent and scale are all checked: a
    // block could be in the grid's slot and still be drawn elsewhere or at the wrong size.
    for (int x = 1; x < 9; ++x) {
        SCOPED_TRACE(x);
        const Cell* cell = grid->elements(x, 0).Get();
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->gridPosition, Vector2Int(x, 0));
        EXPECT_EQ(cell->transform()->parent(), grid->transform());
        EXPECT_EQ(cell->transform()->position(), grid->GetCellPosition(x, 0));
        EXPECT_EQ(cell->transform()->localScale(), Vector3(grid->cellsSize, grid->cellsSize, grid->cellsSize));
    }
    const Piece* restored = tray->pieces[2].Get();
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, corner);
    EXPECT_EQ(restored->scheme, unturned) << "back in its creation orientation";
}

TEST_F(UndoTest, UndoRemovesThePlacedBlockAfterItsThrowNotAtOnce) {
    StartWithStock(1);
    ASSERT_TRUE(Drop(0, 3, 3));
    const Ref<Cell> placed(grid->elements(3, 3).Get());
    ASSERT_TRUE(placed);
    controller->UndoMove(true);
    EXPECT_FALSE(grid->elements(3, 3)) << "the slot is free at once";
    Frames(1);
    EXPECT_TRUE(placed) << "the block is still flying";
    // Ten frames make a second: a wait of 1.5 would give 15, and one more covers a fraction lost
    // in the cast and leaves a margin.
    Frames(static_cast<int>(placed->waitBeforeDestroying * 10) + 1);
    EXPECT_FALSE(placed);
}

TEST_F(UndoTest, ConsecutiveUndosWalkBackToTheFirstFrameAndStopThere) {
    StartWithStock(5);
    std::vector<GameStateFrame> positions{Live()};
    for (const Vector2Int at : {Vector2Int(0, 0), Vector2Int(4, 7)}) {
        Stats().currentScore += 10;
        ASSERT_TRUE(Drop(FirstUnlockedSlot(), at.x, at.y));
        positions.push_back(Live());
    }
    ASSERT_EQ(controller->gameStateFrames.size(), 3u);

    int used = 0;
    GameManager::onUsePowerUp.Subscribe([&](PowerUp p) {
        EXPECT_EQ(p, PowerUp::Undo);
        ++used;
    });
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        controller->UndoMove(true);
        // Two placements leave frames 0, 1 and 2. Steps 1 to 5 should then show 1, 0, 0, 0, 0:
        // once one frame is left, an undo changes nothing.
        const size_t expected = static_cast<size_t>(std::max(0, 2 - step));
        EXPECT_EQ(Live(), positions[expected]);
        ASSERT_TRUE(Stats().currentStateFrame);
        EXPECT_EQ(*Stats().currentStateFrame, positions[expected]) << "the saved match names the position";
        EXPECT_EQ(*Stats().currentStateFrame, controller->gameStateFrames.back());
    }
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);
    // Five presses, but only two had an earlier frame to return to, so two events and a stock of 5
    // - 2 = 3.
    EXPECT_EQ(used, 2);
    EXPECT_EQ(Stats().powerUps[kUndo], 3);
}

TEST_F(UndoTest, AnUndoPressedWhileAPieceIsHeldLeavesOneOfItNotTwo) {
    // A second finger on the Undo button while the first drags a piece.
    StartWithStock(2);
    ASSERT_TRUE(Drop(0, 0, 0));
    const GameStateFrame start = controller->gameStateFrames.front();
    const int slot = FirstUnlockedSlot();
    ASSERT_GE(slot, 0);
    const Ref<Piece> held(tray->pieces[static_cast<size_t>(slot)].Get());
    // Picked up and not released, so the undo rebuilds the tray while selectedPiece still refers
    // to a piece in it.
    controller->TryPickPieceFromContainer(held.Get());
    ASSERT_EQ(controller->selectedPiece.Get(), held.Get());

    controller->UndoMove(true);
    Frames(1);
    EXPECT_FALSE(controller->selectedPiece) << "the tray was rebuilt: nothing is left in hand";
    EXPECT_EQ(Live(), start);
    EXPECT_EQ(Stats().powerUps[kUndo], 1);
    // The finger lets go over the board: there is no piece to come down.
    Frames(2);
    EXPECT_EQ(Board(), Rows(9, "........."));
    EXPECT_EQ(Live(), start);
}

TEST_F(UndoTest, OnlyThePowerUpUndoSpendsASavesAndSounds) {
    struct Case {
        bool usePowerUp;
        int stockAfter, events;
        bool sound, saved;
    };
    for (const Case& c : {Case{true, 1, 1, true, true}, Case{false, 2, 0, false, false}}) {
        SCOPED_TRACE(c.usePowerUp);
        StartWithStock(2);
        ASSERT_TRUE(Drop(0, 2, 2));
        const GameStateFrame before = controller->gameStateFrames.front();
        // Taken after the drop, which saves by itself, so a difference later on comes from the
        // undo.
        const std::string record = Settings::GetString(GameStats::PREFS_GAME_STATS);
        controller->selectedPowerUp(PowerUp::Rotate);
        int events = 0;
        // The subscriber of the previous pass refers to that pass's events counter, which no
        // longer exists, so it has to go before the undo fires the event.
        GameManager::onUsePowerUp.Clear();
        GameManager::onUsePowerUp.Subscribe([&](PowerUp) { ++events; });
        LogCapture cap;
        controller->UndoMove(c.usePowerUp);
        EXPECT_EQ(Live(), before);
        EXPECT_EQ(Stats().powerUps[kUndo], c.stockAfter);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(Played(cap, "powerup-undo"), c.sound);
        EXPECT_EQ(controller->selectedPowerUp(), c.usePowerUp ? PowerUp::None : PowerUp::Rotate);
        EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS) != record, c.saved);
        if (c.saved) {
            const GameStats stored = Stored();
            EXPECT_EQ(stored.powerUps[kUndo], 1);
            ASSERT_TRUE(stored.currentStateFrame);
            EXPECT_EQ(*stored.currentStateFrame, before);
        }
    }
}

// --- The saved match ---------------------------------------------------------------------------

TEST_F(UndoTest, SavedMatchFollowsEveryPlacementAndResumesInTheNextRun) {
    StartWithStock(4);
    for (const Vector2Int at : {Vector2Int(1, 1), Vector2Int(6, 2), Vector2Int(8, 8)}) {
        ASSERT_TRUE(Drop(FirstUnlockedSlot(), at.x, at.y));
        const GameStats stored = Stored();
        ASSERT_TRUE(stored.currentStateFrame);
        EXPECT_EQ(*stored.currentStateFrame, controller->gameStateFrames.back());
        EXPECT_EQ(*stored.currentStateFrame, Live());
    }
    controller->UndoMove(true);
    const GameStateFrame left = Live();
    const Rows board = Board();
    ASSERT_EQ(board[0], ".........") << "(8, 8) was taken back";

    Relaunch();
    EXPECT_EQ(Stats().gameState, GameState::Active);
    EXPECT_EQ(Board(), board);
    EXPECT_EQ(Live(), left);
    EXPECT_EQ(Stats().powerUps[kUndo], 3);
    for (const Ref<Piece>& piece : tray->pieces) {
        ASSERT_TRUE(piece);
        EXPECT_FALSE(piece->unplayable);
    }

    // The history starts empty after a resume: the first undo needs two placements.
    EXPECT_TRUE(controller->gameStateFrames.empty());
    controller->UndoMove(true);
    EXPECT_EQ(Live(), left);
    ASSERT_TRUE(Drop(FirstUnlockedSlot(), 0, 8));
    // One frame is in the history now, so the undo below has nothing before it and does nothing;
    // after the second drop there are two, and the next undo returns here. Of the three undos
    // since the resume only that one is paid for: 3 - 1 = 2.
    const GameStateFrame afterFirst = Live();
    controller->UndoMove(true);
    EXPECT_EQ(Live(), afterFirst);
    ASSERT_TRUE(Drop(FirstUnlockedSlot(), 8, 0));
    controller->UndoMove(true);
    EXPECT_EQ(Live(), afterFirst);
    EXPECT_EQ(Stats().powerUps[kUndo], 2);
}

TEST_F(UndoTest, ResumeWithinARunForgetsTheHistoryBeforeIt) {
    StartWithStock(2);
    ASSERT_TRUE(Drop(0, 0, 0));
    ASSERT_TRUE(Drop(1, 2, 0));
    const GameStateFrame resumed = Live();
    // Reloads the saved position over the running match. Two placements had left three frames, but
    // they are gone afterwards, so the undo finds nothing and costs nothing.
    controller->LoadPreviousMatch();
    EXPECT_TRUE(controller->gameStateFrames.empty());
    controller->UndoMove(true);
    EXPECT_EQ(Live(), resumed);
    EXPECT_EQ(Stats().powerUps[kUndo], 2);
}

TEST_F(UndoTest, ResumeRebuildsTheTrayFromStoredShapesTheContentNoLongerHas) {
    // Written by an older install: none of these shapes is in today's piece set, one reaches
    // below and left of its origin, one is longer than the board.
    const PieceScheme stair({{0, 0}, {-1, 1}, {-2, 2}, {-2, 3}});
    const PieceScheme longLine({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}});
    std::vector<bool> occupied(81, false);
    occupied[GridElements<bool>::GetIndex(4, 4, 9)] = true;
    GameStats old;
    old.gameState = GameState::Active;
    old.powerUps = {0, 0, 0, 0};
    // Unlike the frame's 480, so the check below shows which of the two scores a resume takes.
    old.currentScore = 999;
    old.currentStateFrame.emplace();
    old.currentStateFrame->OccupiedCells(GameStateFrame::GridElementsBool(occupied, 9));
    old.currentStateFrame->PreviewPieces({stair, longLine, kCorner});
    old.currentStateFrame->PreviewPiecesLockState({false, false, true});
    old.currentStateFrame->Score(480);
    Settings::SetString(GameStats::PREFS_GAME_STATS, old.ToJson());

    LogCapture cap;
    Relaunch();
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(Stats().gameState, GameState::Active);
    EXPECT_EQ(Stats().currentScore, 480);
    GameStateFrame stored = *old.currentStateFrame;
    // The combo count is copied from the live side, which takes it out of the comparison.
    stored.Chain(Stats().squaresInComboCount);
    EXPECT_EQ(Live(), stored);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(tray->pieces[i]->cells.size(), old.currentStateFrame->PreviewPieces()[i]->cells.size());
    // Ten cells in a row do not fit on nine columns, so the piece is kept in the tray but marked.
    EXPECT_TRUE(tray->pieces[1]->unplayable);

    ASSERT_TRUE(Drop(0, 5, 0)) << "the stair covers (5, 0), (4, 1), (3, 2) and (3, 3)";
    // Index 5 is y = 8 - 5 = 3, where the stair has only its last cell, (3, 3).
    EXPECT_EQ(Board()[5], "...#.....");
    ASSERT_TRUE(tray->pieces[0]);
    EXPECT_EQ(tray->pieces[0]->originalScheme, kSingle) << "refills come from today's set";
}

} // namespace
