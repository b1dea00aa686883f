#pragma once
// The tray: a row of slots below the board, one piece or none per slot, pieces shown smaller and
// stood on their slot by the middle of their bottom edge.
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "game/board/Piece.h"

class PiecePreviewContainer : public engine::Component {
public:
    float distanceBetween = 0.5f;
    float pieceScale = 0.5f;
    float selectionRadius = 1;
    engine::Vector2 offset;
    // One object per slot, in slot order, siblings in that order (a piece's ContainerIndex is
    // its parent's sibling index).
    std::vector<engine::Ref<engine::Transform>> positionParents;
    // One entry per slot; null is an empty slot.
    std::vector<engine::Ref<Piece>> pieces;

    int maxPieces() const { return static_cast<int>(positionParents.size()); }

    // Design-time set-up: makes `count` slot objects under the tray and places them on their anchors.
    void CreateSlots(int count);
    // Puts every slot object on its anchor.
    void PlaceSlots();

    // Without an index the lowest free slot is used.
    void AddPiece(Piece* piece, std::optional<int> index = std::nullopt);
    // A piece coming back from a drag shrinks and glides into its slot.
    void AddLiftedPiece(Piece* piece, int index);
    // The piece already in the slot, if any, is destroyed.
    void OverridePiece(Piece* piece, int inPosition);
    engine::Vector3 GetPositionByIndex(int i) const;
    // Takes the piece out of its slot; null when the slot is empty or out of range.
    Piece* GetPiece(int index);
    // The first unlocked piece closer than selectionRadius to the point, taken out of its slot;
    // null and index -1 when there is none.
    Piece* GetPiece(engine::Vector2 position, int& index);
    int GetPiecesCount() const;
    void ClearPieces();
    // Clears the flags only; the caller refreshes the looks.
    void UnlockAllPieces();

protected:
    void Awake() override;
};
