// A theme preset file (the first byte picks the theme it should describe): refused with a reason
// or read into a palette whose fractions lie in [0, 1].
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "game/themes/ThemeContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QuietLog quiet;
    using namespace Grainfall::Themes;
    const Theme expected = static_cast<Theme>(data[0] % ThemeCount);
    ThemePalette palette;
    std::string error;
    if (!ThemeContentLoader::ParseFile(AsText(data + 1, size - 1), "theme.json", expected, palette, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(palette.blockSmoothness >= 0 && palette.blockSmoothness <= 1);
    FUZZ_CHECK(palette.blockMetallic >= 0 && palette.blockMetallic <= 1);
    return 0;
}
