/*
 * Holds a pair of ints with per-component arithmetic, an implicit conversion to Vector2 and
 * explicit rounding or flooring back from it. Equality, the less-than and the hash all read both
 * coordinates, so equal cells hash alike and containers keep distinct cells apart.
 */
#pragma once
// Integer grid coordinate (board cells). Ordered and hashable so it can key maps and sets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"

namespace engine {

struct Vector2Int {
    int x = 0;
    int y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}
    // float holds every integer exactly only up to 2^24 in magnitude, so larger coordinates may be
    // rounded.
    constexpr operator Vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }

    static constexpr Vector2Int zero() { return {0, 0}; }
    static constexpr Vector2Int one() { return {1, 1}; }
    static constexpr Vector2Int up() { return {0, 1}; }
    static constexpr Vector2Int down() { return {0, -1}; }
    static constexpr Vector2Int left() { return {-1, 0}; }
    static constexpr Vector2Int right() { return {1, 0}; }

    // A bad index logs an error and yields a per-thread scratch int reset to 0, so a stray write
    // reaches neither coordinate.
    int& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        return detail::InvalidIntComponent("Vector2Int", i);
    }
    int operator[](int i) const {
        if (i == 0) return x;
        if (i == 1) return y;
        return detail::InvalidIntComponent("Vector2Int", i);
    }

    constexpr Vector2Int operator-() const { return {-x, -y}; }
    constexpr Vector2Int& operator+=(const Vector2Int& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2Int& operator-=(const Vector2Int& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2Int& operator*=(int s) {
        x *= s;
        y *= s;
        return *this;
    }

    friend constexpr Vector2Int operator+(Vector2Int a, const Vector2Int& b) { return a += b; }
    friend constexpr Vector2Int operator-(Vector2Int a, const Vector2Int& b) { return a -= b; }
    friend constexpr Vector2Int operator*(Vector2Int a, int s) { return a *= s; }
    friend constexpr Vector2Int operator*(int s, Vector2Int a) { return a *= s; }
    friend constexpr bool operator==(const Vector2Int& a, const Vector2Int& b) {
        return a.x == b.x && a.y == b.y;
    }
    friend constexpr bool operator!=(const Vector2Int& a, const Vector2Int& b) { return !(a == b); }
    // Row-major order: by y, then by x.
    friend constexpr bool operator<(const Vector2Int& a, const Vector2Int& b) {
        // y decides first, so (5, 0) sorts before (0, 1); x only breaks ties.
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    }

    static constexpr Vector2Int Scale(const Vector2Int& a, const Vector2Int& b) {
        return {a.x * b.x, a.y * b.y};
    }
    static constexpr Vector2Int Min(const Vector2Int& a, const Vector2Int& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2Int Max(const Vector2Int& a, const Vector2Int& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    static Vector2Int RoundToInt(const Vector2& v) {
        return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y)};
    }
    static Vector2Int FloorToInt(const Vector2& v) {
        return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y)};
    }
};

std::ostream& operator<<(std::ostream& os, const Vector2Int& v);

} // namespace engine

// Going through uint32 keeps a negative y from sign-extending over the half that holds x: (1, -1)
// packs as 0x00000001FFFFFFFF.
template <> struct std::hash<engine::Vector2Int> {
    std::size_t operator()(const engine::Vector2Int& v) const noexcept {
        // Pack both coordinates, then mix so neighbouring cells spread across buckets.
        std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.x)) << 32) |
                          static_cast<std::uint32_t>(v.y);
        // A multiply carries bits upward only, so without this fold the low 32 bits of the product
        // would depend on y alone. The second fold brings mixed high bits back down, which matters
        // where size_t is 32 bits and keeps just the low half.
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    }
};
