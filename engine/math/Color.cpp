/*
 * Converts colours to and from hex text and prints them, with one byte, two hex digits, per
 * channel.
 */
#include "engine/math/Color.h"

#include <ostream>

namespace engine {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamping first keeps the result in 0 to 255, so both digit lookups in ToHex stay inside the
// table.
int ToByte(float component) {
    return Mathf::RoundToInt(Mathf::Clamp01(component) * 255.0f);
}
} // namespace

std::optional<Color> Color::FromHex(std::string_view hex) {
    if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
    if (hex[0] != '#') return std::nullopt;
    // Alpha stays 1 when the text has only three pairs.
    float channels[4] = {0, 0, 0, 1};
    const size_t count = (hex.size() - 1) / 2;
    for (size_t i = 0; i < count; ++i) {
        const int hi = HexDigit(hex[1 + i * 2]);
        const int lo = HexDigit(hex[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "80": 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(channels[0], channels[1], channels[2], channels[3]);
}

std::string Color::ToHex(bool includeAlpha) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "#";
    const float channels[4] = {r, g, b, a};
    for (int i = 0; i < (includeAlpha ? 4 : 3); ++i) {
        const int v = ToByte(channels[i]);
        // High digit first: 200 gives 12 and 8, so "C8".
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

} // namespace engine
