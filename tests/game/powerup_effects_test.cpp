// What the power-ups do on the board: Rotate and Swap on tray pieces, Destroy on board cells, and
// the stock they spend, refund and save.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/storage/Settings.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"
#include "game/scenes/GameScene.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;
using Stock = std::array<int, PowerUpCount>;

namespace {

// Checks what Rotate, Swap and Destroy do to tray pieces and board cells, and how their stock is
// spent, refunded and saved. PowerUpTest builds a small controller scene and calls the controller
// or a piece directly, while PowerUpSceneTest sends touches through the built game scene. Tests
// compare three records: the live stats, the stored JSON record, and the events gathered in used
// and added. The shapes below are lists of cell offsets, shared by the piece sets and the expected
// results.
const PieceScheme kSingle({{0, 0}});
const PieceScheme kSquare({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
const PieceScheme kL({{0, 0}, {0, 1}, {0, 2}, {1, 0}});
const PieceScheme kLine({{0, 0}, {1, 0}, {2, 0}});
const PieceScheme kDomino({{0, 0}, {0, 1}});

constexpr size_t Index(PowerUp p) { return static_cast<size_t>(p); }

// The working shape a piece built from `shape` has after `turns` clockwise quarter turns.
PieceScheme Working(const PieceScheme& shape, int turns = 0) {
    // Works on a copy, so the shared constants keep their cell order for the comparisons with
    // originalScheme.
    PieceScheme s = shape.GetCopy();
    // The sort comes once, before the turns, so a turned shape is expected in the order that
    // Rotate leaves.
    s.Sort();
    for (int i = 0; i < turns; ++i) s.Rotate(true);
    return s;
}

// A board, a three-slot tray, a sound player without clips (each play warns "Clip <name> not
// found") and the controller. Frames of 0.05 s, so the rewind's two waits fall between frames.
class PowerUpTest : public GameTest {
protected:
    // The turn back is due at 0.5 s and the refund at 0.5 + 0.125 = 0.625 s. With 0.05 s frames,
    // checks at 0.45, 0.6 and 0.75 s see each stage apart.
    PowerUpTest() : GameTest(0.05) {}

    void SetUp() override {
        GameTest::SetUp();
        GameObject::Create("Sounds")->AddComponent<SFX>();
        Pieces singles;
        singles.schemes = {kSingle};
        BuildScene({singles});
        // Past the first launch, so the controller goes to the menus instead of the tutorial.
        Stats().isFirstPlay = false;
        // Three units of each kind. Tests that expect a stock of 2 after one use, or 3 after none,
        // count from here.
        Stats().powerUps = {3, 3, 3, 3};
        Frames(1);
        controller->StartGame();
        // Subscribed after StartGame, so the lists start empty whatever the start of the game
        // announces.
        GameManager::onUsePowerUp.Subscribe([this](PowerUp p) { used.push_back(p); });
        GameManager::onAddPowerUp.Subscribe([this](PowerUp p, int stock) { added.emplace_back(p, stock); });
    }

    void UseSet(std::vector<PieceScheme> shapes) {
        Pieces set;
        set.schemes = std::move(shapes);
        // Replaces all the sets by this one, so Swap has no other shapes to pick from. Pieces
        // already in the tray stay as they are.
        controller->pieceSchemes = {set};
    }
    // Gives null for an empty slot, for example while its piece is being dragged.
    Piece* InSlot(int slot) const { return tray->pieces[static_cast<size_t>(slot)].Get(); }
    // A tap on a tray piece with the power-up chosen, the way the touch router delivers it.
    void TapWith(PowerUp p, Piece* piece) {
        // Sets the choice directly, without going through a button, so the stock is not looked at
        // first.
        controller->selectedPowerUp(p);
        piece->OnTap();
    }
    bool Drop(int slot, int x, int y) {
        // Clears the choice first, so the piece is dragged and placed and not handed to a waiting
        // power-up.
        controller->selectedPowerUp(PowerUp::None);
        return DropPiece(*controller, InSlot(slot), x, y);
    }
    static Stock StoredStock() {
        GameStats stored;
        // Parses the saved record into separate stats, so a change that was made in memory but not
        // saved shows up as a difference.
        EXPECT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), stored));
        return stored.powerUps;
    }
    static bool Played(const LogCapture& cap, const std::string& sound) {
        // Knows a sound by the warning for its missing clip. The capture has to be created before
        // the action that plays it.
        return cap.Contains(LogLevel::Warning, "Clip " + sound + " not found");
    }

    std::vector<PowerUp> used;
    std::vector<std::pair<PowerUp, int>> added;
};

// --- Rotate ------------------------------------------------------------------------------------

TEST_F(PowerUpTest, RotatingASquareTurnsItBackAfterHalfASecondAndRefundsTheUnitAnEighthLater) {
    for (const bool pickedMeanwhile : {false, true}) {
        SCOPED_TRACE(pickedMeanwhile ? "picked during the wait" : "left in the tray");
        controller->SetPowerUp(PowerUp::Rotate, 1);
        // SetPowerUp and the pass before may have filled these lists. They are emptied so that
        // they hold the events of this turn alone.
        added.clear();
        used.clear();
        Piece* square = Deal(kSquare, 1);
        const Ref<Piece> ref(square);
        LogCapture cap;
        TapWith(PowerUp::Rotate, square);

        EXPECT_EQ(Stats().powerUps[Index(PowerUp::Rotate)], 0) << "spent at once";
        EXPECT_EQ(used, std::vector<PowerUp>{PowerUp::Rotate});
        EXPECT_TRUE(Played(cap, "powerup-rotate"));
        EXPECT_EQ(controller->selectedPowerUp(), PowerUp::None);
        EXPECT_EQ(InSlot(1), square);
        // A square turned about its corner covers other offsets, though it looks the same.
        EXPECT_EQ(square->scheme, Working(kSquare, 1));

        if (pickedMeanwhile) {
            // 4 + 5 frames make the same 0.45 s as the 9 frames of the other pass, with the pick
            // at 0.2 s, inside the half-second wait.
            Frames(4);
            controller->TryPickPieceFromContainer(square);
            ASSERT_EQ(controller->selectedPiece.Get(), square);
            Frames(5);
        } else {
            Frames(9);
        }
        ASSERT_TRUE(ref);
        EXPECT_EQ(square->scheme, Working(kSquare, 1)) << "0.45 s: still turned";
        // Now at 0.6 s: past the turn back at 0.5 s, but before the refund at 0.625 s.
        Frames(3);
        if (pickedMeanwhile) {
            EXPECT_EQ(controller->selectedPiece.Get(), square) << "a dragged piece is not pulled back";
            EXPECT_EQ(InSlot(1), nullptr);
            EXPECT_EQ(square->scheme, Working(kSquare, 1));
        } else {
            EXPECT_EQ(square->scheme, Working(kSquare)) << "0.6 s: turned back";
            EXPECT_EQ(InSlot(1), square);
            for (size_t i = 0; i < square->cells.size(); ++i)
                EXPECT_EQ(square->cells[i]->gridPosition, square->scheme.cells[i]);
        }
        EXPECT_TRUE(added.empty()) << "the refund waits another 0.125 s";
        EXPECT_EQ(Stats().powerUps[Index(PowerUp::Rotate)], 0);

        // Now at 0.75 s, past the refund. The unit comes back once in both passes, also when the
        // dragged piece kept its turn.
        Frames(3);
        EXPECT_EQ((added), (std::vector<std::pair<PowerUp, int>>{{PowerUp::Rotate, 1}}));
        EXPECT_EQ(Stats().powerUps[Index(PowerUp::Rotate)], 1);
        EXPECT_EQ(StoredStock()[Index(PowerUp::Rotate)], 1);
        EXPECT_EQ(used.size(), 1u) << "the refund is no second use";
        // Ends the drag that this pass left open.
        if (pickedMeanwhile) controller->HandleFailToPlacePiece();
    }
}

TEST_F(PowerUpTest, RotatingAnLKeepsTheTurnAndUndoBringsBackItsCreationOrientation) {
    Piece* l = Deal(kL, 0);
    Deal(kSingle, 1);
    Deal(kSingle, 2);
    // Drops the earlier history and records the tray just dealt, so the undo at the end returns to
    // these three pieces.
    controller->gameStateFrames.clear();
    controller->CaptureCurrentGameState();

    TapWith(PowerUp::Rotate, l);
    // 30 frames are 1.5 s, well past the 0.625 s at which a refund would come, so an empty list
    // really means that there was none.
    Frames(30);
    EXPECT_EQ(InSlot(0), l);
    EXPECT_EQ(l->scheme, Working(kL, 1));
    EXPECT_EQ(l->originalScheme, kL) << "the creation shape is left alone";
    EXPECT_EQ(Stats().powerUps[Index(PowerUp::Rotate)], 2);
    EXPECT_TRUE(added.empty()) << "a turn that changed the shape is not refunded";
    // The arcs are over: every block sits on its new offset.
    for (size_t i = 0; i < l->cells.size(); ++i) {
        SCOPED_TRACE(i);
        const Vector3 local = l->cells[i]->transform()->localPosition();
        EXPECT_NEAR(local.x, static_cast<float>(l->scheme.cells[i].x), 1e-4f);
        EXPECT_NEAR(local.y, static_cast<float>(l->scheme.cells[i].y), 1e-4f);
    }

    // The placed single gives the undo a move to take back. The turn of the L is lost with it,
    // since the tray is rebuilt from the creation shapes.
    ASSERT_TRUE(Drop(1, 4, 4));
    controller->UndoMove(true);
    const Piece* restored = InSlot(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->scheme, Working(kL));
}

// --- Destroy -----------------------------------------------------------------------------------

TEST_F(PowerUpTest, DestroyFreesTheSlotAtOnceWhileTheBlockFliesOff) {
    // The weak references tell later whether each block still exists, apart from whether its slot
    // is taken.
    const Ref<Cell> target(Put(4, 4));
    const Ref<Cell> neighbour(Put(5, 4));
    controller->selectedPowerUp(PowerUp::Destroy);
    LogCapture cap;
    controller->TryRemoveCell(grid->GetCellPosition(4, 4));

    EXPECT_FALSE(grid->elements(4, 4));
    EXPECT_EQ(grid->elements(5, 4).Get(), neighbour.Get());
    EXPECT_EQ(Stats().powerUps[Index(PowerUp::Destroy)], 2);
    EXPECT_EQ(StoredStock()[Index(PowerUp::Destroy)], 2);
    EXPECT_EQ(used, std::vector<PowerUp>{PowerUp::Destroy});
    EXPECT_TRUE(Played(cap, "powerup-removecell"));
    EXPECT_EQ(controller->selectedPowerUp(), PowerUp::None);
    // No frame has run since the removal, so the slot has to be free while the old block is still
    // flying.
    ASSERT_TRUE(Drop(0, 4, 4)) << "the freed slot takes a piece in the same frame";
    EXPECT_NE(grid->elements(4, 4).Get(), target.Get());

    Frames(1);
    EXPECT_TRUE(target) << "not removed at once";
    // The division drops any part frame, and the two extra frames make up for it and for the
    // removal itself. A wait of 0.33 s would give 6 + 2 = 8 frames.
    Frames(static_cast<int>(target->waitBeforeDestroying / 0.05) + 2);
    EXPECT_FALSE(target);
}

TEST_F(PowerUpTest, APieceThatFitsAfterAPowerUpCanBeDraggedAtOnceAndARelaunchKeepsTheEffect) {
    // Every slot but a 2x2 corner is taken, and one block sits in the corner too.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (x > 1 || y > 1) Put(x, y);
    // Leaves (0,0), (1,0) and (0,1) free: three cells, where the square needs four. Removing this
    // block makes just enough room.
    Put(1, 1);
    // The square in slot 2 has one other shape to become, so the swap has to give the domino.
    UseSet({kSquare, kDomino});
    Piece* square = Deal(kSquare, 0);
    Deal(kSingle, 1);
    Deal(kSquare, 2);
    bool anyPlayable = false;
    controller->UpdateUnplayablePieces(anyPlayable);
    ASSERT_TRUE(square->unplayable);

    controller->selectedPowerUp(PowerUp::Destroy);
    controller->TryRemoveCell(grid->GetCellPosition(1, 1));
    EXPECT_FALSE(square->unplayable) << "the freed corner takes the square";
    TapWith(PowerUp::Swap, InSlot(2));
    ASSERT_EQ(InSlot(2)->originalScheme, kDomino);

    // What a relaunch resumes: the corner free and the swapped shape, with no undo frame added.
    GameStats stored;
    ASSERT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), stored));
    ASSERT_TRUE(stored.currentStateFrame.has_value());
    // Positions are stored row by row, nine to a row, as x + y * 9. The freed (1,1) is entry 10
    // and its taken neighbour (2,1) is entry 11.
    EXPECT_FALSE(stored.currentStateFrame->OccupiedCells().occupiedPositions[1 + 1 * 9]);
    EXPECT_TRUE(stored.currentStateFrame->OccupiedCells().occupiedPositions[2 + 1 * 9]);
    ASSERT_TRUE(stored.currentStateFrame->PreviewPieces()[2].has_value());
    EXPECT_EQ(*stored.currentStateFrame->PreviewPieces()[2], kDomino);
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);

    EXPECT_TRUE(Drop(0, 0, 0));
}

TEST_F(PowerUpTest, DestroyOnAnEmptySlotOrOffTheBoardKeepsDestroyChosenAndSpendsNothing) {
    // The points left of and below the board lie one cell away from this block. If they were moved
    // to the nearest slot, the block would be removed.
    Put(0, 0);
    const Vector3 corner = grid->GetCellPosition(0, 0);
    const Vector3 far = grid->GetCellPosition(8, 8);
    const struct {
        const char* what;
        Vector3 at;
    } cases[] = {
        {"empty slot", grid->GetCellPosition(3, 6)},
        {"left of the board", corner - Vector3(grid->cellsSize, 0, 0)},
        {"below the board", corner - Vector3(0, grid->cellsSize, 0)},
        {"above the board", far + Vector3(0, grid->cellsSize, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->selectedPowerUp(PowerUp::Destroy);
        // The whole record is kept as text, so a miss that saved a change of any kind would be
        // noticed.
        const std::string record = Settings::GetString(GameStats::PREFS_GAME_STATS);
        LogCapture cap;
        controller->TryRemoveCell(c.at);
        EXPECT_EQ(controller->selectedPowerUp(), PowerUp::Destroy);
        EXPECT_EQ(Stats().powerUps[Index(PowerUp::Destroy)], 3);
        EXPECT_TRUE(used.empty());
        EXPECT_FALSE(Played(cap, "powerup-removecell"));
        EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS), record);
        EXPECT_TRUE(grid->elements(0, 0));
    }
}

// --- Swap --------------------------------------------------------------------------------------

TEST_F(PowerUpTest, SwapDealsAnotherShapeOfTheSetInItsSetOrientation) {
    // The same L after one turn. Its cells differ from those of kL, so Swap counts kL as another
    // shape and may deal it.
    PieceScheme turnedL = kL.GetCopy();
    turnedL.Rotate(true);
    const struct {
        const char* what;
        std::vector<PieceScheme> set;
        PieceScheme tapped;
        std::set<size_t> expected; // positions in the set; every one of them comes up
    } cases[] = {
        // Weights play no part: the light domino comes up as often as the heavy line.
        {"three shapes", {kL, PieceScheme(kLine.cells, 1000), PieceScheme(kDomino.cells, 0.001f)}, kL, {1, 2}},
        {"two shapes", {kL, kLine}, kLine, {0}},
        {"a piece dealt turned may get its set shape back", {kL}, turnedL, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseSet(c.set);
        std::set<size_t> seen;
        // With two shapes equally likely, the chance that 30 picks miss one of them is 2 / 2^30,
        // about two in a billion. Fewer trials would make the check on seen less certain.
        for (int trial = 0; trial < 30; ++trial) {
            SCOPED_TRACE(trial);
            const Ref<Piece> old(Deal(c.tapped, 2));
            const Vector3 seat = tray->positionParents[2]->position();
            const int stock = Stats().powerUps[Index(PowerUp::Swap)];
            used.clear();
            LogCapture cap;
            TapWith(PowerUp::Swap, old.Get());

            const Piece* fresh = InSlot(2);
            ASSERT_TRUE(fresh);
            ASSERT_NE(fresh, old.Get());
            // The position of the dealt shape in the set. A shape from outside gives the size of
            // the set, for example 3 for three shapes, which no case expects.
            const size_t dealt = static_cast<size_t>(
                std::find(c.set.begin(), c.set.end(), fresh->originalScheme) - c.set.begin());
            EXPECT_TRUE(c.expected.count(dealt)) << "never the tapped piece's shape";
            EXPECT_EQ(fresh->scheme, Working(fresh->originalScheme)) << "no random turn";
            EXPECT_EQ(fresh->transform()->parent()->position(), seat);
            seen.insert(dealt);
            EXPECT_EQ(Stats().powerUps[Index(PowerUp::Swap)], stock - 1);
            EXPECT_EQ(used, std::vector<PowerUp>{PowerUp::Swap});
            EXPECT_TRUE(Played(cap, "powerup-changepiece"));
            EXPECT_EQ(controller->selectedPowerUp(), PowerUp::None);
            // The old piece leaves the slot at once but is destroyed by the end of this frame, so
            // its reference is checked after it.
            Frames(1);
            EXPECT_FALSE(old);
            // Puts the unit back, so 30 swaps do not use up the stock of three.
            controller->SetPowerUp(PowerUp::Swap, 3);
        }
        EXPECT_EQ(seen, c.expected) << "the pick is over all other shapes";
    }
}

TEST_F(PowerUpTest, SwapWithNoOtherShapeInTheSetKeepsThePieceAndSpendsNothing) {
    UseSet({kL});
    Piece* l = Deal(kL, 1);
    // Marked by hand, so the test can see that a failed swap leaves the piece's state alone as
    // well as its place.
    l->SetUnplayable(true);
    const Vector3 at = l->transform()->position();
    const std::string record = Settings::GetString(GameStats::PREFS_GAME_STATS);
    LogCapture cap;
    TapWith(PowerUp::Swap, l);
    Frames(1);

    ASSERT_EQ(InSlot(1), l);
    EXPECT_EQ(l->transform()->position(), at);
    EXPECT_TRUE(l->unplayable);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Swap found no other shape in the piece set; the piece stays"));
    EXPECT_EQ(Stats().powerUps[Index(PowerUp::Swap)], 3);
    EXPECT_TRUE(used.empty());
    EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS), record);
    EXPECT_EQ(controller->selectedPowerUp(), PowerUp::Swap) << "the player may pick another piece";
}

// --- Stock -------------------------------------------------------------------------------------

TEST_F(PowerUpTest, EveryStockChangeIsSavedAndSurvivesARelaunch) {
    UseSet({kL, kLine});
    // The block that the destroy step removes. The two shapes in the set likewise give the swap
    // step a shape to change to.
    Put(6, 6);
    const struct {
        const char* what;
        // The steps run in order on the same stats, so each expected stock includes the ones
        // before. Rotate goes from 3 to -1, then to INT_MAX, then to INT_MAX - 1.
        std::function<void()> act;
        Stock stock;
    } steps[] = {
        {"add", [&] { controller->AddPowerUp(PowerUp::Swap, 2); }, {3, 3, 5, 3}},
        {"add a negative amount", [&] { controller->AddPowerUp(PowerUp::Rotate, -4); }, {-1, 3, 5, 3}},
        {"set far below -1", [&] { controller->SetPowerUp(PowerUp::Undo, -7); }, {-1, 3, 5, -7}},
        {"set to the largest int", [&] { controller->SetPowerUp(PowerUp::Rotate, INT_MAX); }, {INT_MAX, 3, 5, -7}},
        {"rotate", [&] { TapWith(PowerUp::Rotate, Deal(kL, 0)); }, {INT_MAX - 1, 3, 5, -7}},
        {"swap", [&] { TapWith(PowerUp::Swap, Deal(kL, 0)); }, {INT_MAX - 1, 3, 4, -7}},
        {"destroy", [&] { controller->TryRemoveCell(grid->GetCellPosition(6, 6)); }, {INT_MAX - 1, 2, 4, -7}},
        {"spend with no floor", [&] { controller->OnUsePowerUp(PowerUp::Undo); }, {INT_MAX - 1, 2, 4, -8}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Stats().powerUps, s.stock);
        // Checked after each step and not once at the end, so a change that was saved late would
        // be caught at the step that made it.
        EXPECT_EQ(StoredStock(), s.stock);
    }
    // Dropping the stats in memory makes the next Instance() read the saved record, as a new
    // launch would.
    GameStats::ResetInstance();
    EXPECT_EQ(GameStats::Instance().powerUps, steps[std::size(steps) - 1].stock);
}

TEST_F(PowerUpTest, AddingToTheEndsOfIntSaturatesInsteadOfWrapping) {
    const struct {
        // Two of the cases, -7 + 2 and 2 - 5, stay inside the range and show that ordinary sums
        // are untouched, also across zero.
        int stock, amount, expected;
    } cases[] = {
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 1, 5, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, -1, INT_MIN},
        {-7, 2, -5},
        {2, -5, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stock) + " + " + std::to_string(c.amount));
        controller->SetPowerUp(PowerUp::Destroy, c.stock);
        added.clear();
        controller->AddPowerUp(PowerUp::Destroy, c.amount);
        EXPECT_EQ(Stats().powerUps[Index(PowerUp::Destroy)], c.expected);
        EXPECT_EQ(StoredStock()[Index(PowerUp::Destroy)], c.expected);
        // The event carries the stock after the change, not the amount: adding 5 to INT_MAX - 1
        // announces INT_MAX.
        EXPECT_EQ((added), (std::vector<std::pair<PowerUp, int>>{{PowerUp::Destroy, c.expected}}));
    }
    controller->SetPowerUp(PowerUp::Destroy, INT_MIN);
    controller->OnUsePowerUp(PowerUp::Destroy);
    EXPECT_EQ(Stats().powerUps[Index(PowerUp::Destroy)], INT_MIN) << "spending stops at the bottom too";
}

TEST_F(PowerUpTest, NoneHasNoStockToChange) {
    const Stock before = Stats().powerUps;
    // A choice is made first, so the last check can see it end. Starting from None, that check
    // would prove nothing.
    controller->selectedPowerUp(PowerUp::Rotate);
    LogCapture cap;
    controller->AddPowerUp(PowerUp::None, 1);
    controller->SetPowerUp(PowerUp::None, 1);
    controller->OnUsePowerUp(PowerUp::None);
    EXPECT_EQ(Stats().powerUps, before);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(used.empty());
    // Three calls are made with None, but two errors are expected.
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 2);
    EXPECT_EQ(controller->selectedPowerUp(), PowerUp::None) << "spending always ends the choice";
}

// --- Through the game scene --------------------------------------------------------------------

// The scene as the app builds it: a finger on the board while Destroy is chosen reaches the
// controller through the touch router.
class PowerUpSceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The stats are set before the scene loads, so its controller starts with one unit of each
        // and no tutorial.
        GameStats::Instance().isFirstPlay = false;
        GameStats::Instance().powerUps = {1, 1, 1, 1};
        // The loader makes fatal checks of its own. This wrapper stops the setup when one of them
        // fails.
        ASSERT_NO_FATAL_FAILURE(LoadGameScene());
        gm = GameManager::instance;
        ASSERT_TRUE(gm && InputManager::Instance);
        gm->StartGame();
        Frames(2);
    }
    void Tap(const Vector3& world) {
        // Turns a board position into the screen point a finger would touch, so the hit has to
        // find its way back from there to the same slot.
        const Vector3 p = Camera::main()->WorldToScreenPoint(world);
        Input::QueueTouchDown(0, Vector2(p.x, p.y));
        Frames(1);
        Input::QueueTouchUp(0, Vector2(p.x, p.y));
        Frames(1);
    }
    GameManager* gm = nullptr;
};

TEST_F(PowerUpSceneTest, ATouchOnABoardBlockWithDestroyChosenRemovesIt) {
    GridCells* grid = gm->grid.Get();
    Cell* cell = BoardPrefabs::BlockTemplate().Instantiate(grid->GetCellPosition(2, 7), Quaternion::identity());
    cell->transform()->SetParent(grid->transform());
    // Nothing is placed through the game here. The block is created at its position, parented to
    // the grid and then entered in its slot, which is where Destroy looks for it.
    grid->elements(2, 7) = cell;
    gm->selectedPowerUp(PowerUp::Destroy);

    // Touches an empty slot first. Destroy stays chosen and its one unit is kept, so the second
    // touch can still use it.
    Tap(grid->GetCellPosition(3, 7));
    EXPECT_EQ(gm->selectedPowerUp(), PowerUp::Destroy) << "a neighbouring empty slot is no target";
    Tap(grid->GetCellPosition(2, 7));
    EXPECT_FALSE(grid->elements(2, 7));
    EXPECT_EQ(GameStats::Instance().powerUps[Index(PowerUp::Destroy)], 0);
    EXPECT_EQ(gm->selectedPowerUp(), PowerUp::None);
}

} // namespace
