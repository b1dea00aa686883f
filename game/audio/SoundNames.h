#pragma once
// Three sounds follow the theme: their names end with the material the theme's blocks are made
// of, worked out at the moment of playing.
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
// The active theme, as far as sounds are concerned.
Grainfall::Themes::Theme CurrentTheme();
const char* CurrentMaterialWord();

std::string PlacePiece();
std::string LineExplode();
std::string SquareExplode();

} // namespace Constant::Sounds
