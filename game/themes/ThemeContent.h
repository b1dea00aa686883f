#pragma once
// The nine theme presets shipped in content/themes, one file per theme named after it
// ("light-wood.json", ..., "neon.json"):
//   {"theme": "LightWood",
//    "block": {"body": "#E3B98A", "corners": "#C4925E", "smoothness": 0.25, "metallic": 0,
//              "shader": "lit", "grain": "wood"},
//    "board": {"slab": "#8A5A35", "cell": "#B98B5E", "frame": "#6E4526", "style": "plank"},
//    "interface": {"background": "#F3E6D3", "panel": "#E6CFAF", "button": "#B9804A", "text": "#4A2F1B"}}
// Colours are "#RRGGBB" or "#RRGGBBAA"; smoothness and metallic lie in [0, 1]; "shader" ("lit" or
// "unlit") may be left out and is "lit" then; "grain" names the block pattern and "style" the build
// of the board object (see BlockGrain and BoardStyle). Every entry but "shader" is required and no
// other entry is allowed. A fault fails the whole load with an error naming the
// file and the entry: a theme without its look would leave restyled objects half-drawn.
#include <string>
#include <string_view>
#include <vector>

#include "game/core/GameEnums.h"
#include "game/themes/ThemePreset.h"

namespace Grainfall::Themes {

class ThemeContentLoader {
public:
    static std::string FileName(Theme theme);

    // Reads every theme's file from `directory`; `out` gets nine presets in enumeration order. On
    // failure logs the error, leaves out untouched and returns false.
    static bool Load(const std::string& directory, std::vector<ThemePresetPtr>& out, std::string* error = nullptr);
    // One file, which must describe `expected`; the same checks, the same reporting.
    static bool LoadFile(const std::string& path, Theme expected, ThemePalette& out, std::string* error = nullptr);
    // The text of such a file, named `path` in the errors.
    static bool ParseFile(std::string_view text, const std::string& path, Theme expected, ThemePalette& out,
                          std::string* error = nullptr);

    // $GRAINFALL_CONTENT_DIR/themes when that is set; else the first content/themes holding the
    // first theme's file, looking in the working folder, then upward from the executable's folder.
    // Empty when none is found.
    static std::string DefaultDirectory();
};

// The presets the game draws with, read once at start-up. False, with the reason, when the content
// is missing or faulty; the presets of an earlier successful load stay.
bool LoadThemeContent(std::string& error);
bool LoadThemeContent(const std::string& directory, std::string& error);
// Nine presets in enumeration order after a successful load, empty before one.
const std::vector<ThemePresetPtr>& ThemePresets();

} // namespace Grainfall::Themes
