#include "game/board/BoardRules.h"

#include <algorithm>
#include <cstddef>

namespace BoardRules {

Occupancy::Extent::Extent(const PieceScheme& scheme) {
    if (scheme.cells.empty()) return;
    minX = maxX = scheme.cells[0].x;
    minY = maxY = scheme.cells[0].y;
    for (const engine::Vector2Int& c : scheme.cells) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
}

Occupancy::Turns::Turns(const PieceScheme& scheme, const Occupancy& board)
    : shape{scheme.GetCopy(), scheme.GetCopy(), scheme.GetCopy(), scheme.GetCopy()},
      extent{Extent(scheme), Extent(scheme), Extent(scheme), Extent(scheme)} {
    for (size_t t = 0; t < 4; ++t) {
        if (t) {
            shape[t].Rotate(static_cast<int>(t));
            extent[t] = Extent(shape[t]);
        }
        if (!board.hasBits) continue;
        const Extent& e = extent[t];
        // A shape wider or taller than the board never fits; its bits are never read.
        if (e.maxX - e.minX >= board.width || e.maxY - e.minY >= board.height) continue;
        for (const engine::Vector2Int& c : shape[t].cells)
            bits[t] |= static_cast<unsigned __int128>(1) << ((c.x - e.minX) + (c.y - e.minY) * board.width);
    }
}

int Occupancy::FirstFitInScan(const Turns& turns) const {
    // Turned in place, the copy tries 0, 1, 3 and 2 quarter turns from the turn it reached a slot
    // with, and a slot that takes none leaves it half a turn on: slot k starts at 2k turns.
    static constexpr int kTryOrder[] = {0, 1, 3, 2};
    for (int x = 0, k = 0; x < width; ++x)
        for (int y = 0; y < height; ++y, ++k)
            for (int step : kTryOrder) {
                const int turn = (2 * k + step) & 3;
                if (Fits(x, y, turns, turn)) return turn;
            }
    return -1;
}

Occupancy SnapshotOccupancy(const BoardElements& board) {
    Occupancy o;
    o.width = board.Width();
    o.height = board.Height();
    o.filled.resize(board.occupiedPositions.size());
    for (size_t i = 0; i < o.filled.size(); ++i) o.filled[i] = IsOccupied(board.occupiedPositions[i]);
    o.hasBits = o.filled.size() <= 128 && o.filled.size() == static_cast<size_t>(o.width * o.height);
    if (o.hasBits)
        for (size_t i = 0; i < o.filled.size(); ++i)
            if (o.filled[i]) o.filledBits |= static_cast<unsigned __int128>(1) << i;
    return o;
}

namespace {

// A scratch array that stays on the stack for boards up to 9 by 9.
template <class T, size_t Inline>
class Scratch {
public:
    Scratch(size_t n, T fill) : size_(n) {
        if (n <= Inline) {
            data_ = inline_.data();
        } else {
            heap_.resize(n);
            data_ = heap_.data();
        }
        std::fill_n(data_, n, fill);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    size_t size() const { return size_; }
    T* data() { return data_; }

private:
    std::array<T, Inline> inline_{};
    std::vector<T> heap_;
    T* data_ = nullptr;
    size_t size_ = 0;
};

// The live cells of a square board, each slot resolved once: null where the slot is empty. A board
// that is not square (or not allocated) reads as width 0 and has no lines.
struct LiveBoard {
    int w = 0;
    Scratch<Cell*, 81> at;

    explicit LiveBoard(const BoardElements& elements) : at(SquareSlots(elements), nullptr) {
        if (at.size() == 0) return;
        w = elements.Width();
        for (size_t i = 0; i < at.size(); ++i) {
            Cell* cell = elements.occupiedPositions[i].Get();
            at[i] = cell && !cell->IsDestroyed() ? cell : nullptr;
        }
    }
    static size_t SquareSlots(const BoardElements& elements) {
        const int width = elements.Width();
        if (width <= 0 || static_cast<int>(elements.occupiedPositions.size()) < width * width) return 0;
        return static_cast<size_t>(width * width);
    }
};

// Reports every full line among `lines` lines of `length` slots; slotsOf(line, out) writes the
// line's slot indices in scan order, and a line's scan stops at its first empty slot. The slots of
// reported lines are marked in `seen`, when given. `out` is overwritten; the line arrays it already
// holds are reused, so a caller that keeps its arrays between calls allocates nothing.
template <class SlotsOf>
void CollectFullLines(const LiveBoard& board, int lines, int length, SlotsOf slotsOf, CellLines& out,
                      std::uint8_t* seen) {
    Scratch<int, 16> index(static_cast<size_t>(length), 0);
    size_t used = 0;
    for (int l = 0; l < lines; ++l) {
        slotsOf(l, index.data());
        bool full = true;
        for (int k = 0; k < length && full; ++k) full = board.at[static_cast<size_t>(index[static_cast<size_t>(k)])] != nullptr;
        if (!full) continue;
        CellList& line = used < out.size() ? out[used] : out.emplace_back();
        ++used;
        line.clear();
        line.reserve(static_cast<size_t>(length));
        for (int k = 0; k < length; ++k) {
            const size_t slot = static_cast<size_t>(index[static_cast<size_t>(k)]);
            line.push_back(board.at[slot]);
            if (seen) seen[slot] = 1;
        }
    }
    out.resize(used);
}

void Rows(const LiveBoard& b, CellLines& out, std::uint8_t* seen) {
    const int w = b.w;
    CollectFullLines(
        b, w, w,
        [w](int y, int* index) {
            for (int x = 0; x < w; ++x) index[x] = x + y * w;
        },
        out, seen);
}

void Columns(const LiveBoard& b, CellLines& out, std::uint8_t* seen) {
    const int w = b.w;
    CollectFullLines(
        b, w, w,
        [w](int x, int* index) {
            for (int y = 0; y < w; ++y) index[y] = x + y * w;
        },
        out, seen);
}

// Block column i outer, block row j inner; inside a block the column a outer, the row c inner.
// Slots beyond the last whole block belong to no square.
void Squares(const LiveBoard& b, CellLines& out, std::uint8_t* seen) {
    const int w = b.w;
    if (w < 3) {
        out.clear();
        return;
    }
    const int blocks = w / 3;
    CollectFullLines(
        b, blocks * blocks, 9,
        [w, blocks](int square, int* index) {
            const int x0 = 3 * (square / blocks), y0 = 3 * (square % blocks);
            for (int a = 0; a < 3; ++a)
                for (int c = 0; c < 3; ++c) *index++ = (x0 + a) + (y0 + c) * w;
        },
        out, seen);
}

} // namespace

CellLines CheckRows(const BoardElements& board) {
    CellLines out;
    Rows(LiveBoard(board), out, nullptr);
    return out;
}

CellLines CheckColumns(const BoardElements& board) {
    CellLines out;
    Columns(LiveBoard(board), out, nullptr);
    return out;
}

CellLines CheckSquares(const BoardElements& board) {
    CellLines out;
    Squares(LiveBoard(board), out, nullptr);
    return out;
}

void GetMatches(const BoardElements& elements, CellList& matchedCells, CellLines& rows, CellLines& columns,
                CellLines& squares) {
    const LiveBoard board(elements);
    if (board.w == 0) {
        rows.clear();
        columns.clear();
        squares.clear();
        return;
    }
    Scratch<std::uint8_t, 81> seen(board.at.size(), 0);
    Rows(board, rows, seen.data());
    Columns(board, columns, seen.data());
    Squares(board, squares, seen.data());
    if (rows.empty() && columns.empty() && squares.empty()) return;

    // Slot order; only the entries the caller passed in need a search for duplicates.
    const size_t given = matchedCells.size();
    for (size_t i = 0; i < board.at.size(); ++i) {
        if (!seen[i]) continue;
        Cell* cell = board.at[i];
        const auto givenEnd = matchedCells.begin() + static_cast<std::ptrdiff_t>(given);
        if (given == 0 || std::find(matchedCells.begin(), givenEnd, cell) == givenEnd) matchedCells.push_back(cell);
    }
}

void LayBlocksOnCopy(const BoardElements& board, const std::vector<engine::Ref<Cell>>& blocks, int x, int y,
                     BoardElements& out) {
    out.width = board.width;
    out.occupiedPositions.assign(board.occupiedPositions.begin(), board.occupiedPositions.end());
    const int width = out.Width();
    const int height = out.Height();
    for (const engine::Ref<Cell>& ref : blocks) {
        Cell* cell = ref.Get();
        if (!cell) continue;
        const int tx = cell->gridPosition.x + x, ty = cell->gridPosition.y + y;
        if (tx < 0 || tx >= width || ty < 0 || ty >= height) continue;
        out(tx, ty) = cell;
    }
}

} // namespace BoardRules
