// The board's rules on plain slot arrays: no scene, no controller; the blocks are bare cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/board/BoardRules.h"

using engine::Ref;
using engine::Vector2Int;
using namespace BoardRules;

namespace {

// A board drawn as rows, top row first, '#' a block; the cells live as long as the board.
struct Drawn {
    // Held by unique_ptr so that cell addresses stay valid while the vector grows. The board only
    // refers to them, and a slot reads as empty once its cell is destroyed.
    std::vector<std::unique_ptr<Cell>> cells;
    BoardElements board;

    explicit Drawn(const std::vector<std::string>& rows) {
        // Taken from the first row, so the other rows must be at least as long.
        const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        board = BoardElements(Vector2Int(width, height));
        // Rows are drawn from the top while y counts from the bottom: with nine rows, row 3 lands
        // on y = 9 - 1 - 3 = 5.
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                if (rows[static_cast<size_t>(r)][static_cast<size_t>(x)] == '#') board(x, height - 1 - r) = Block(x, height - 1 - r);
    }
    // Creates and keeps a cell but does not place it; the caller puts the pointer into a slot.
    Cell* Block(int x, int y) {
        cells.push_back(std::make_unique<Cell>());
        cells.back()->gridPosition = Vector2Int(x, y);
        return cells.back().get();
    }
};

// Only the first character of fill counts, and an empty fill gives an open board.
std::vector<std::string> Square(int n, const std::string& fill = "") {
    std::vector<std::string> rows(static_cast<size_t>(n), std::string(static_cast<size_t>(n), '.'));
    if (!fill.empty()) rows.assign(static_cast<size_t>(n), std::string(static_cast<size_t>(n), fill[0]));
    return rows;
}

PieceScheme Shape(std::vector<Vector2Int> cells) { return PieceScheme(std::move(cells), 1); }

} // namespace

// Four ways of asking must give one answer: on the board itself, on a snapshot, on a snapshot with
// the shape's extent worked out beforehand, and through prepared turns, where index 0 is the shape
// as given.
TEST(BoardRulesTest, EveryFormOfTheFitTestAgrees) {
    const PieceScheme corner = Shape({{0, 0}, {1, 0}, {0, 1}});
    // At (1, 2) the hook reaches exactly to x 0 and y 0; at (1, 1) its last block would land on y
    // -1.
    const PieceScheme hook = Shape({{0, 0}, {-1, 0}, {0, -1}, {0, -2}}); // negative offsets
    const PieceScheme none;
    std::vector<std::string> nine = Square(9);
    nine[3][5] = '#'; // slot (5, 5)
    std::vector<std::string> twelve = Square(12); // 144 slots: no bit form
    twelve[1][11] = '#'; // slot (11, 10)
    struct Case {
        const char* what;
        const std::vector<std::string>& rows;
        int x, y;
        const PieceScheme& shape;
        bool fits;
    };
    const Case cases[] = {
        {"open corner", nine, 0, 0, corner, true},
        {"top right, last slot that holds it", nine, 7, 7, corner, true},
        {"off the right", nine, 8, 0, corner, false},
        {"off the top", nine, 0, 8, corner, false},
        {"off the left", nine, -1, 0, corner, false},
        {"onto the block", nine, 4, 5, corner, false},
        {"around the block", nine, 4, 4, corner, true},
        {"negative offsets inside", nine, 1, 2, hook, true},
        {"negative offsets off the bottom", nine, 1, 1, hook, false},
        {"no blocks fits anywhere", nine, -3, 20, none, true},
        {"large board, open", twelve, 10, 0, corner, true},
        {"large board, onto the block", twelve, 10, 10, corner, false},
        {"large board, beside it", twelve, 9, 10, corner, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d(c.rows);
        EXPECT_EQ(Fits(d.board, c.x, c.y, c.shape), c.fits);
        const Occupancy o = SnapshotOccupancy(d.board);
        // A 9-wide board has 81 slots and gets the bit form; the 12-wide cases run the same checks
        // without it.
        EXPECT_EQ(o.hasBits, d.board.occupiedPositions.size() <= 128);
        EXPECT_EQ(o.Fits(c.x, c.y, c.shape), c.fits);
        if (c.shape.cells.empty()) continue; // the extent of no blocks is not a shape's
        EXPECT_EQ(o.Fits(c.x, c.y, c.shape, Occupancy::Extent(c.shape)), c.fits);
        EXPECT_EQ(o.Fits(c.x, c.y, Occupancy::Turns(c.shape, o), 0), c.fits);
    }
}

TEST(BoardRulesTest, FullLinesOnPlainBoards) {
    std::vector<std::string> rowAndColumn = Square(9);
    rowAndColumn[8] = "#########"; // row 0
    // Column 4 crosses the full row 0 in one slot, so 9 + 9 - 1 = 17 cells match.
    for (std::string& r : rowAndColumn) r[4] = '#';
    std::vector<std::string> square = Square(9);
    for (int r = 0; r < 3; ++r) square[static_cast<size_t>(r)].replace(3, 3, "###"); // x 3-5, y 6-8
    std::vector<std::string> largeSquares = Square(12);
    for (int r = 0; r < 3; ++r) largeSquares[static_cast<size_t>(r)].replace(9, 3, "###"); // the 16th square
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        size_t rows_, columns, squares, cells;
    };
    // The last number counts distinct cells: the full board has 27 lines but 81 cells. Full rows
    // on a board with unequal sides yield no lines.
    const Case cases[] = {
        {"empty", Square(9), 0, 0, 0, 0},
        {"full", Square(9, "#"), 9, 9, 9, 81},
        {"a row and a column share a slot", rowAndColumn, 1, 1, 0, 17},
        {"one square", square, 0, 0, 1, 9},
        {"a 12-wide board has 16 squares", largeSquares, 0, 0, 1, 9},
        {"not square: no lines", {"###", "###"}, 0, 0, 0, 0},
        {"nothing allocated", {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d(c.rows);
        EXPECT_EQ(CheckRows(d.board).size(), c.rows_);
        EXPECT_EQ(CheckColumns(d.board).size(), c.columns);
        EXPECT_EQ(CheckSquares(d.board).size(), c.squares);
        CellList matched;
        CellLines rows{{nullptr}}, columns{{nullptr}}, squares{{nullptr}}; // stale entries are overwritten
        GetMatches(d.board, matched, rows, columns, squares);
        EXPECT_EQ(rows.size(), c.rows_);
        EXPECT_EQ(columns.size(), c.columns);
        EXPECT_EQ(squares.size(), c.squares);
        EXPECT_EQ(matched.size(), c.cells);
    }

    // A cell already in the matched set is not added again; a block that is gone leaves a gap.
    Drawn d(Square(9));
    for (int x = 0; x < 9; ++x) d.board(x, 2) = d.Block(x, 2);
    // Seeded with one cell of the full row, so the total must be 9, not 10, with the seed still in
    // front.
    CellList matched{d.board(4, 2).Get()};
    CellLines rows, columns, squares;
    GetMatches(d.board, matched, rows, columns, squares);
    EXPECT_EQ(matched.size(), 9u);
    EXPECT_EQ(matched[0], d.board(4, 2).Get());
    d.cells.erase(d.cells.begin() + 7); // the block at (7, 2)
    EXPECT_FALSE(IsOccupied(d.board(7, 2)));
    EXPECT_TRUE(CheckRows(d.board).empty());
}

TEST(BoardRulesTest, BlocksLaidOnACopyLeaveTheBoardAsItWas) {
    Drawn d(Square(9));
    d.board(0, 0) = d.Block(0, 0);
    // Drawn from no rows, this serves only as the owner of the piece's blocks.
    Drawn piece(std::vector<std::string>{});
    const std::vector<Ref<Cell>> blocks{piece.Block(0, 0), piece.Block(1, 0), piece.Block(0, 1)};
    BoardElements scratch;
    // From (8, 3) the offsets (0, 0) and (0, 1) land on (8, 3) and (8, 4), while (1, 0) would need
    // x 9 on a board that ends at 8.
    LayBlocksOnCopy(d.board, blocks, 8, 3, scratch);
    EXPECT_EQ(scratch.Width(), 9);
    EXPECT_EQ(scratch(0, 0).Get(), d.board(0, 0).Get());
    EXPECT_EQ(scratch(8, 3).Get(), blocks[0].Get());
    EXPECT_EQ(scratch(8, 4).Get(), blocks[2].Get());
    // There is an entry for each slot, filled or not: 9 * 9 = 81.
    EXPECT_EQ(SnapshotOccupancy(scratch).filled.size(), 81u);
    int laid = 0;
    // A bool adds 0 or 1, so the sum is the original block plus the two laid ones.
    for (const Ref<Cell>& slot : scratch.occupiedPositions) laid += IsOccupied(slot);
    EXPECT_EQ(laid, 3) << "the block off the right edge is left out";
    EXPECT_FALSE(IsOccupied(d.board(8, 3)));
}

#ifndef NDEBUG
// Compiled only without NDEBUG, because that macro removes assert checks.
TEST(BoardRulesDeathTest, SlotAccessOutsideTheBoardAssertsInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BoardElements board(Vector2Int(9, 9));
    // Both name a slot inside the array, one row over: only the range check catches them.
    EXPECT_DEATH(board(9, 0), "InRange");
    // With slots stored row by row, (9, 0) would be index 9, which is slot (0, 1), and (-1, 1)
    // would be index 8, which is slot (8, 0).
    EXPECT_DEATH(board(-1, 1), "InRange");
}
#endif
