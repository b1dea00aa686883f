#pragma once
// The board grid: a width-by-height array addressed by (x, y) with x the column from the left and
// y the row from the bottom, and the board component that maps world points to cells.
//
// The board used in play, GridCells, is Quadrille::Grid<engine::Ref<Cell>> with nothing added; it
// lives beside the board cells (board/GridCells.h), so that this header needs no Cell.
#include <cassert>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"

template <class T>
class GridElements {
public:
    // In index order (x + y * width); an empty (default) entry is an empty cell.
    std::vector<T> occupiedPositions;
    int width = 0;

    // Nothing allocated: the form a stored record is read back into.
    GridElements() = default;
    // Width only; the array stays unallocated.
    explicit GridElements(int width_) : width(width_) {}
    // gridSize.x * gridSize.y empty entries.
    explicit GridElements(engine::Vector2Int gridSize)
        : occupiedPositions(static_cast<size_t>(gridSize.x > 0 && gridSize.y > 0 ? gridSize.x * gridSize.y : 0)),
          width(gridSize.x) {}
    // Entry-by-entry copy: shared referents, separate arrays.
    GridElements(const std::vector<T>& cells, int width_) : occupiedPositions(cells), width(width_) {}

    int Width() const { return width; }
    void Width(int value) { width = value; }
    // Rows held by the array (0 while it is unallocated or the width is not positive).
    int Height() const { return width > 0 ? static_cast<int>(occupiedPositions.size()) / width : 0; }

    static int GetIndex(int x, int y, int width_) { return x + y * width_; }

    // Callers keep 0 <= x < width and 0 <= y < height; debug builds assert it, release builds do
    // not check.
    typename std::vector<T>::reference operator()(int x, int y) {
        assert(InRange(x, y));
        return occupiedPositions[static_cast<size_t>(GetIndex(x, y, width))];
    }
    typename std::vector<T>::const_reference operator()(int x, int y) const {
        assert(InRange(x, y));
        return occupiedPositions[static_cast<size_t>(GetIndex(x, y, width))];
    }
    bool InRange(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < Height(); }
};

namespace Quadrille {

using ::GridElements;

// The board rectangle's arithmetic, apart from the component so that it can be used and checked
// without a scene: `position` is the board object's world position (only x and y matter, and z for
// cell centres); rotation and scale never enter.
struct GridGeometry {
    engine::Vector2Int gridSize{9, 9};
    float cellsSize = 0.45f;
    engine::Vector3 position{};

    // (size, origin): origin is the bottom-left corner.
    std::pair<engine::Vector2, engine::Vector2> GetGridDimensions() const;
    engine::Vector3 GetCellPosition(int x, int y) const;
    // Borders included; outside gives x = y = -1 and false.
    bool GetCellPositionNonRounded(engine::Vector2 point, float& x, float& y) const;
    // A point on the right or top border counts as the last column or row, so a true result never
    // carries a coordinate equal to gridSize.
    bool GetCellAtPosition(engine::Vector2 point, int& x, int& y) const;
    bool IsInsideTheGrid(int x, int y) const {
        return x >= 0 && x < gridSize.x && y >= 0 && y < gridSize.y;
    }
};

int PositionToIndex(int x, int y, engine::Vector2Int gridSize);
engine::Vector2Int IndexToPosition(int index, engine::Vector2Int gridSize);

template <class T>
class Grid : public engine::Component {
public:
    engine::Vector2Int gridSize{9, 9};
    float cellsSize = 0.45f;
    // Editor aid only.
    bool debugLines = true;
    // Empty until CreateCells.
    GridElements<T> elements;

    typename std::vector<T>::reference operator()(int x, int y) { return elements(x, y); }
    typename std::vector<T>::const_reference operator()(int x, int y) const { return elements(x, y); }

    void CreateCells() { elements = GridElements<T>(gridSize); }

    // Columns outer, rows inner; the point is the cell centre in the board plane.
    template <class Callback>
    void LoopThroughGrid(Callback&& callback) const {
        if (gridSize.x <= 0 || gridSize.y <= 0) return;
        const engine::Vector2 origin = Geometry().GetGridDimensions().second;
        const float half = cellsSize / 2;
        for (int x = 0; x < gridSize.x; ++x)
            for (int y = 0; y < gridSize.y; ++y)
                callback(x, y, engine::Vector2(origin.x + cellsSize * x + half, origin.y + cellsSize * y + half));
    }

    bool GetCellPositionNonRounded(engine::Vector2 point, float& x, float& y) const {
        return Geometry().GetCellPositionNonRounded(point, x, y);
    }
    bool GetCellAtPosition(engine::Vector2 point, int& x, int& y) const {
        return Geometry().GetCellAtPosition(point, x, y);
    }
    engine::Vector3 GetCellPosition(int x, int y) const { return Geometry().GetCellPosition(x, y); }
    bool IsInsideTheGrid(int x, int y) const { return Geometry().IsInsideTheGrid(x, y); }
    int PositionToIndex(int x, int y) const { return Quadrille::PositionToIndex(x, y, gridSize); }
    static int PositionToIndex(int x, int y, engine::Vector2Int size) { return Quadrille::PositionToIndex(x, y, size); }
    engine::Vector2Int IndexToPosition(int index) const { return Quadrille::IndexToPosition(index, gridSize); }
    static engine::Vector2Int IndexToPosition(int index, engine::Vector2Int size) {
        return Quadrille::IndexToPosition(index, size);
    }
    std::pair<engine::Vector2, engine::Vector2> GetGridDimensions() const { return Geometry().GetGridDimensions(); }

    GridGeometry Geometry() const {
        const engine::Transform* t = transform();
        return GridGeometry{gridSize, cellsSize, t ? t->position() : engine::Vector3{}};
    }
};

} // namespace Quadrille
