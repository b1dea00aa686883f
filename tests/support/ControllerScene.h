#pragma once
// The controller with its board and a three-slot tray, wired as the game scene wires them and made
// in one construction scope, so they wake together (open an outer scope to set more before they do).
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/GridCells.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/board/Pieces.h"
#include "game/core/GameManager.h"

struct ControllerScene {
    GridCells* grid = nullptr;
    PiecePreviewContainer* tray = nullptr;
    GameManager* controller = nullptr;
};

inline ControllerScene BuildControllerScene(std::vector<Pieces> sets) {
    engine::ConstructionScope scope;
    ControllerScene s;
    s.grid = engine::GameObject::Create("Board")->AddComponent<GridCells>();
    s.tray = engine::GameObject::Create("Tray")->AddComponent<PiecePreviewContainer>();
    s.tray->CreateSlots(3);
    s.controller = engine::GameObject::Create("Game Manager")->AddComponent<GameManager>();
    s.controller->grid = s.grid;
    s.controller->previewContainer = s.tray;
    s.controller->pieceTemplate = BoardPrefabs::PieceTemplate();
    s.controller->pieceSchemes = std::move(sets);
    return s;
}

// Picks `piece` from the tray and lets go of it with its origin over slot (x, y), as the end of a
// drag does; true when it was placed there.
inline bool DropPiece(GameManager& controller, Piece* piece, int x, int y) {
    controller.TryPickPieceFromContainer(piece);
    if (!controller.selectedPiece) return false;
    engine::Vector3 at = controller.grid->GetCellPosition(x, y);
    at.z = 0;
    if (!controller.TryPlacePiece(at)) {
        controller.HandleFailToPlacePiece();
        return false;
    }
    controller.HandlePlacePiece();
    return true;
}

// A block in board slot (x, y) of `grid`, as a placement leaves one.
inline Cell* PutBlock(GridCells& grid, int x, int y) {
    Cell* cell = BoardPrefabs::BlockTemplate().Instantiate(grid.GetCellPosition(x, y), engine::Quaternion::identity());
    cell->transform()->SetParent(grid.transform());
    cell->gridPosition = engine::Vector2Int(x, y);
    grid.elements(x, y) = cell;
    return cell;
}

// A new piece of `shape` in tray slot `slot`, locked when asked.
inline Piece* DealPiece(GameManager& controller, const PieceScheme& shape, int slot, bool locked = false) {
    Piece* piece = controller.CreatePiece(shape);
    controller.previewContainer->OverridePiece(piece, slot);
    piece->SetLocked(locked);
    return piece;
}

// The first tray slot holding a piece that is not locked; -1 when there is none.
inline int FirstUnlockedSlotOf(const PiecePreviewContainer& tray) {
    for (size_t i = 0; i < tray.pieces.size(); ++i)
        if (tray.pieces[i] && !tray.pieces[i]->locked) return static_cast<int>(i);
    return -1;
}
