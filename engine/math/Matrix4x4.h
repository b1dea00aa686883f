#pragma once
// 4x4 float matrix, column-major (m[column * 4 + row]) so it uploads to OpenGL as is.
// Acts on column vectors: (A * B) * p == A * (B * p).
#include <iosfwd>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Matrix4x4 {
    float m[16] = {};

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }

    constexpr float& operator()(int row, int column) { return m[column * 4 + row]; }
    constexpr float operator()(int row, int column) const { return m[column * 4 + row]; }
    constexpr const float* data() const { return m; }

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& offset);
    static Matrix4x4 Rotate(const Quaternion& rotation);
    static Matrix4x4 Scale(const Vector3& scale);

    // Maps a right-handed view space (camera looking down -Z, as after the renderer flips our
    // left-handed Z) to OpenGL clip space: x, y, z in [-1, 1] after the divide, near -> -1,
    // far -> +1. fovY in degrees. Invalid arguments log an error and give identity.
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    // Same conventions as Perspective: the box maps to [-1, 1]^3 with -zNear -> -1 and -zFar -> +1.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend constexpr bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
        for (int i = 0; i < 16; ++i)
            if (a.m[i] != b.m[i]) return false;
        return true;
    }
    friend constexpr bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

    // Full projective transform with the divide by w.
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform only (ignores the bottom row); the fast path for TRS matrices.
    constexpr Vector3 MultiplyPoint3x4(const Vector3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction: upper 3x3 only, no translation.
    constexpr Vector3 MultiplyVector(const Vector3& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    float determinant() const;
    // General 4x4 inverse; the zero matrix when singular (use TryInverse to tell).
    Matrix4x4 inverse() const;
    static bool TryInverse(const Matrix4x4& source, Matrix4x4& result);
    constexpr Matrix4x4 transpose() const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                r.m[row * 4 + c] = m[c * 4 + row];
        return r;
    }
};

std::ostream& operator<<(std::ostream& os, const Matrix4x4& mat);

} // namespace engine
