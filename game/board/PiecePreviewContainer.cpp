/*
 * Keeps two parallel lists, the slot transforms and the pieces seated on them, where an entry's
 * index is the slot number. Adding a piece parents it to the slot object and records it; GetPiece
 * empties the entry and detaches the piece, so a dragged piece belongs to no slot until it is
 * added again. The slot objects must exist before Awake or an add, because the slot count is taken
 * from them.
 */
#include "game/board/PiecePreviewContainer.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

void PiecePreviewContainer::Awake() {
    // Resets every entry to empty, so pieces have to be added after this has run.
    pieces.assign(static_cast<size_t>(maxPieces()), nullptr);
    PlaceSlots();
}

void PiecePreviewContainer::CreateSlots(int count) {
    positionParents.clear();
    for (int i = 0; i < count; ++i) {
        engine::GameObject* slot = engine::GameObject::Create("Slot " + std::to_string(i), transform());
        positionParents.emplace_back(slot->transform());
    }
    // Has to follow the loop above, since maxPieces counts positionParents.
    pieces.assign(static_cast<size_t>(maxPieces()), nullptr);
    PlaceSlots();
}

void PiecePreviewContainer::PlaceSlots() {
    for (int i = 0; i < maxPieces(); ++i)
        if (engine::Transform* slot = positionParents[static_cast<size_t>(i)].Get()) slot->localPosition(GetPositionByIndex(i));
}

engine::Vector3 PiecePreviewContainer::GetPositionByIndex(int i) const {
    // The row is centred on offset.x: three slots 0.5 apart stand at -0.5, 0 and 0.5 from it.
    const int n = maxPieces();
    return engine::Vector3(distanceBetween * static_cast<float>(i) - distanceBetween * static_cast<float>(n - 1) / 2 + offset.x,
                           offset.y, 0);
}

namespace {
bool ValidSlot(const PiecePreviewContainer& tray, int index) {
    // Both lists are checked because they are sized separately, and a slot whose object reference
    // is empty is refused too.
    if (index >= 0 && index < tray.maxPieces() && index < static_cast<int>(tray.pieces.size()) &&
        tray.positionParents[static_cast<size_t>(index)])
        return true;
    engine::Log::Error("Tray slot " + std::to_string(index) + " does not exist", &tray);
    return false;
}
} // namespace

void PiecePreviewContainer::AddPiece(Piece* piece, std::optional<int> index) {
    if (!piece) return;
    // The scale is applied at once and before the seat is worked out, because
    // GetBasePosition(true) multiplies by the piece's current local scale.
    const engine::Vector3 scale(pieceScale, pieceScale, pieceScale);
    if (piece->animation)
        piece->animation->SetScale(scale, true);
    else
        piece->transform()->localScale(scale);

    int slot = -1;
    // A given index is used without asking whether the slot is free, so the caller has to empty it
    // first, as OverridePiece does.
    if (index) {
        slot = *index;
    } else {
        for (int i = 0; i < static_cast<int>(pieces.size()); ++i)
            if (!pieces[static_cast<size_t>(i)]) {
                slot = i;
                break;
            }
        if (slot < 0) {
            engine::Log::Warning("No free tray slot for the piece", piece);
            return;
        }
    }
    if (!ValidSlot(*this, slot)) return;

    // Local values are kept, so the tray's scale does not change how big its pieces look.
    piece->transform()->SetParent(positionParents[static_cast<size_t>(slot)].Get(), false);
    pieces[static_cast<size_t>(slot)] = piece;
    const engine::Vector3 seat = -piece->GetBasePosition(true);
    if (piece->animation)
        piece->animation->SetLocalPosition(seat, true);
    else
        piece->transform()->localPosition(seat);
}

void PiecePreviewContainer::AddLiftedPiece(Piece* piece, int index) {
    if (!piece || !ValidSlot(*this, index)) return;
    // World values are kept, so the piece starts its glide from where it was let go.
    piece->transform()->SetParent(positionParents[static_cast<size_t>(index)].Get(), true);
    pieces[static_cast<size_t>(index)] = piece;
    const engine::Vector3 scale(pieceScale, pieceScale, pieceScale);
    // The scale tween has only begun, so the current local scale is not the final one; the
    // unscaled base is multiplied by the target scale instead. A base at y = -0.5 with a
    // pieceScale of 0.5 gives a seat at y = 0.25.
    const engine::Vector3 seat = -piece->GetBasePosition(false) * pieceScale;
    if (piece->animation) {
        piece->animation->SetScale(scale, false);
        piece->animation->SetLocalPosition(seat, false);
    } else {
        piece->transform()->localScale(scale);
        piece->transform()->localPosition(seat);
    }
}

void PiecePreviewContainer::OverridePiece(Piece* piece, int inPosition) {
    if (!ValidSlot(*this, inPosition)) return;
    engine::Ref<Piece>& entry = pieces[static_cast<size_t>(inPosition)];
    // The old piece goes before the new one is added, so the two must not be the same object. With
    // a null piece the slot simply ends up empty.
    if (entry) engine::Destroy(entry->gameObject());
    entry = nullptr;
    AddPiece(piece, inPosition);
}

// Unlike the pick by point, this takes a locked piece as well.
Piece* PiecePreviewContainer::GetPiece(int index) {
    if (index < 0 || index >= maxPieces() || index >= static_cast<int>(pieces.size())) return nullptr;
    Piece* piece = pieces[static_cast<size_t>(index)].Get();
    if (!piece) return nullptr;
    pieces[static_cast<size_t>(index)] = nullptr;
    piece->transform()->SetParent(nullptr, true);
    return piece;
}

Piece* PiecePreviewContainer::GetPiece(engine::Vector2 position, int& index) {
    index = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece* piece = pieces[i].Get();
        if (!piece || piece->locked) continue;
        const engine::Vector3 at = piece->transform()->position();
        // Measured from the piece's origin in world x and y, not from its blocks. Slot order
        // decides, not nearness: with two pieces in range the lower slot wins.
        if (engine::Vector2::Distance(engine::Vector2(at.x, at.y), position) >= selectionRadius) continue;
        pieces[i] = nullptr;
        piece->transform()->SetParent(nullptr, true);
        index = static_cast<int>(i);
        return piece;
    }
    return nullptr;
}

int PiecePreviewContainer::GetPiecesCount() const {
    int count = 0;
    for (const auto& piece : pieces)
        if (piece) ++count;
    return count;
}

void PiecePreviewContainer::ClearPieces() {
    for (auto& piece : pieces) {
        // Entries are emptied together with their pieces, so the slots count as free right away.
        if (piece) engine::Destroy(piece->gameObject());
        piece = nullptr;
    }
}

void PiecePreviewContainer::UnlockAllPieces() {
    for (const auto& piece : pieces)
        if (piece) piece->locked = false;
}
