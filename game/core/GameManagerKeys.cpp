// The dragged piece let go of by a key: dropped on the slot the keys chose, or put back.
#include "game/core/GameManager.h"

void GameManager::DropSelectedPieceAt(engine::Vector2Int slot) {
    if (!selectedPiece || !grid) return;
    engine::Vector3 at = grid->GetCellPosition(slot.x, slot.y);
    at.z = 0;
    if (TryPlacePiece(at))
        HandlePlacePiece();
    else
        HandleFailToPlacePiece();
}

void GameManager::PutBackSelectedPiece() {
    Piece* piece = selectedPiece.Get();
    if (!piece) return;
    EndMatchPreview();
    selectedPiece = nullptr;
    PiecePreviewContainer* tray = previewContainer.Get();
    if (tray && selectedPiecePositionInPreview >= 0 && selectedPiecePositionInPreview < tray->maxPieces())
        tray->AddLiftedPiece(piece, selectedPiecePositionInPreview);
    piece->SetState(PieceState::Default);
}
