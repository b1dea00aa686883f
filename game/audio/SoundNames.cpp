/*
 * Builds the names of the theme-dependent sounds by adding a material word to a fixed prefix:
 * Theme::Neon gives "place-piece-plastic".
 */
#include "game/audio/SoundNames.h"

namespace Constant::Sounds {

using Grainfall::Themes::Theme;

const char* MaterialWord(Theme theme) {
    // With no default case, compilers can warn when a new theme is left unhandled; the final
    // return covers values outside the enumerators.
    switch (theme) {
    case Theme::Gold:
    case Theme::Metal: return "metal";
    case Theme::Marble: return "marble";
    case Theme::Casino:
    case Theme::Retro:
    case Theme::Neon: return "plastic";
    case Theme::LightWood:
    case Theme::DarkWood:
    case Theme::PolishedWood: return "wood";
    }
    return "wood";
}

std::string PlacePiece(Theme theme) { return std::string(PLACE_PIECE) + MaterialWord(theme); }
std::string LineExplode(Theme theme) { return std::string(LINE_EXPLODE) + MaterialWord(theme); }
std::string SquareExplode(Theme theme) { return std::string(SQUARE_EXPLODE) + MaterialWord(theme); }

} // namespace Constant::Sounds
