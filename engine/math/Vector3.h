/*
 * Holds three floats with per-component arithmetic and the geometry built on Dot and Cross. Angle
 * and SignedAngle get their result from both products, Project from Dot alone, and ProjectOnPlane
 * from what Project leaves over. The clamped Lerp and Slerp limit t and pass it to their unclamped
 * forms. Squared lengths are used for comparisons in MoveTowards, ClampMagnitude and
 * Approximately, and vectors too short to have a direction give zero instead of being divided by
 * their length.
 */
#pragma once
// 3D float vector. Left-handed, Y up: right = +X, up = +Y, forward = +Z.
#include <cmath>
#include <iosfwd>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"

namespace engine {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Implicit both ways, so 2D and 3D code mix freely: z = 0 going up, z dropped going down.
    constexpr Vector3(const Vector2& v) : x(v.x), y(v.y), z(0) {}
    constexpr operator Vector2() const { return {x, y}; }

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }

    // An index outside 0..2 logs an error and returns a per-thread scratch float reset to 0;
    // writing to it leaves the vector unchanged.
    float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        return detail::InvalidComponent("Vector3", i);
    }
    float operator[](int i) const {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        return detail::InvalidComponent("Vector3", i);
    }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero vector when too short to have a meaningful direction.
    Vector3 normalized() const {
        const float m = magnitude();
        return m > 1e-5f ? Vector3(x / m, y / m, z / m) : zero();
    }
    // A vector at or below the length threshold becomes zero, so the result is not certain to have
    // length 1.
    void Normalize() { *this = normalized(); }
    constexpr void Scale(const Vector3& s) {
        x *= s.x;
        y *= s.y;
        z *= s.z;
    }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
    friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return a /= s; }
    friend constexpr bool operator==(const Vector3& a, const Vector3& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    friend constexpr bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr float Dot(const Vector3& a, const Vector3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    // With left-handed axes, Cross(right, up) == forward.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        // Swapping a and b negates the result. Its length is |a| |b| times the sine of the angle
        // between them, which Angle relies on.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    // Turns a's direction toward b's by the fraction t of the angle between them while the length
    // goes linearly from |a| to |b|. t is clamped to [0, 1].
    static Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
    // t outside [0, 1] keeps turning past either end, and the length is extrapolated too. When
    // either input is shorter than 1e-5 there is no angle to turn through, so it falls back to
    // LerpUnclamped. Opposite inputs have no unique plane, so it turns through a perpendicular it
    // picks itself.
    static Vector3 SlerpUnclamped(const Vector3& a, const Vector3& b, float t);
    // Lands exactly on target once within maxDistanceDelta.
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
        const Vector3 delta = target - current;
        const float sqr = delta.sqrMagnitude();
        // The sqr == 0 test keeps the root below from being a zero divisor. With a negative
        // maxDistanceDelta the point backs away from target.
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
            return target;
        return current + delta / std::sqrt(sqr) * maxDistanceDelta;
    }
    // Unsigned angle in degrees, [0, 180]; 0 when either vector is zero.
    static float Angle(const Vector3& from, const Vector3& to) {
        // atan2 of sine and cosine parts stays accurate near 0 and 180 degrees, where acos of a
        // dot product loses precision. The lengths cancel, so the inputs need not be normalized.
        const float cross = Cross(from, to).magnitude();
        const float dot = Dot(from, to);
        if (cross == 0.0f && dot == 0.0f) return 0.0f;
        return std::atan2(cross, dot) * Mathf::Rad2Deg;
    }
    // Angle from 'from' to 'to' signed by the turn direction about axis.
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
        const float angle = Angle(from, to);
        // right() to up() is +90 about forward() and -90 about back(). Only the sign of the dot
        // counts, so axis may have any nonzero length; a dot of 0 leaves the angle positive.
        return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
    }
    static Vector3 Project(const Vector3& v, const Vector3& onNormal) {
        const float sqr = onNormal.sqrMagnitude();
        if (sqr < 1e-15f) return zero();
        return onNormal * (Dot(v, onNormal) / sqr);
    }
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
        // (3, 4, 5) with normal (0, 2, 0) loses (0, 4, 0) and gives (3, 0, 5). A near-zero normal
        // projects to zero, so v comes back unchanged.
        return v - Project(v, planeNormal);
    }
    static Vector3 Reflect(const Vector3& direction, const Vector3& normal) {
        // Flips the part along normal and keeps the part across it. This holds only for a unit
        // normal, since the subtracted term grows with the square of its length.
        return direction - 2.0f * Dot(direction, normal) * normal;
    }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
        const float sqr = v.sqrMagnitude();
        if (sqr <= maxLength * maxLength) return v;
        return v * (maxLength / std::sqrt(sqr));
    }
    // Bounds::Encapsulate builds its new corners from this and Max, so both must work per
    // component and not pick one input whole.
    static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    // True when the points are within eps of each other (distance, not per component).
    static constexpr bool Approximately(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
        // Points 0.9e-5 apart on all three axes have a squared distance of 2.43e-10, above 1e-10,
        // so they fail although each axis alone is within eps.
        return (a - b).sqrMagnitude() <= eps * eps;
    }
};

std::ostream& operator<<(std::ostream& os, const Vector3& v);

} // namespace engine
