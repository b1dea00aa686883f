/*
 * Converts between world points, (x, y) cells and array indices, with the point calculations
 * starting from the rectangle that GetGridDimensions centres on the board's position.
 */
#include "game/board/Grid.h"

namespace Quadrille {

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// A 9 by 9 board of 0.45 cells at (0, 0) has size 4.05 and origin -2.025 on both axes.
std::pair<Vector2, Vector2> GridGeometry::GetGridDimensions() const {
    const Vector2 size(static_cast<float>(gridSize.x) * cellsSize, static_cast<float>(gridSize.y) * cellsSize);
    const Vector2 origin(position.x - size.x / 2, position.y - size.y / 2);
    return {size, origin};
}

Vector3 GridGeometry::GetCellPosition(int x, int y) const {
    const Vector2 origin = GetGridDimensions().second;
    const float half = cellsSize / 2;
    return Vector3(origin.x + cellsSize * x + half, origin.y + cellsSize * y + half, position.z);
}

bool GridGeometry::GetCellPositionNonRounded(Vector2 point, float& x, float& y) const {
    const auto [size, origin] = GetGridDimensions();
    const float x0 = origin.x, y0 = origin.y;
    const float x1 = origin.x + size.x, y1 = origin.y + size.y;
    // A board of no extent has no inside (and the divisions below would be by zero).
    if (x1 > x0 && y1 > y0 && point.x >= x0 && point.x <= x1 && point.y >= y0 && point.y <= y1) {
        x = static_cast<float>(gridSize.x) * (point.x - x0) / (x1 - x0);
        y = static_cast<float>(gridSize.y) * (point.y - y0) / (y1 - y0);
        return true;
    }
    x = -1;
    y = -1;
    return false;
}

bool GridGeometry::GetCellAtPosition(Vector2 point, int& x, int& y) const {
    float fx = 0, fy = 0;
    if (!GetCellPositionNonRounded(point, fx, fy)) {
        x = -1;
        y = -1;
        return false;
    }
    // The cast truncates, which is a floor here as both values are at least 0. On the right border
    // of 9 columns fx is 9 and is clamped to 8.
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
    if (x >= gridSize.x) x = gridSize.x - 1;
    if (y >= gridSize.y) y = gridSize.y - 1;
    return true;
}

// Does no range check: at width 9, (9, 0) gives 9, the index of (0, 1).
int PositionToIndex(int x, int y, Vector2Int gridSize) {
    return x + y * gridSize.x;
}

Vector2Int IndexToPosition(int index, Vector2Int gridSize) {
    if (gridSize.x == 0) return {index, 0};
    // Index 31 at width 9 gives q = 3 and x = 31 - 27 = 4.
    const int q = index / gridSize.x;
    return {index - gridSize.x * q, q};
}

} // namespace Quadrille
