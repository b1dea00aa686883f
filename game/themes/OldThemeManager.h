#pragma once
// The source the older listener components follow. The game ships a single legacy look, so the
// active legacy theme is fixed.
#include <cstdint>

#include "engine/events/Event.h"

namespace Grainfall::Themes {

enum class OldTheme : std::int32_t {
    Default = 0,
    Dark = 1,
    LightBlue = 2,
    LightRed = 3,
    DarkLemon = 4,
    DarkBlue = 5,
    DarkOrange = 6,
};

class OldThemeManager {
public:
    OldThemeManager() = delete;

    static engine::Event<OldTheme> onChangeTheme;
    // Dark, whatever the night-mode setting holds.
    static OldTheme ActiveTheme() { return OldTheme::Dark; }
};

} // namespace Grainfall::Themes
