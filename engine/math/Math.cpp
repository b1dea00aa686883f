/*
 * Implements interpolation of vectors and rotations, conversions between rotation forms, and the
 * building, applying and inverting of matrices. Angles go in and out in degrees and are turned
 * into radians inside. Matrices are indexed (row, column) and act on column vectors, with the
 * translation in column 3. The rotation functions build on each other: Euler goes through
 * AngleAxis, RotateTowards through Angle and Slerp, and Slerp through Lerp when its inputs are
 * close.
 */
#include <cmath>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

// Turns the direction at an even rate along the arc and blends the length linearly: lengths 2 and
// 4 at t = 0.5 give 3.
Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::Clamp01(t);
    const float la = a.magnitude(), lb = b.magnitude();
    if (la < 1e-6f || lb < 1e-6f) return LerpUnclamped(a, b, t);
    const Vector3 da = a / la, db = b / lb;
    // Rounding can push the dot product just past 1, where acos gives NaN.
    const float angle = std::acos(Mathf::Clamp(Dot(da, db), -1.0f, 1.0f));
    Vector3 dir;
    if (angle < 1e-6f) {
        dir = da;
    } else if (angle > Mathf::PI - 1e-4f) {
        // Opposite: any axis at right angles does; pick one that is well defined.
        Vector3 axis = Cross(da, Vector3::right());
        // The first cross product vanishes when da lies along the x axis; up() cannot be parallel
        // then.
        if (axis.sqrMagnitude() < 1e-6f) axis = Cross(da, Vector3::up());
        dir = Quaternion::AngleAxis(angle * t * Mathf::Rad2Deg, axis.normalized()) * da;
    } else {
        const float s = std::sin(angle);
        dir = (da * std::sin((1 - t) * angle) + db * std::sin(t * angle)) / s;
    }
    return dir.normalized() * (la + (lb - la) * t);
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
    const Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0) return identity();
    // Quaternions store half the angle: 90 degrees about y gives h = 45 degrees and (0, 0.707, 0,
    // 0.707).
    const float h = degrees * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// The rightmost factor acts first: z, then x, then y. eulerAngles assumes this order, so change
// both together.
Quaternion Quaternion::Euler(const Vector3& d) {
    return AngleAxis(d.y, Vector3::up()) * AngleAxis(d.x, Vector3::right()) * AngleAxis(d.z, Vector3::forward());
}

Quaternion Quaternion::normalized() const {
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::eulerAngles() const {
    const Quaternion q = normalized();
    // Elements of the rotation matrix that the Z-X-Y order reads from.
    const float r02 = 2 * (q.x * q.z + q.w * q.y);
    const float r12 = 2 * (q.y * q.z - q.w * q.x);
    const float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const float r10 = 2 * (q.x * q.y + q.w * q.z);
    const float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    const float r20 = 2 * (q.x * q.z - q.w * q.y);
    const float sx = Mathf::Clamp(-r12, -1.0f, 1.0f);
    float ex = std::asin(sx), ey, ez;
    if (std::fabs(sx) < 0.99999f) {
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        // Near 90 degrees up or down, the y and z turns share an axis and cannot be told apart, so
        // z is set to 0 and y takes the whole turn.
        ey = std::atan2(-r20, r00);
        ez = 0;
    }
    // Brings an angle into [0, 360): -10 becomes 350. A tiny negative angle plus 360 can round to
    // 360 itself, hence the last test.
    auto wrap = [](float rad) {
        float deg = std::fmod(rad * Mathf::Rad2Deg, 360.0f);
        if (deg < 0) deg += 360.0f;
        return deg >= 360.0f ? 0.0f : deg;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign is dropped and the result stays within 0 to 180.
    const float d = std::fmin(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = Mathf::Clamp01(t);
    Quaternion b = bIn;
    float d = Dot(a, b);
    // Flipping b's sign keeps the rotation but takes the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // The sine of so small an angle is a poor divisor; the normalised straight blend is close
    // enough.
    if (d > 0.9995f) return Lerp(a, b, t);
    const float th = std::acos(d), s = std::sin(th);
    const float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = Mathf::Clamp01(t);
    Quaternion b = Dot(a, bIn) < 0 ? Quaternion{-bIn.x, -bIn.y, -bIn.z, -bIn.w} : bIn;
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0) return to;
    // 90 degrees apart with a limit of 30 gives t = 1/3; the cap at 1 prevents overshoot.
    return Slerp(from, to, std::fmin(1.0f, maxDegrees / angle));
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 a = from.normalized(), b = to.normalized();
    const float d = Vector3::Dot(a, b);
    if (d > 1 - 1e-6f) return identity();
    if (d < -1 + 1e-6f) {
        Vector3 axis = Vector3::Cross(a, Vector3::right());
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::up());
        return AngleAxis(180, axis);
    }
    const Vector3 c = Vector3::Cross(a, b);
    // These four values point along the half-angle quaternion: x to y gives (0, 0, 1, 1), which
    // normalises to 90 degrees about z.
    return Quaternion{c.x, c.y, c.z, 1 + d}.normalized();
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(up, f).normalized();
    // An up parallel to forward gives no sideways direction, so take the shortest turn instead.
    if (r.sqrMagnitude() == 0) return FromToRotation(Vector3::forward(), f);
    const Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f.
    const float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    const float tr = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by a component chosen to be large, so s stays well away from zero. For
    // the identity tr = 3, s = 4 and w = 1.
    if (tr > 0) {
        const float s = std::sqrt(tr + 1) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Matrix4x4 Matrix4x4::TRS(const Vector3& p, const Quaternion& qIn, const Vector3& s) {
    const Quaternion q = qIn.normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    // Each scale factor multiplies a whole column, so points are scaled first, then rotated, then
    // moved.
    r(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r(1, 0) = 2 * (xy + wz) * s.x;
    r(2, 0) = 2 * (xz - wy) * s.x;
    r(0, 1) = 2 * (xy - wz) * s.y;
    r(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r(2, 1) = 2 * (yz + wx) * s.y;
    r(0, 2) = 2 * (xz + wy) * s.z;
    r(1, 2) = 2 * (yz - wx) * s.z;
    r(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r(0, 3) = p.x;
    r(1, 3) = p.y;
    r(2, 3) = p.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fovY * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    // Every element is cleared first because those not set below, (3, 3) among them, must be zero.
    for (float& v : r.m) v = 0;
    r(0, 0) = t / aspect;
    r(1, 1) = t;
    // Maps z = -n to -1 and z = -f to 1 once divided by w, which is -z. With n = 1 and f = 3 the
    // two terms are -2 and -3, so z = -3 gives (6 - 3) / 3 = 1.
    r(2, 2) = (f + n) / (n - f);
    r(2, 3) = 2 * f * n / (n - f);
    r(3, 2) = -1;
    return r;
}

// Maps the box onto -1 to 1 on each axis: l = 0 and rt = 800 give scale 0.0025 and offset -1.
// Opposite sides must differ.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
    Matrix4x4 r;
    r(0, 0) = 2 / (rt - l);
    r(1, 1) = 2 / (t - b);
    r(2, 2) = -2 / (f - n);
    r(0, 3) = -(rt + l) / (rt - l);
    r(1, 3) = -(t + b) / (t - b);
    r(2, 3) = -(f + n) / (f - n);
    return r;
}

// The product applies b first, then this matrix.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(row, k) * b(k, c);
            r(row, c) = s;
        }
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector3 a = MultiplyPoint3x4(p);
    const float w = (*this)(3, 0) * p.x + (*this)(3, 1) * p.y + (*this)(3, 2) * p.z + (*this)(3, 3);
    // Perspective divide; with w = 0 there is no finite point, so the undivided one is returned.
    return w == 0 ? a : a / w;
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    return MultiplyVector(p) + Vector3((*this)(0, 3), (*this)(1, 3), (*this)(2, 3));
}

// Leaves out the translation, as directions have no position.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan with partial pivoting; a singular matrix gives the zero matrix.
    double a[4][8];
    // Left half the matrix, right half the identity; the row steps that turn the left into the
    // identity turn the right into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = (*this)(i, j);
            a[i][j + 4] = i == j ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) {
            Matrix4x4 z;
            for (float& v : z.m) v = 0;
            return z;
        }
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Copied first, because the loop overwrites a[r][c] partway through.
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    Matrix4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out(i, j) = static_cast<float>(a[i][j + 4]);
    return out;
}

} // namespace engine
