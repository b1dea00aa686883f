#include "game/audio/SoundNames.h"

#include "game/core/GameStats.h"
#include "game/themes/ThemeManager.h"

namespace Constant::Sounds {

using Grainfall::Themes::Theme;

const char* MaterialWord(Theme theme) {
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

// The theme manager publishes the active theme once it exists; until then the progress record
// holds the same value.
// The scene's theme manager knows the theme; without one the record does.
Theme CurrentTheme() {
    return Grainfall::Themes::ThemeManager::Instance() ? Grainfall::Themes::ThemeManager::CurrentTheme()
                                                       : GameStats::Instance().activeTheme;
}

const char* CurrentMaterialWord() { return MaterialWord(CurrentTheme()); }

std::string PlacePiece() { return std::string(PLACE_PIECE) + CurrentMaterialWord(); }
std::string LineExplode() { return std::string(LINE_EXPLODE) + CurrentMaterialWord(); }
std::string SquareExplode() { return std::string(SQUARE_EXPLODE) + CurrentMaterialWord(); }

} // namespace Constant::Sounds
