/*
 * Plays the game through its controller in a small scene and checks the rules by their effects:
 * blocks on the board, pieces and locks in the tray, stored settings, events, sounds and haptics.
 * A typical test sets up Stats() and the piece sets, calls StartGame, arranges the board with
 * FillWhere or Put and the tray with Deal, then uses Drop to run placement, refill and clearing in
 * one go. The order matters, because StartGame wipes board, tray and score, so anything arranged
 * before it is lost. Progress passes between launches only through the record in Settings, which
 * Relaunch relies on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/random/Random.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/storage/Settings.h"
#include "game/audio/SFX.h"
#include "game/board/BoardPrefabs.h"
#include "game/core/GameManager.h"
#include "support/AnalyticsReporting.h"
#include "support/ControllerScene.h"
#include "support/GameFixture.h"

using namespace engine;
using Cells = std::vector<Vector2Int>;
using Rows = std::vector<std::string>;

namespace {

PieceScheme Shape(Cells cells, float probability = 1) { return PieceScheme(std::move(cells), probability); }
Pieces Set(std::vector<PieceScheme> schemes) {
    Pieces p;
    p.schemes = std::move(schemes);
    return p;
}
// The case tables below hold references to these shapes, so they must outlive the tests that use
// them.
const PieceScheme kSingle = Shape({{0, 0}});
const PieceScheme kDomino = Shape({{0, 0}, {1, 0}});
const PieceScheme kSquare3 = Shape({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});

// A board, a three-slot tray, a sound player and the controller, without the interface. Sounds
// show in the log: the test sound player has no clips, so each play warns "Clip <name> not found".
class ControllerTest : public GameTest {
protected:
    // The frame length decides how far the timed clock moves per frame. The default of 0.1 suits
    // tests that do not need exact sums; TimedClockTest passes 0.25.
    explicit ControllerTest(double frameSeconds = 0.1) : GameTest(frameSeconds) {}

    void SetUp() override {
        GameTest::SetUp();
        // The observer is set before Launch so that pulses from the first frame are recorded too.
        // Tests that care about one action clear haptics just before it.
        Haptics::SetObserver([this](const HapticPulse& p) { haptics.push_back(p.type); });
        Launch();
    }

    // Builds the scene objects and runs the first frame, in which the controller makes its
    // start-up decision from the stored record.
    void Launch(std::vector<Pieces> sets = {Set({kSingle})}) {
        GameObject::Create("Sounds")->AddComponent<SFX>();
        BuildScene(std::move(sets));
        Frames(1);
    }
    // The app killed and started again: nothing is saved on the way out.
    void Relaunch() {
        // The scene goes first, then the statistics in memory, while Settings stays as it is. The
        // controller built by Launch therefore has only the stored record to start from. Pointers
        // to pieces of the old scene must not be used afterwards, so tests copy what they want to
        // compare.
        SceneManager::Reset();
        GameStats::ResetInstance();
        Launch();
    }

    // Filling powerUps with zeros makes refills come from the regular sets instead of
    // onboardingPieces. Tests that count locked refills call this before they play.
    void CompleteOnboarding() { Stats().powerUps = {0, 0, 0, 0}; }

    // Rows top first, '#' a block, as the observable state shows them.
    void Fill(const Rows& rows) {
        // The first string is the top row, y = 8, and string r lands on y = 8 - r. Rows may be
        // short or missing: {"#########", "#..#"} fills y = 8 and puts blocks at x = 0 and 3 on y
        // = 7. Slots without a '#' are left as they are, not emptied.
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int x = 0; x < static_cast<int>(rows[static_cast<size_t>(r)].size()); ++x)
                if (rows[static_cast<size_t>(r)][static_cast<size_t>(x)] == '#') Put(x, 8 - r);
    }
    template <class Pred>
    void FillWhere(Pred pred) {
        // The predicate runs once per slot, column by column. With a predicate that draws from
        // Random this means 81 draws in a fixed order, so a seeded test builds the same boards on
        // each run. Blocks are only added, so clear the board first when it may hold some.
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if (pred(x, y)) Put(x, y);
    }
    Rows Board() const { return controller->ObservableSnapshot()["board"].get<Rows>(); }
    int Blocks() const {
        int n = 0;
        for (const std::string& row : Board()) n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        return n;
    }

    // Picks the tray piece and lets go of it over slot (x, y) of the board.
    bool Drop(int slot, int x, int y) {
        return DropPiece(*controller, tray->pieces[static_cast<size_t>(slot)].Get(), x, y);
    }
    // The first board slot, column by column, where `shape` fits; (-1, -1) when there is none.
    Vector2Int FirstFit(const PieceScheme& shape) const {
        // The index splits into x = i / 9 and y = i % 9, so i = 13 asks about (1, 4). The result
        // is the lowest y in the lowest x that works.
        for (int i = 0; i < 81; ++i)
            if (controller->DoPieceFit(i / 9, i % 9, shape)) return Vector2Int(i / 9, i % 9);
        return Vector2Int(-1, -1);
    }
    // Which board slots hold a block now.
    GameStateFrame::GridElementsBool Occupancy() const {
        // This is a copy of plain flags, so a later drop does not change it. The relaxing tests
        // take it before the drop and then mark the dropped block themselves.
        GameStateFrame::GridElementsBool seen(Vector2Int(9, 9));
        for (int i = 0; i < 81; ++i) seen.occupiedPositions[static_cast<size_t>(i)] = bool(grid->elements.occupiedPositions[static_cast<size_t>(i)]);
        return seen;
    }
    int LockedCount() const {
        // An empty slot counts as not locked; the null check must come before the read of locked.
        return static_cast<int>(std::count_if(tray->pieces.begin(), tray->pieces.end(),
                                              [](const Ref<Piece>& p) { return p && p->locked; }));
    }
    // Only sounds played while cap is alive are found, so a test creates its capture right before
    // the action it judges.
    static bool Played(const LogCapture& cap, const std::string& sound) {
        return cap.Contains(LogLevel::Warning, "Clip " + sound + " not found");
    }
    bool Felt(HapticType type) const { return std::find(haptics.begin(), haptics.end(), type) != haptics.end(); }

    std::vector<HapticType> haptics;
};

// --- Line detection and clearing ---------------------------------------------------------------

TEST_F(ControllerTest, FullLinesAreCountedOnceAndClearedFromTheBoard) {
    struct Case {
        const char* what;
        bool (*filled)(int x, int y);
        int cells, rows, columns, squares;
    };
    // Shared cells count once: a row and a column give 9 + 9 - 1 = 17, and two rows with a square
    // give 18 + 9 - 3 = 24. In the last case each row, column and square misses exactly one block;
    // on y = 4 the sum is 4 + x, so the gap is at x = 5. Its 72 blocks must all stay.
    const Case cases[] = {
        {"a row crossing a column", [](int x, int y) { return y == 4 || x == 4; }, 17, 1, 1, 0},
        {"two rows and a square sharing three cells with one",
         [](int x, int y) { return y == 2 || y == 5 || (x < 3 && y >= 3 && y <= 5); }, 24, 2, 0, 1},
        {"the whole board", [](int, int) { return true; }, 81, 9, 9, 9},
        // One gap per row, column and square, laid out like a solved sudoku's ones.
        {"every line one short", [](int x, int y) { return (3 * (y % 3) + y / 3 + x) % 9 != 0; }, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->ClearGame();
        FillWhere(c.filled);
        GameManager::CellList matched;
        GameManager::CellLines rows, columns, squares;
        GameManager::GetMatches(grid->elements, matched, rows, columns, squares);
        EXPECT_EQ(static_cast<int>(matched.size()), c.cells);
        // A set of the same size proves that no cell is listed twice, which a crossing could
        // cause.
        EXPECT_EQ(std::set<Cell*>(matched.begin(), matched.end()).size(), matched.size());
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
        EXPECT_EQ(static_cast<int>(columns.size()), c.columns);
        EXPECT_EQ(static_cast<int>(squares.size()), c.squares);

        // GetMatches only reports, so the count is taken after it and before CheckMatch, which
        // does the clearing.
        const int before = Blocks();
        EXPECT_EQ(controller->CheckMatch(), c.cells);
        EXPECT_EQ(Blocks(), before - c.cells);
    }
}

TEST_F(ControllerTest, LinesAreReportedInScanOrder) {
    // Besides row 7 this fills the square with x from 3 to 5 and y from 0 to 2. Inside a square
    // the index is 3 * (x - 3) + y, so entry 1 is (3, 1) and entry 3 is (4, 0). Columns 3 to 5
    // hold four blocks each and so do not count.
    FillWhere([](int x, int y) { return y == 7 || (x >= 3 && x < 6 && y < 3); });
    const auto rows = GameManager::CheckRows(grid->elements);
    ASSERT_EQ(rows.size(), 1u);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rows[0][static_cast<size_t>(k)]->gridPosition, Vector2Int(k, 7));
    const auto squares = GameManager::CheckSquares(grid->elements);
    ASSERT_EQ(squares.size(), 1u);
    // Column within the square outer, row inner.
    EXPECT_EQ(squares[0][1]->gridPosition, Vector2Int(3, 1));
    EXPECT_EQ(squares[0][3]->gridPosition, Vector2Int(4, 0));
    EXPECT_TRUE(GameManager::CheckColumns(grid->elements).empty());
}

// --- Fit and drop ------------------------------------------------------------------------------

TEST_F(ControllerTest, FitNeedsEveryBlockOnAnEmptySlotOfTheBoard) {
    const PieceScheme corner = Shape({{0, 0}, {1, 0}, {0, 1}});
    Put(5, 5);
    struct Case {
        int x, y;
        const PieceScheme& shape;
        bool fits;
    };
    const PieceScheme none;
    // The corner covers its anchor, the slot to the right and the slot above. At (4, 5) and (5, 4)
    // one of those is the taken (5, 5); at (4, 4) it touches that block only diagonally and fits.
    // A shape without cells fits even at (-1, -1), since there is no block to fail the test.
    const Case cases[] = {
        {0, 0, corner, true},   {7, 7, corner, true},  {8, 0, corner, false}, {0, 8, corner, false},
        {-1, 0, corner, false}, {4, 5, corner, false}, {5, 4, corner, false}, {4, 4, corner, true},
        {-1, -1, none, true},   {8, 8, kSingle, true}, {9, 8, kSingle, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->DoPieceFit(c.x, c.y, c.shape), c.fits) << c.x << "," << c.y;
}

TEST_F(ControllerTest, DropWithTheShapeStickingOutReturnsThePieceToItsSlot) {
    controller->StartGame();
    Piece* piece = Deal(Shape({{0, 0}, {1, 0}}), 1);
    LogCapture cap;
    EXPECT_FALSE(Drop(1, 8, 3)) << "the anchor is on the board, the second block is not";
    EXPECT_TRUE(Played(cap, "place-piece-wrong"));
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(tray->pieces[1].Get(), piece);
    EXPECT_FALSE(controller->selectedPiece);
    EXPECT_EQ(Blocks(), 0);
    // StartGame records one frame. A refused drop must not add another.
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);
}

TEST_F(ControllerTest, ReleasingThePointerDropsTheDraggedPieceWhereItIs) {
    controller->StartGame();
    Piece* piece = tray->pieces[0].Get();
    // The piece is picked by a direct call, so the pointer is needed only for the release. The
    // button has to go down in one frame and up in a later one, because the release is what drops
    // the piece.
    controller->TryPickPieceFromContainer(piece);
    ASSERT_EQ(controller->selectedPiece.Get(), piece);
    // The piece lies slightly off the slot's centre and must still land on (2, 6). Board() lists
    // the top row first, so y = 6 is row 8 - 6 = 2.
    piece->transform()->position(grid->GetCellPosition(2, 6) + Vector3(0.1f, -0.1f, -1));
    Input::QueueMouseButton(0, true);
    Frames(1);
    EXPECT_EQ(Blocks(), 0) << "held: still dragging";
    Input::QueueMouseButton(0, false);
    Frames(1);
    EXPECT_EQ(Board()[2], ".." "#" "......");
    EXPECT_FALSE(controller->selectedPiece);
    EXPECT_EQ(controller->gameStateFrames.size(), 2u);
}

TEST_F(ControllerTest, PlacementFeedbackDependsOnWhatTheDropDid) {
    CompleteOnboarding();
    Stats().activeTheme = Grainfall::Themes::Theme::Casino;
    controller->StartGame();
    std::vector<int> matches;
    int ends = 0;
    GameManager::onMatch.Subscribe([&](int n) { matches.push_back(n); });
    GameManager::onEndGame.Subscribe([&](bool) { ++ends; });

    {
        SCOPED_TRACE("nothing cleared");
        // The combo count starts at a non-zero value in this block and the next, so that a drop
        // without a clear is seen to reset it and a clearing drop is seen to leave it.
        Stats().squaresInComboCount = 3;
        LogCapture cap;
        haptics.clear();
        ASSERT_TRUE(Drop(0, 0, 8));
        EXPECT_TRUE(Played(cap, "place-piece-plastic"));
        EXPECT_TRUE(Felt(HapticType::LightImpact));
        EXPECT_EQ(Stats().squaresInComboCount, 0);
        EXPECT_TRUE(matches.empty());
    }
    {
        SCOPED_TRACE("a row crossing a column cleared");
        controller->ClearGame();
        controller->PopulatePiecesContainer();
        // The predicate leaves out the crossing at (4, 4), so 16 blocks stand there and the drop
        // adds the seventeenth. Both lines clear together and the event comes once with 17, not
        // twice with 9.
        FillWhere([](int x, int y) { return (y == 4) != (x == 4); });
        Stats().squaresInComboCount = 3;
        LogCapture cap;
        haptics.clear();
        ASSERT_TRUE(Drop(0, 4, 4));
        EXPECT_EQ(matches, std::vector<int>{17});
        EXPECT_FALSE(Played(cap, "place-piece-plastic"));
        EXPECT_FALSE(Felt(HapticType::LightImpact));
        EXPECT_EQ(Stats().squaresInComboCount, 3);
        EXPECT_EQ(Blocks(), 0);
    }
    {
        SCOPED_TRACE("nothing fits afterwards");
        controller->ClearGame();
        controller->PopulatePiecesContainer();
        // A block in the middle of every square: no 3 by 3 piece fits anywhere.
        FillWhere([](int x, int y) { return x % 3 == 1 && y % 3 == 1; });
        // Any 3 by 3 placement covers one of the nine middle blocks, so slots 1 and 2 are stuck.
        // The refill in slot 0 is a single block that would fit, but it is locked and cannot keep
        // the game going.
        Deal(kSquare3, 1);
        Deal(kSquare3, 2);
        LogCapture cap;
        ASSERT_TRUE(Drop(0, 0, 0));
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(Stats().gameState, GameState::Paused);
        EXPECT_FALSE(Played(cap, "place-piece-plastic"));
        EXPECT_TRUE(tray->pieces[1]->unplayable);
        EXPECT_TRUE(tray->pieces[0]->locked) << "the refill waits locked and does not count";
    }
}

// --- Supply ------------------------------------------------------------------------------------

TEST_F(ControllerTest, ActivePieceSetFollowsTheStoredIndex) {
    controller->pieceSchemes = {Set({kSingle}), Set({kDomino})};
    struct Case {
        std::optional<int> stored;
        const PieceScheme& dealt;
        const char* error;
    };
    // With two sets the valid indices are 0 and 1. An index outside them falls back to set 0 with
    // one error, while a missing key gives set 0 quietly. The key is read again on each call, so
    // the cases need no relaunch.
    const Case cases[] = {
        {std::nullopt, kSingle, nullptr},
        {1, kDomino, nullptr},
        {2, kSingle, "AB Pieces is outside of bounds: total schemes: 2, AB index: 2using defalt index 0"},
        {-1, kSingle, "AB Pieces is outside of bounds: total schemes: 2, AB index: -1using defalt index 0"},
    };
    for (const Case& c : cases) {
        // The -100 is just a label in the trace for the case without a stored value.
        SCOPED_TRACE(c.stored ? *c.stored : -100);
        if (c.stored)
            Settings::SetInt("abpieces", *c.stored);
        else
            Settings::DeleteKey("abpieces");
        LogCapture cap;
        EXPECT_EQ(controller->PieceSchemes().schemes.front(), c.dealt);
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_TRUE(cap.Contains(LogLevel::Error, c.error));
        }
    }
}

TEST_F(ControllerTest, StandardRefillsArriveLockedAndUnlockInBatchesOfThree) {
    CompleteOnboarding();
    controller->StartGame();
    EXPECT_EQ(LockedCount(), 0);
    // Each drop adds a locked refill, and when the third would leave all three locked, the whole
    // tray unlocks: 1, 2, then 0. Six single blocks cannot fill a line of nine, so no clear
    // disturbs the sequence.
    const int expectedLocked[] = {1, 2, 0, 1, 2, 0};
    const Vector2Int at[] = {{0, 0}, {2, 2}, {4, 1}, {6, 0}, {8, 2}, {1, 6}};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // Only an unlocked piece may be played, so the slot is looked up before each drop.
        ASSERT_TRUE(Drop(FirstUnlockedSlot(), at[step].x, at[step].y));
        EXPECT_EQ(tray->GetPiecesCount(), 3);
        EXPECT_EQ(LockedCount(), expectedLocked[step]);
    }
}

TEST_F(ControllerTest, OnboardingRefillsComeFromTheOnboardingSet) {
    controller->onboardingPieces = Set({kDomino});
    controller->StartGame();
    for (const auto& piece : tray->pieces) EXPECT_EQ(piece->originalScheme, kSingle) << "the first tray";
    ASSERT_TRUE(Drop(0, 0, 0));
    // The number of cells is compared instead of the shape, since it is the same whichever way a
    // domino is turned.
    EXPECT_EQ(tray->pieces[0]->originalScheme.cells.size(), 2u);
    CompleteOnboarding();
    ASSERT_TRUE(Drop(1, 4, 4));
    EXPECT_EQ(tray->pieces[1]->originalScheme, kSingle);
}

TEST_F(ControllerTest, RelaxingRefillFitsTheBoardBeforeItsLinesClear) {
    const PieceScheme corner = Shape({{0, 0}, {1, 0}, {0, 1}}, 4);
    const PieceScheme line3 = Shape({{0, 0}, {1, 0}, {2, 0}}, 4);
    const PieceScheme tee = Shape({{0, 0}, {1, 0}, {2, 0}, {1, 1}}, 3);
    controller->pieceSchemes = {Set({Shape(kSquare3.cells, 6), corner, line3, tee, Shape(kDomino.cells, 2)})};
    Stats().gameMode = GameMode::Relaxing;
    // The fixed seed repeats the same boards and refills on each run, which makes the minimum
    // number of checked rounds below a stable one.
    Random::InitState(7);
    int checked = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        controller->StartGame();
        FillWhere([](int, int) { return Random::value() < 0.6f; });
        Deal(kSingle, 0);
        const Vector2Int fit = FirstFit(kSingle);
        // A round without a free slot has nothing to test. Each round begins with StartGame, so
        // one that ended the game does not spoil the next.
        if (fit.x < 0) continue;
        const int x = fit.x, y = fit.y;
        // The board the refill must see: the drop in, nothing cleared yet.
        GameStateFrame::GridElementsBool seen = Occupancy();
        // The block is marked by hand because Occupancy was read before the drop. Reading it
        // afterwards would show the board with full lines already cleared, where a piece could fit
        // that did not fit when the refill was chosen.
        seen(x, y) = true;

        ASSERT_TRUE(Drop(0, x, y));
        if (Stats().gameState != GameState::Active) continue;
        const Piece* dealt = tray->pieces[0].Get();
        ASSERT_TRUE(dealt);
        EXPECT_FALSE(dealt->locked);
        bool fits = false;
        for (int ax = 0; ax < 9 && !fits; ++ax)
            for (int ay = 0; ay < 9 && !fits; ++ay)
                fits = std::all_of(dealt->scheme.cells.begin(), dealt->scheme.cells.end(), [&](Vector2Int c) {
                    const int tx = ax + c.x, ty = ay + c.y;
                    return tx >= 0 && tx < 9 && ty >= 0 && ty < 9 && !seen(tx, ty);
                });
        EXPECT_TRUE(fits);
        ++checked;
    }
    // Rounds are skipped when the board is full or the game ended. This keeps the test from
    // passing with next to nothing checked.
    EXPECT_GT(checked, 15);
}

// The refill's scan turns its copy in place from slot to slot; the piece dealt is in exactly the
// turn that scan reaches at the first slot that takes it. The reference below is that scan itself.
TEST_F(ControllerTest, RelaxingRefillDealsTheTurnTheSlotBySlotScanReachesFirst) {
    const PieceScheme ell = Shape({{0, 0}, {1, 0}, {2, 0}, {0, 1}}, 1);
    controller->pieceSchemes = {Set({ell})};
    Stats().gameMode = GameMode::Relaxing;
    Random::InitState(11);
    int checked = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        controller->StartGame();
        // From a sparse board, where several turns fit at the first slot, to a crowded one.
        static float fill;
        // Chances run from 0.3 in round 0 to 0.88 in round 29. Being static, the variable can be
        // read by a lambda without a capture; it is assigned separately because a static
        // initialiser would run only once.
        fill = 0.3f + 0.02f * static_cast<float>(round);
        FillWhere([](int, int) { return Random::value() < fill; });
        Deal(kSingle, 0);
        const Vector2Int fit = FirstFit(kSingle);
        if (fit.x < 0) continue;
        const int x = fit.x, y = fit.y;
        GameStateFrame::GridElementsBool seen = Occupancy();
        seen(x, y) = true;
        auto fitsAt = [&](int ax, int ay, const PieceScheme& s) {
            return std::all_of(s.cells.begin(), s.cells.end(), [&](Vector2Int c) {
                const int tx = ax + c.x, ty = ay + c.y;
                return tx >= 0 && tx < 9 && ty >= 0 && ty < 9 && !seen(tx, ty);
            });
        };
        std::optional<PieceScheme> expected;
        PieceScheme copy = ell.GetCopy();
        for (int sx = 0; sx < 9 && !expected; ++sx)
            for (int sy = 0; sy < 9 && !expected; ++sy) {
                for (int turns : {0, 1, 2, 3}) {
                    // The turns add up, as copy is not reset: a slot tries 0, 1, 3 and 6 turns
                    // from where it began. In quarter turns these are all four directions, and a
                    // slot that takes none leaves the copy half a turn round for the next one.
                    // Restarting from ell at each slot would predict a different piece.
                    if (turns) copy.Rotate(turns);
                    if (fitsAt(sx, sy, copy)) {
                        expected = copy;
                        break;
                    }
                }
                if (!expected) copy.Rotate(4);
            }

        ASSERT_TRUE(Drop(0, x, y));
        // The set holds one shape, so when no turn of it fits, there is nothing else to deal and
        // the game must have ended.
        if (!expected) {
            EXPECT_NE(Stats().gameState, GameState::Active);
            continue;
        }
        ASSERT_TRUE(tray->pieces[0].Get());
        EXPECT_EQ(tray->pieces[0]->originalScheme.cells, expected->cells);
        ++checked;
    }
    EXPECT_GT(checked, 15);
}

TEST_F(ControllerTest, RelaxingRefillThatFindsNothingEndsTheGameAfterClearing) {
    controller->pieceSchemes = {Set({kDomino})};
    Stats().gameMode = GameMode::Relaxing;
    controller->StartGame();
    controller->ClearGame();
    // Rows 0 and 1 full but for (0, 0); above them free slots only diagonally next to each other.
    // The drop at (0, 0) completes two rows, after which a domino would fit, but not before.
    FillWhere([](int x, int y) { return (y == 0 && x != 0) || y == 1 || (y >= 2 && (x + y) % 2 == 0); });
    Deal(kSingle, 0);
    // The board holds 8 + 9 blocks in the two lower rows and 32 in the chequered part, 49 in all.
    // The drop makes 50 and the two rows take 18 away, so 32 remain.
    const int before = Blocks();
    int matches = 0, ends = 0;
    GameManager::onMatch.Subscribe([&](int) { ++matches; });
    GameManager::onEndGame.Subscribe([&](bool) { ++ends; });
    // The count is compared with itself: this drop ends the game without recording a frame, even
    // though lines clear.
    const size_t frames = controller->gameStateFrames.size();
    LogCapture cap;
    ASSERT_TRUE(Drop(0, 0, 0));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Could not find any piece that could fit in the grid available positions"));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Stats().gameState, GameState::Paused);
    EXPECT_EQ(Blocks(), before + 1 - 18) << "the full rows are still cleared";
    EXPECT_EQ(matches, 0);
    EXPECT_EQ(controller->gameStateFrames.size(), frames);
}

// --- Game flow ---------------------------------------------------------------------------------

TEST_F(ControllerTest, StartGameClearsTheBoardAndDealsAFullTray) {
    // Blocks, a tray piece, a combo and a score stand in for an earlier game, so the checks below
    // see real values being wiped.
    Fill({"#########", "#..#"});
    Deal(kSquare3, 1, true);
    Stats().squaresInComboCount = 4;
    Stats().currentScore = 300;
    int starts = 0;
    GameManager::onStartGame.Subscribe([&] {
        ++starts;
        // Listeners must find the game already active when the event reaches them.
        EXPECT_EQ(Stats().gameState, GameState::Active);
    });
    LogCapture cap;
    controller->StartGame();
    EXPECT_TRUE(Played(cap, "clear-board"));
    EXPECT_EQ(Blocks(), 0);
    EXPECT_EQ(tray->GetPiecesCount(), 3);
    EXPECT_EQ(LockedCount(), 0);
    EXPECT_EQ(controller->gameStateFrames.size(), 1u);
    EXPECT_EQ(Stats().currentScore, 0);
    EXPECT_EQ(Stats().squaresInComboCount, 0);
    EXPECT_EQ(starts, 1);
    GameStats stored;
    // Reading the record straight from Settings shows that starting a game saves it at once, tray
    // included, before a single piece is dropped.
    ASSERT_TRUE(GameStats::FromJson(Settings::GetString(GameManager::PREFS_GAME_STATS), stored));
    EXPECT_EQ(stored.gameState, GameState::Active);
    ASSERT_TRUE(stored.currentStateFrame);
    EXPECT_EQ(stored.currentStateFrame->PreviewPieces().size(), 3u);
}

TEST_F(ControllerTest, EveryEndedGameCountsAndReportsItself) {
    AnalyticsReporting reporting;
    LogCapture cap;
    Stats().gameMode = GameMode::Timed;
    controller->StartGame();
    std::vector<bool> ends;
    GameManager::onEndGame.Subscribe([&](bool sawAds) { ends.push_back(sawAds); });
    Stats().currentScore = 1520;
    controller->OnEndGame();
    // Revived and ended again.
    Stats().gameState = GameState::Active;
    controller->alreadySawAds = true;
    controller->OnEndGame();

    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
    EXPECT_EQ(Settings::GetInt("games_played"), 2);
    EXPECT_EQ(std::count(haptics.begin(), haptics.end(), HapticType::Success), 2);
    // A rich event: to attribution with its parameters, then to the social network with value 0.
    const auto& events = sdk::Analytics::Embedded().Recorded();
    // Each ended game makes two events, one per channel, so the second game's are at indices 2 and
    // 3. The number in the name follows games_played.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "finished_game_1");
    EXPECT_EQ(events[2].name, "finished_game_2");
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- rich event logged: finished_game_2: 0"));
    for (size_t i = 2; i < 4; ++i) {
        const sdk::AnalyticsEvent& e = events[i];
        EXPECT_EQ(e.name, "finished_game_2");
        EXPECT_EQ(e.channel, i == 2 ? "attribution" : "social");
        EXPECT_EQ(e.value, i == 2 ? std::nullopt : std::optional<double>(0.0));
        ASSERT_EQ(e.parameters.size(), 2u);
        EXPECT_EQ(e.parameters[0].name, "af_content_id");
        EXPECT_EQ(std::get<std::string>(e.parameters[0].value), "gamemode_Timed");
        EXPECT_EQ(e.parameters[1].name, "af_score");
        EXPECT_EQ(std::get<std::string>(e.parameters[1].value), "1520");
    }
    EXPECT_EQ(Stats().gameState, GameState::Paused);
}

TEST_F(ControllerTest, GameModeIndexOutsideTheModesIsRefused) {
    // These are the values just outside the valid range of 0 to 2. A refused index leaves the mode
    // as it was.
    for (int mode : {-1, 3}) {
        LogCapture cap;
        controller->SetGameMode(mode);
        EXPECT_TRUE(cap.Contains(LogLevel::Error, "game mode index out of range"));
        EXPECT_EQ(Stats().gameMode, GameMode::Standard);
    }
    controller->SetGameMode(2);
    EXPECT_EQ(Stats().gameMode, GameMode::Relaxing);
}

TEST_F(ControllerTest, SecondControllerStaysInert) {
    LogCapture cap;
    auto* second = GameObject::Create("Another")->AddComponent<GameManager>();
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Multiple game managers in the scene"));
    EXPECT_EQ(GameManager::instance, controller);
    Stats().gameState = GameState::Active;
    Stats().gameMode = GameMode::Timed;
    Frames(2);
    // Two frames of 0.1 seconds give 0.2. If the second controller ran the clock as well, it would
    // reach 0.4.
    EXPECT_NEAR(Stats().timedModeCounter, 0.2f, 1e-5) << "only the first controller runs the clock";
    (void)second;
}

TEST_F(ControllerTest, ResumedGameHasTheSameBoardTrayLocksAndScore) {
    CompleteOnboarding();
    controller->StartGame();
    Deal(kDomino, 2);
    ASSERT_TRUE(Drop(0, 0, 0));
    // The score is set before the last drop because a drop saves the record and Relaunch does not.
    // Set after it, the 40 would be lost.
    Stats().currentScore = 40;
    ASSERT_TRUE(Drop(1, 3, 5));
    const Rows board = Board();
    std::vector<PieceScheme> shapes;
    std::vector<bool> locks;
    for (const auto& piece : tray->pieces) {
        shapes.push_back(piece->originalScheme);
        locks.push_back(piece->locked);
    }
    ASSERT_EQ(locks, (std::vector<bool>{true, true, false}));

    int starts = 0;
    GameManager::onStartGame.Subscribe([&] { ++starts; });
    Relaunch();

    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Stats().gameState, GameState::Active);
    EXPECT_EQ(Stats().currentScore, 40);
    EXPECT_EQ(Board(), board);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tray->pieces[static_cast<size_t>(i)]);
        EXPECT_EQ(tray->pieces[static_cast<size_t>(i)]->originalScheme, shapes[static_cast<size_t>(i)]);
        EXPECT_EQ(tray->pieces[static_cast<size_t>(i)]->locked, locks[static_cast<size_t>(i)]);
    }
    // The recorded frames are not part of what comes back: the board and tray are restored, but
    // the list starts empty.
    EXPECT_TRUE(controller->gameStateFrames.empty());
    ASSERT_TRUE(Drop(2, 6, 8)) << "the resumed game goes on";
}

TEST_F(ControllerTest, RelaunchResumesOnlyAGameThatWasLeftActive) {
    struct Case {
        const char* what;
        void (*leave)(GameManager&);
        GameState after;
        int blocks;
    };
    // Both cases leave the same single block on the board; they differ in what the record says.
    // OnEndGame stores the pause, so the relaunch shows an empty board and tray. BackToMenu stores
    // nothing, so the record from the drop still says active and the game resumes.
    const Case cases[] = {
        {"ended: the end saved the pause", [](GameManager& c) { c.OnEndGame(); }, GameState::Paused, 0},
        {"back to the menu: not saved", [](GameManager& c) { c.BackToMenu(); }, GameState::Active, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->StartGame();
        ASSERT_TRUE(Drop(0, 4, 4));
        c.leave(*controller);
        Relaunch();
        EXPECT_EQ(Stats().gameState, c.after);
        EXPECT_EQ(Blocks(), c.blocks);
        EXPECT_EQ(tray->GetPiecesCount(), c.blocks ? 3 : 0);
    }
}

// A quarter is exact in binary floating point and a tenth is not. With 0.1 the rounding could move
// the end of the game by a frame.
class TimedClockTest : public ControllerTest {
protected:
    // Quarter-second frames add up to exactly 60.
    TimedClockTest() : ControllerTest(0.25) {}
};

TEST_F(TimedClockTest, GameEndsInTheFrameTheCounterReachesTheLimit) {
    Stats().gameMode = GameMode::Timed;
    controller->StartGame();
    int ends = 0;
    GameManager::onEndGame.Subscribe([&](bool) { ++ends; });
    // 239 frames of 0.25 make 59.75, one frame short of the limit. The four frames after the end
    // show that the clock stops at 60 and the end is not reported again.
    Frames(239);
    EXPECT_FLOAT_EQ(Stats().timedModeCounter, 59.75f);
    EXPECT_EQ(ends, 0);
    Frames(1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Stats().gameState, GameState::Paused);
    Frames(4);
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(Stats().timedModeCounter, 60.0f);
}

TEST_F(TimedClockTest, ClockRunsOnlyInAnActiveGame) {
    Stats().gameMode = GameMode::Timed;
    controller->StartGame();
    Frames(4);
    ASSERT_FLOAT_EQ(Stats().timedModeCounter, 1.0f);
    struct Case {
        GameState state;
        float advance;
    };
    // Eight frames of 0.25 add 2 seconds, but only in the active state. Each case compares with
    // the value just before it, so the cases do not depend on one another.
    for (const Case& c : {Case{GameState::Paused, 0}, Case{GameState::Tutorial, 0}, Case{GameState::Onboarding, 0},
                          Case{GameState::Active, 2}}) {
        SCOPED_TRACE(ToString(c.state));
        const float before = Stats().timedModeCounter;
        Stats().gameState = c.state;
        Frames(8);
        EXPECT_FLOAT_EQ(Stats().timedModeCounter, before + c.advance);
    }
    controller->PauseGame();
    Piece* piece = tray->pieces[0].Get();
    controller->TryPickPieceFromContainer(piece);
    piece->transform()->position(grid->GetCellPosition(4, 4));
    // The same press and release drops a piece in an active game, so the empty board here comes
    // from the pause.
    Input::QueueMouseButton(0, true);
    Frames(1);
    Input::QueueMouseButton(0, false);
    Frames(1);
    EXPECT_EQ(Blocks(), 0) << "a paused game does not drop the dragged piece";
    controller->ResumeGame();
    EXPECT_EQ(Stats().gameState, GameState::Active);
}

} // namespace
