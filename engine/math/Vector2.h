/*
 * Holds two floats and the arithmetic on them. The compound operators do the work per component,
 * and the binary ones apply them to a by-value copy of the left operand, so the caller's value
 * stays as it was. MoveTowards, ClampMagnitude and Approximately compare squared lengths, so a
 * root is taken just where a real length is needed. Normalizing or projecting onto something too
 * short gives a zero vector instead of a division by almost nothing.
 */
#pragma once
// 2D float vector (screen positions, UI, board coordinates in world units).
#include <cmath>
#include <iosfwd>

#include "engine/math/Mathf.h"

namespace engine {

struct Vector2 {
    float x = 0;
    float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Conversion from Vector3 (dropping z) lives in Vector3.h as Vector3::operator Vector2.

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 down() { return {0, -1}; }
    static constexpr Vector2 left() { return {-1, 0}; }
    static constexpr Vector2 right() { return {1, 0}; }

    // An index other than 0 or 1 logs an error and returns a per-thread scratch float reset to 0,
    // so a write through it changes no vector.
    float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        return detail::InvalidComponent("Vector2", i);
    }
    float operator[](int i) const {
        if (i == 0) return x;
        if (i == 1) return y;
        return detail::InvalidComponent("Vector2", i);
    }

    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero vector when too short to have a meaningful direction.
    Vector2 normalized() const {
        // (3, 4) has length 5 and gives (0.6, 0.8).
        const float m = magnitude();
        return m > 1e-5f ? Vector2(x / m, y / m) : zero();
    }
    void Normalize() { *this = normalized(); }
    constexpr void Scale(const Vector2& s) {
        x *= s.x;
        y *= s.y;
    }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }

    friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
    friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
    // Exact comparison; after arithmetic, use Approximately, since rounding can make equal points
    // differ.
    friend constexpr bool operator==(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const Vector2& a, const Vector2& b) { return !(a == b); }

    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // t outside [0, 1] runs past the ends: from 2 to 6 with t = 1.5 gives 8.
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    // Lands exactly on target once within maxDistanceDelta.
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
        const Vector2 delta = target - current;
        const float sqr = delta.sqrMagnitude();
        // The zero test keeps the division below from being 0 / 0. A negative step fails the
        // second test and moves away from target. From (0, 0) to (3, 4) with step 2, 25 > 4, so
        // the result is (1.2, 1.6).
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
            return target;
        return current + delta / std::sqrt(sqr) * maxDistanceDelta;
    }
    // Unsigned angle in degrees, [0, 180]; 0 when either vector is zero.
    static float Angle(const Vector2& from, const Vector2& to) {
        // cross and dot both carry the product of the two lengths, which cancels in atan2, so the
        // inputs need not be unit length.
        const float cross = from.x * to.y - from.y * to.x;
        const float dot = Dot(from, to);
        if (cross == 0.0f && dot == 0.0f) return 0.0f;
        return std::atan2(std::fabs(cross), dot) * Mathf::Rad2Deg;
    }
    // Positive when turning counter-clockwise from 'from' to 'to'.
    static float SignedAngle(const Vector2& from, const Vector2& to) {
        const float cross = from.x * to.y - from.y * to.x;
        // Exactly opposite vectors have cross 0 and so give +180, not -180.
        return cross < 0.0f ? -Angle(from, to) : Angle(from, to);
    }
    static Vector2 Project(const Vector2& v, const Vector2& onNormal) {
        const float sqr = onNormal.sqrMagnitude();
        if (sqr < 1e-15f) return zero();
        // Dividing by the squared length means onNormal need not be unit length: (3, 4) on (2, 0)
        // is 6 / 4 = 1.5 times (2, 0), or (3, 0).
        return onNormal * (Dot(v, onNormal) / sqr);
    }
    static Vector2 Reflect(const Vector2& direction, const Vector2& normal) {
        // normal must be unit length. (1, -1) against (0, 1) has dot -1 and becomes (1, 1).
        return direction - 2.0f * Dot(direction, normal) * normal;
    }
    // Rotated 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
        const float sqr = v.sqrMagnitude();
        if (sqr <= maxLength * maxLength) return v;
        return v * (maxLength / std::sqrt(sqr));
    }
    // Per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2).
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    // True when the points are within eps of each other (distance, not per component).
    static constexpr bool Approximately(const Vector2& a, const Vector2& b, float eps = 1e-5f) {
        return (a - b).sqrMagnitude() <= eps * eps;
    }
};

std::ostream& operator<<(std::ostream& os, const Vector2& v);

} // namespace engine
