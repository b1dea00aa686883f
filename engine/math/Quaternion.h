#pragma once
// Unit quaternion rotation. Euler angles are degrees, applied Z first, then X, then Y, so
// Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
// Products compose like matrices: (a * b) * v == a * (b * v).
#include <iosfwd>

#include "engine/math/Vector3.h"

namespace engine {

struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    static Quaternion Euler(const Vector3& degrees);
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    // Degrees, each in [0, 360); of the two equivalent triples the one with x in [-90, 90] is
    // chosen before wrapping. At x = +-90 (gimbal lock) z is reported as 0.
    Vector3 eulerAngles() const;

    // Unit-length copy; identity when the quaternion is (near) zero.
    Quaternion normalized() const;
    void Normalize() { *this = normalized(); }

    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
        const Vector3 u{q.x, q.y, q.z};
        const Vector3 t = 2.0f * Vector3::Cross(u, v);
        return v + q.w * t + Vector3::Cross(u, t);
    }
    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    friend constexpr bool operator!=(const Quaternion& a, const Quaternion& b) { return !(a == b); }

    // Conjugate divided by the squared norm, so it is right for non-unit input too.
    static Quaternion Inverse(const Quaternion& q);
    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Smallest rotation in degrees taking a to b, [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Rotation of angleDeg about axis (normalized here); identity for a zero axis.
    static Quaternion AngleAxis(float angleDeg, const Vector3& axis);
    // Shortest rotation turning from's direction onto to's; identity if either is zero.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    // Rotation whose forward (+Z) is along forward and whose up is as close to up as possible.
    // Identity for a zero forward; when up is parallel to forward the roll is arbitrary.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
    // Along the shorter arc; t clamped to [0, 1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Component lerp along the shorter arc, then normalized; t clamped to [0, 1].
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Turns from toward to by at most maxDegreesDelta; lands exactly on to when close enough.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    // Same rotation within angleDeg degrees (q and -q count as equal).
    static bool Approximately(const Quaternion& a, const Quaternion& b, float angleDeg = 1e-3f);
};

std::ostream& operator<<(std::ostream& os, const Quaternion& q);

} // namespace engine
