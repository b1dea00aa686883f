#pragma once
// The rules of the board as plain functions on its slots: which slots hold a block, where a shape
// fits, which rows, columns and 3x3 squares are full, and the board as it would be with a piece's
// blocks laid on it. Nothing here needs a scene; the controller's named methods call these.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "game/board/Cell.h"
#include "game/board/Grid.h"
#include "game/board/PieceScheme.h"

namespace BoardRules {

using BoardElements = GridElements<engine::Ref<Cell>>;
// Cells reported by the line checks; the matched set holds each cell once, in slot order.
using CellList = std::vector<Cell*>;
using CellLines = std::vector<CellList>;

// A slot holds a block when it names a live cell that is not on its way out.
inline bool IsOccupied(const engine::Ref<Cell>& slot);

// Every block of the shape, put at (x, y) plus its offset, lands on an empty slot of the board.
inline bool Fits(const BoardElements& board, int x, int y, const PieceScheme& scheme);

// One flag per slot, x + y * width, for the scans that test many positions against one board.
struct Occupancy {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> filled;
    bool Fits(int x, int y, const PieceScheme& scheme) const;

    // A shape's smallest and largest offsets: a slot keeps it on the board when the slot plus
    // them stays inside, so the scans test only those slots and skip the bounds per cell.
    struct Extent {
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        explicit Extent(const PieceScheme& scheme);
    };
    bool Fits(int x, int y, const PieceScheme& scheme, const Extent& extent) const;
    // A shape in its four quarter turns (0 to 3 clockwise), each with its extent and, on a
    // board of at most 128 slots, its blocks as bits (slot x + y * width from the extent's
    // corner), so one test is a shift and a mask.
    struct Turns {
        Turns(const PieceScheme& scheme, const Occupancy& board);
        std::array<PieceScheme, 4> shape;
        std::array<Extent, 4> extent;
        std::array<unsigned __int128, 4> bits{};
    };
    bool Fits(int x, int y, const Turns& turns, int turn) const;
    // The Relaxing refill's scan: slots by x, then y, each trying four turns in the order a
    // copy turned in place would take; the turn of the first fit, or -1.
    int FirstFitInScan(const Turns& turns) const;
    // The filled slots as bits when the board has at most 128 of them.
    unsigned __int128 filledBits = 0;
    bool hasBits = false;
};
Occupancy SnapshotOccupancy(const BoardElements& board);

// The full lines of a square board in scan order (rows bottom to top, columns left to right,
// squares by block column then block row). A board that is not square has none.
CellLines CheckRows(const BoardElements& board);
CellLines CheckColumns(const BoardElements& board);
CellLines CheckSquares(const BoardElements& board);
// All three scans at once; the cells of every full line are appended to matchedCells once each,
// in slot order, skipping those it already holds. The line arrays are overwritten, reusing the
// storage they hold, so a caller that keeps them between calls allocates nothing.
void GetMatches(const BoardElements& board, CellList& matchedCells, CellLines& rows, CellLines& columns,
                CellLines& squares);

// The scratch board of a preview: `out` becomes a copy of the board's slots with each block laid
// at (x, y) plus its offset (gridPosition); blocks that would fall off the board are left out.
// `out` keeps its storage, so a preview per hovered slot does not allocate.
void LayBlocksOnCopy(const BoardElements& board, const std::vector<engine::Ref<Cell>>& blocks, int x, int y,
                     BoardElements& out);

// The fit and occupancy tests are defined here so that the scans calling them per slot inline them.

inline bool IsOccupied(const engine::Ref<Cell>& slot) {
    const Cell* cell = slot.Get();
    return cell && !cell->IsDestroyed();
}

inline bool Fits(const BoardElements& board, int x, int y, const PieceScheme& scheme) {
    const int width = board.Width();
    const int height = board.Height();
    for (const engine::Vector2Int& offset : scheme.cells) {
        const int tx = x + offset.x, ty = y + offset.y;
        if (tx < 0 || tx >= width || ty < 0 || ty >= height) return false;
        if (IsOccupied(board(tx, ty))) return false;
    }
    return true;
}

inline bool Occupancy::Fits(int x, int y, const PieceScheme& scheme) const {
    for (const engine::Vector2Int& offset : scheme.cells) {
        const int tx = x + offset.x, ty = y + offset.y;
        if (tx < 0 || tx >= width || ty < 0 || ty >= height) return false;
        if (filled[static_cast<size_t>(tx + ty * width)]) return false;
    }
    return true;
}

inline bool Occupancy::Fits(int x, int y, const PieceScheme& scheme, const Extent& e) const {
    if (x + e.minX < 0 || x + e.maxX >= width || y + e.minY < 0 || y + e.maxY >= height) return false;
    const int base = x + y * width;
    for (const engine::Vector2Int& offset : scheme.cells)
        if (filled[static_cast<size_t>(base + offset.x + offset.y * width)]) return false;
    return true;
}

inline bool Occupancy::Fits(int x, int y, const Turns& turns, int turn) const {
    const size_t t = static_cast<size_t>(turn);
    const Extent& e = turns.extent[t];
    if (!hasBits) return Fits(x, y, turns.shape[t], e);
    if (x + e.minX < 0 || x + e.maxX >= width || y + e.minY < 0 || y + e.maxY >= height) return false;
    return (filledBits & (turns.bits[t] << ((x + e.minX) + (y + e.minY) * width))) == 0;
}

} // namespace BoardRules
