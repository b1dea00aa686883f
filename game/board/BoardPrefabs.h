#pragma once
// The templates the board is built from: a block with its three looks, body and collider, and a
// piece with its holder, movement and block template.
#include "engine/core/Template.h"
#include "game/board/Cell.h"
#include "game/board/Piece.h"

namespace BoardPrefabs {

// Physics layer of blocks; the touch router finds tray pieces on it.
inline constexpr int BlockLayer = 8;

engine::Template<Cell> BlockTemplate();
engine::Template<Piece> PieceTemplate();

} // namespace BoardPrefabs
