/*
 * Gives the legacy theme's change event its one definition.
 */
#include "game/themes/OldThemeManager.h"

namespace Grainfall::Themes {

engine::Event<OldTheme> OldThemeManager::onChangeTheme;

} // namespace Grainfall::Themes
