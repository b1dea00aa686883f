/*
 * Holds a colour as four floats, with constants, blending, component-wise arithmetic and hex text.
 * The arithmetic treats alpha like the other channels and clamps nothing, so results can leave the
 * nominal range; ToHex clamps when it writes bytes. The constants and arithmetic are constexpr, so
 * colours can be built at compile time.
 */
#pragma once
// Linear RGBA colour, components nominally in [0, 1].
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/Mathf.h"

namespace engine {

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    constexpr Color() = default;
    // Not explicit, so the functions below can return plain brace lists; without a_ the colour is
    // opaque.
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    // Black with alpha 0, so halfway from here to white is (0.5, 0.5, 0.5, 0.5), not a
    // half-transparent white.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        return LerpUnclamped(x, y, Mathf::Clamp01(t));
    }
    // A t outside [0, 1] extrapolates: from 0 to 1 with t = 1.5 gives 1.5.
    static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }

    friend constexpr Color operator+(const Color& x, const Color& y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend constexpr Color operator-(const Color& x, const Color& y) {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    // Alpha is scaled too: white() * 0.5f is also half transparent; WithAlpha can restore it.
    friend constexpr Color operator*(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    friend constexpr Color operator*(float s, const Color& c) { return c * s; }
    // Component-wise (tinting).
    friend constexpr Color operator*(const Color& x, const Color& y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    friend constexpr Color operator/(const Color& c, float s) { return {c.r / s, c.g / s, c.b / s, c.a / s}; }
    // Exact comparison: values that differ only by rounding are unequal, and a NaN component makes
    // a colour unequal to itself.
    friend constexpr bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const Color& x, const Color& y) { return !(x == y); }

    // Same colour with a different alpha.
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    // Accepts "#RRGGBB" (alpha 1) or "#RRGGBBAA", hex digits of either case; nullopt otherwise.
    static std::optional<Color> FromHex(std::string_view hex);
    // "#RRGGBBAA" (or "#RRGGBB" without alpha), upper case, components clamped to [0, 1].
    std::string ToHex(bool includeAlpha = true) const;
};

// The streams are only forward-declared here, so code that prints a colour must include ostream
// itself.
std::ostream& operator<<(std::ostream& os, const Color& c);

} // namespace engine
