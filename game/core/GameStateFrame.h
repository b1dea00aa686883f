#pragma once
// A snapshot of a position: board occupancy, the tray's shapes with their locks, the score and the
// clearing chain.
// The undo history is a list of these, and the newest one travels inside the progress record so an
// interrupted game can be rebuilt at the next launch.
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "game/board/Grid.h"
#include "game/board/PieceScheme.h"

class GameStateFrame {
public:
    // One flag per board slot, true when the slot held a block.
    class GridElementsBool : public GridElements<bool> {
    public:
        GridElementsBool() = default;
        explicit GridElementsBool(int width_) : GridElements<bool>(width_) {}
        explicit GridElementsBool(engine::Vector2Int gridSize) : GridElements<bool>(gridSize) {}
        GridElementsBool(const std::vector<bool>& cells, int width_) : GridElements<bool>(cells, width_) {}
    };

    // The board the game is played on and the tray it deals into; a stored frame of another shape
    // cannot be applied.
    static constexpr int BoardWidth = 9;
    static constexpr int TraySlots = 3;

    GameStateFrame() = default;

    // gridCells is the live board's array. An entry counts as occupied when it names a block that
    // still exists and has not been marked for removal. The two tray arrays are kept as given; when
    // their lengths differ that is logged, and the frame is still built.
    template <class CellRef>
    GameStateFrame(const GridElements<CellRef>& gridCells, std::vector<std::optional<PieceScheme>> previewPieces_,
                   std::vector<bool> previewPiecesLockState_, int score_)
        : previewPieces(std::move(previewPieces_)), previewPiecesLockState(std::move(previewPiecesLockState_)),
          score(score_) {
        occupiedCells.width = gridCells.width;
        occupiedCells.occupiedPositions.reserve(gridCells.occupiedPositions.size());
        for (const CellRef& entry : gridCells.occupiedPositions) occupiedCells.occupiedPositions.push_back(HoldsCell(entry));
        if (previewPieces.size() != previewPiecesLockState.size()) engine::Log::Error("Sizes does not match");
    }

    const GridElementsBool& OccupiedCells() const { return occupiedCells; }
    void OccupiedCells(GridElementsBool value) { occupiedCells = std::move(value); }
    // An empty entry is an empty tray slot.
    const std::vector<std::optional<PieceScheme>>& PreviewPieces() const { return previewPieces; }
    void PreviewPieces(std::vector<std::optional<PieceScheme>> value) { previewPieces = std::move(value); }
    const std::vector<bool>& PreviewPiecesLockState() const { return previewPiecesLockState; }
    void PreviewPiecesLockState(std::vector<bool> value) { previewPiecesLockState = std::move(value); }
    int Score() const { return score; }
    void Score(int value) { score = value; }
    // The clearing chain at the time of the snapshot; empty in frames stored before it was kept.
    const std::optional<int>& Chain() const { return chain; }
    void Chain(std::optional<int> value) { chain = value; }

    // Why a stored frame cannot be rebuilt on a board of `boardWidth` with `traySlots` slots; empty
    // when it can.
    std::string ProblemForBoard(int boardWidth = BoardWidth, int traySlots = TraySlots) const;

    // {"occupiedCells": {"occupiedPositions": [..], "width": n}, "previewPieces": [shape or null, ..],
    //  "previewPiecesLockState": [..], "score": n, "chain": n}
    nlohmann::ordered_json ToJson() const;
    // Missing members keep their defaults. False, with a reason, when a member has the wrong type.
    static bool FromJson(const nlohmann::ordered_json& j, GameStateFrame& out, std::string* error = nullptr);

    friend bool operator==(const GameStateFrame& a, const GameStateFrame& b);

private:
    template <class CellRef>
    static bool HoldsCell(const CellRef& entry) {
        if constexpr (std::is_same_v<CellRef, bool>) {
            return entry;
        } else {
            if (!entry) return false;
            if constexpr (requires { entry->IsDestroyed(); }) return !entry->IsDestroyed();
            return true;
        }
    }

    GridElementsBool occupiedCells;
    std::vector<std::optional<PieceScheme>> previewPieces;
    std::vector<bool> previewPiecesLockState;
    int score = 0;
    std::optional<int> chain;
};
