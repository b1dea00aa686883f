/*
 * Checks the board's arithmetic on a live Grid component, on the bare GridGeometry value and on
 * the index helpers and GridElements storage. All of them must agree on one layout: the board is
 * centred on its position, row 0 is at the bottom, and a cell's slot is x + y * width. Component
 * tests get their board from MakeGrid and need the engine fixture; the rest build plain values.
 * World points go through GridGeometry to cells, and cells through the index helpers to slots, so
 * a change to the layout must be made on both sides.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "game/board/Grid.h"
#include "support/EngineFixture.h"

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;
using Quadrille::Grid;
using Quadrille::GridGeometry;

namespace {

class GridTest : public EngineTest {
protected:
    // The board gets its position before the component is added and its cells are created. Tests
    // use the returned pointer directly and never delete it.
    Grid<int>* MakeGrid(Vector3 at = {}) {
        engine::GameObject* go = engine::GameObject::Create("board");
        go->transform()->position(at);
        auto* grid = go->AddComponent<Grid<int>>();
        grid->CreateCells();
        return grid;
    }
};

TEST_F(GridTest, CreateCellsMakesOneEmptyEntryPerCell) {
    Grid<int>* grid = MakeGrid();
    EXPECT_EQ(grid->gridSize, Vector2Int(9, 9));
    EXPECT_FLOAT_EQ(grid->cellsSize, 0.45f);
    EXPECT_EQ(grid->elements.width, 9);
    ASSERT_EQ(grid->elements.occupiedPositions.size(), 81u);
    for (int v : grid->elements.occupiedPositions) EXPECT_EQ(v, 0);

    (*grid)(2, 3) = 7;
    // Slot 2 + 3 * 9 = 29; with the axes swapped the value would land in slot 21.
    EXPECT_EQ(grid->elements.occupiedPositions[2 + 3 * 9], 7) << "storage runs along the bottom row first";
}

TEST_F(GridTest, LoopVisitsColumnsOuterRowsInnerWithCellCentres) {
    Grid<int>* grid = MakeGrid();
    std::vector<Vector2Int> visits;
    std::vector<Vector2> points;
    grid->LoopThroughGrid([&](int x, int y, Vector2 p) {
        visits.emplace_back(x, y);
        points.push_back(p);
    });
    ASSERT_EQ(visits.size(), 81u);
    EXPECT_EQ(visits[0], Vector2Int(0, 0));
    EXPECT_EQ(visits[1], Vector2Int(0, 1));
    EXPECT_EQ(visits[2], Vector2Int(0, 2));
    // Visit order differs from storage order: the visit number is x * 9 + y, so the tenth visit
    // starts column 1, while slot 9 belongs to cell (0, 1).
    EXPECT_EQ(visits[9], Vector2Int(1, 0));
    // Half the board is 9 * 0.45 / 2 = 2.025, and the first centre lies half a cell inside it:
    // -2.025 + 0.225 = -1.8.
    EXPECT_NEAR(points[0].x, -1.8f, 1e-5f);
    EXPECT_NEAR(points[0].y, -1.8f, 1e-5f);
    EXPECT_NEAR(points[80].x, 1.8f, 1e-5f);

    // No columns means no visits, even with nine rows left. Only gridSize changes here; the 81
    // stored entries are not touched by the test.
    grid->gridSize = Vector2Int(0, 9);
    int calls = 0;
    grid->LoopThroughGrid([&](int, int, Vector2) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(GridTest, CellCentresFollowTheBoardPositionButNotItsRotationOrScale) {
    Grid<int>* grid = MakeGrid(Vector3(1, 2, 5));
    // If rotation counted, a quarter turn would flip the sign of one 1.8 offset; if scale counted,
    // the offset would grow to 3.6. The checks below allow neither.
    grid->transform()->rotation(engine::Quaternion::Euler(0, 0, 90));
    grid->transform()->localScale(Vector3(2, 2, 2));

    const auto [size, origin] = grid->GetGridDimensions();
    EXPECT_NEAR(size.x, 4.05f, 1e-5f);
    EXPECT_NEAR(size.y, 4.05f, 1e-5f);
    // The origin is the lower left corner, half of 4.05 away from the board's position on each
    // axis.
    EXPECT_NEAR(origin.x, 1 - 2.025f, 1e-5f);
    EXPECT_NEAR(origin.y, 2 - 2.025f, 1e-5f);

    const Vector3 c00 = grid->GetCellPosition(0, 0);
    EXPECT_NEAR(c00.x, 1 - 1.8f, 1e-5f);
    EXPECT_NEAR(c00.y, 2 - 1.8f, 1e-5f);
    EXPECT_FLOAT_EQ(c00.z, 5);
    const Vector3 c88 = grid->GetCellPosition(8, 8);
    EXPECT_NEAR(c88.x, 1 + 1.8f, 1e-5f);
    EXPECT_NEAR(c88.y, 2 + 1.8f, 1e-5f);
}

TEST(GridGeometryTest, WorldPointsMapToCells) {
    const GridGeometry g; // 9 x 9 of 0.45 at the world origin: x and y run from about -2.025 to 2.025
    const auto [size, lo] = g.GetGridDimensions();
    // Taking the corner from the returned size and origin gives the border cases the geometry's
    // own rounded floats instead of a typed 2.025.
    const Vector2 hi(lo.x + size.x, lo.y + size.y);
    struct Case {
        Vector2 point;
        bool inside;
        Vector2Int cell;
    };
    // A cell is the distance from the lower left corner divided by 0.45: for y = 1.0 that is 3.025
    // / 0.45 = 6.7, so row 6. The line between columns 0 and 1 is at -2.025 + 0.45 = -1.575, which
    // the two points at -1.576 and -1.574 straddle.
    const Case cases[] = {
        {{0, 0}, true, {4, 4}},
        {lo, true, {0, 0}},                      // left and bottom borders belong to the board
        {{lo.x, 1.0f}, true, {0, 6}},
        {hi, true, {8, 8}},                      // right and top borders count as the last column and row
        {{hi.x, lo.y}, true, {8, 0}},
        {{-1.8f, 1.8f}, true, {0, 8}},           // a cell centre
        {{-1.576f, -2.0f}, true, {0, 0}},        // just left of the line between columns 0 and 1
        {{-1.574f, -2.0f}, true, {1, 0}},
        {{-2.03f, 0}, false, {-1, -1}},          // a little left of the board
        {{0, 2.03f}, false, {-1, -1}},
        {{0, -2.03f}, false, {-1, -1}},
        {{5, 5}, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
        // 99 is neither a cell of this board nor the -1 expected for a miss, so a call that leaves
        // its outputs alone fails.
        int x = 99, y = 99;
        EXPECT_EQ(g.GetCellAtPosition(c.point, x, y), c.inside);
        EXPECT_EQ(Vector2Int(x, y), c.cell);
        if (c.inside) {
            EXPECT_TRUE(g.IsInsideTheGrid(x, y));
        }
    }
}

TEST(GridGeometryTest, FractionalCoordinatesSpanTheBoard) {
    GridGeometry g;
    const auto [size, lo] = g.GetGridDimensions();
    float x = 0, y = 0;
    ASSERT_TRUE(g.GetCellPositionNonRounded(Vector2(0, lo.y), x, y));
    // (0 + 2.025) / 0.45 = 4.5: whole numbers are cell borders and halves are cell centres.
    EXPECT_NEAR(x, 4.5f, 1e-4f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
    ASSERT_TRUE(g.GetCellPositionNonRounded(Vector2(lo.x + size.x, lo.y + size.y), x, y));
    // The far border gives the full 9, not the last column 8 that GetCellAtPosition reports there.
    EXPECT_NEAR(x, 9.0f, 1e-4f);
    EXPECT_FALSE(g.GetCellPositionNonRounded(Vector2(2.1f, 0), x, y));
    // Both outputs become -1 although only x was off the board.
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);

    g.gridSize = Vector2Int(4, 2); // not square: each axis scales on its own
    // A 4 x 2 board spans 1.8 by 0.9 with its corner at (-0.9, -0.45), so x is 1.35 / 0.45 = 3 and
    // y is 0.675 / 0.45 = 1.5.
    ASSERT_TRUE(g.GetCellPositionNonRounded(Vector2(0.45f, 0.225f), x, y));
    EXPECT_NEAR(x, 3.0f, 1e-4f);
    EXPECT_NEAR(y, 1.5f, 1e-4f);
    g.gridSize = Vector2Int(0, 0);
    EXPECT_FALSE(g.GetCellPositionNonRounded(Vector2(0, 0), x, y)) << "a board of no extent has no inside";
}

TEST(GridGeometryTest, InsideTestCoversExactlyTheBoard) {
    GridGeometry g;
    // Unequal sides expose swapped axes: row 7 is outside although column 7 is inside.
    g.gridSize = Vector2Int(9, 7);
    const std::pair<Vector2Int, bool> cases[] = {
        {{0, 0}, true},  {{8, 6}, true},  {{9, 0}, false}, {{0, 7}, false},
        {{-1, 0}, false}, {{0, -1}, false}, {{8, 7}, false},
    };
    for (const auto& [cell, inside] : cases) EXPECT_EQ(g.IsInsideTheGrid(cell.x, cell.y), inside) << cell.x << "," << cell.y;
}

TEST(GridIndexTest, IndexAndPositionConvertBothWays) {
    const Vector2Int nine(9, 9);
    EXPECT_EQ(Grid<int>::PositionToIndex(8, 8, nine), 80);
    EXPECT_EQ(Grid<int>::IndexToPosition(80, nine), Vector2Int(8, 8));
    EXPECT_EQ(Grid<int>::IndexToPosition(9, nine), Vector2Int(0, 1));
    EXPECT_EQ(Grid<int>::IndexToPosition(0, nine), Vector2Int(0, 0));
    // The 4 x 6 size shows that the width is the divisor: index 5 is (1, 1), while dividing by the
    // height would give (5, 0).
    for (const Vector2Int size : {Vector2Int(9, 9), Vector2Int(4, 6)})
        for (int i = 0; i < size.x * size.y; ++i) {
            const Vector2Int p = Grid<int>::IndexToPosition(i, size);
            EXPECT_TRUE(p.x >= 0 && p.x < size.x && p.y >= 0 && p.y < size.y);
            EXPECT_EQ(Grid<int>::PositionToIndex(p.x, p.y, size), i);
            EXPECT_EQ(GridElements<int>::GetIndex(p.x, p.y, size.x), i);
        }
}

TEST(GridElementsTest, ConstructorsAllocateAsDocumented) {
    const GridElements<bool> none;
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.occupiedPositions.empty());
    const GridElements<bool> widthOnly(9);
    EXPECT_EQ(widthOnly.Width(), 9);
    EXPECT_TRUE(widthOnly.occupiedPositions.empty());
    const GridElements<bool> sized(Vector2Int(4, 3));
    EXPECT_EQ(sized.width, 4);
    EXPECT_EQ(sized.Height(), 3);
    EXPECT_EQ(sized.occupiedPositions, std::vector<bool>(12, false));
}

TEST(GridElementsTest, CopyHasItsOwnArrayButSharesReferents) {
    int a = 1, b = 2;
    GridElements<int*> source(Vector2Int(2, 2));
    source(0, 0) = &a;
    source(1, 1) = &b;
    // Building from another array and its width copies the slots, so the two writes below must not
    // show in the source.
    GridElements<int*> copy(source.occupiedPositions, source.width);
    copy(0, 0) = nullptr;
    copy(1, 0) = &b;
    EXPECT_EQ(source(0, 0), &a);
    EXPECT_EQ(source(1, 0), nullptr);
    EXPECT_EQ(copy(1, 1), source(1, 1));
    *copy(1, 1) = 5;
    // The slots hold pointers, so writing through the copy changes the same int the source points
    // to.
    EXPECT_EQ(b, 5);
}

} // namespace
