#pragma once
// Three sounds follow the theme: their names end with the material the theme's blocks are made
// of. The player passes the theme in play at the moment of playing.
#include <array>
#include <string>

#include "game/core/GameEnums.h"

namespace Constant::Sounds {

inline constexpr const char* PLACE_PIECE = "place-piece-";
inline constexpr const char* LINE_EXPLODE = "line-explode-";
inline constexpr const char* SQUARE_EXPLODE = "square-explode-";
inline constexpr std::array<const char*, 3> THEMED_PREFIXES{PLACE_PIECE, LINE_EXPLODE, SQUARE_EXPLODE};
inline constexpr std::array<const char*, 4> MATERIALS{"wood", "metal", "marble", "plastic"};

// "wood" for any value outside the nine themes.
const char* MaterialWord(Grainfall::Themes::Theme theme);

std::string PlacePiece(Grainfall::Themes::Theme theme);
std::string LineExplode(Grainfall::Themes::Theme theme);
std::string SquareExplode(Grainfall::Themes::Theme theme);

} // namespace Constant::Sounds
