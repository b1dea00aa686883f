/*
 * Creates, combines, compares and interpolates rotations, and converts them to and from Euler
 * angles, axes and direction vectors. Angles enter and leave in degrees, and trigonometry works on
 * half angles because a quaternion stores the sine and cosine of half its turn. Near-zero input
 * usually falls back to identity, largely through normalized. RotateTowards measures with Angle
 * and then steps with SlerpUnclamped, which itself hands nearly equal rotations to LerpUnclamped.
 * Since q and -q are the same rotation, comparison and interpolation both take sign into account.
 */
#include "engine/math/Quaternion.h"

#include <cmath>
#include <ostream>

namespace engine {

namespace {
constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;
constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;

float WrapDegrees(double deg) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 on the next line.
    double wrapped = std::fmod(deg, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    const auto f = static_cast<float>(wrapped);
    // A value just below 360 can round up to it in float.
    return f >= 360.0f ? 0.0f : f;
}

// Rotation matrix columns to quaternion (Shepperd's method: divide by the largest term).
Quaternion FromBasis(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    const double m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const double m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const double m02 = c2.x, m12 = c2.y, m22 = c2.z;
    const double trace = m00 + m11 + m22;
    double x, y, z, w;
    // For a rotation matrix the trace is 4w² - 1, so s equals 4w here; in the other branches it is
    // four times the chosen component. A half turn about Y has diagonal (-1, 1, -1) and trace -1,
    // so the third branch runs with s = 4, giving y = 1 and w = 0 without dividing by zero.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (m21 - m12) / s;
        y = (m02 - m20) / s;
        z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        w = (m21 - m12) / s;
        x = 0.25 * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        w = (m02 - m20) / s;
        x = (m01 + m10) / s;
        y = 0.25 * s;
        z = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        w = (m10 - m01) / s;
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25 * s;
    }
    return Quaternion(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                      static_cast<float>(w))
        .normalized();
}
} // namespace

Quaternion Quaternion::Euler(const Vector3& degrees) {
    return Euler(degrees.x, degrees.y, degrees.z);
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // qY * qX * qZ expanded, in double so large angles and round trips stay accurate.
    const double hx = xDeg * kDeg2Rad * 0.5, hy = yDeg * kDeg2Rad * 0.5, hz = zDeg * kDeg2Rad * 0.5;
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    return {static_cast<float>(cy * sx * cz + sy * cx * sz), static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz), static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::eulerAngles() const {
    double qx = x, qy = y, qz = z, qw = w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    // A zero quaternion has no direction to normalize, so it reads as no rotation.
    if (n < 1e-12) return Vector3::zero();
    qx /= n;
    qy /= n;
    qz /= n;
    qw /= n;

    // For R = Ry * Rx * Rz the entry at row 1, column 2 is -sin(x). Done in double, the general
    // branch stays exact for the given quaternion until very close to gimbal lock.
    const double sinX = 2.0 * (qw * qx - qy * qz);
    double ex, ey, ez;
    if (std::fabs(sinX) < 1.0 - 1e-12) {
        // asin limits x to [-90, 90], so cos(x) is positive in this branch. Both arguments of each
        // atan2 below carry that factor, and it cancels out. An x of -30 leaves the function as
        // 330 after wrapping.
        ex = std::asin(sinX);
        ey = std::atan2(2.0 * (qx * qz + qw * qy), 1.0 - 2.0 * (qx * qx + qy * qy));
        ez = std::atan2(2.0 * (qx * qy + qw * qz), 1.0 - 2.0 * (qx * qx + qz * qz));
    } else {
        // Gimbal lock: only y and z together are determined; put it all in y.
        ex = std::copysign(3.14159265358979323846 / 2.0, sinX);
        ey = std::atan2(-2.0 * (qx * qz - qw * qy), 1.0 - 2.0 * (qy * qy + qz * qz));
        ez = 0.0;
    }
    return {WrapDegrees(ex * kRad2Deg), WrapDegrees(ey * kRad2Deg), WrapDegrees(ez * kRad2Deg)};
}

Quaternion Quaternion::normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    // The limit is on length, whereas Inverse compares the squared length with 1e-12, so both
    // switch to identity at the same size.
    if (n < 1e-6f) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n = Dot(q, q);
    if (n < 1e-12f) return identity();
    // Dividing by the squared norm undoes the length as well: (0, 0, 0, 2) has n = 4 and inverts
    // to w = 0.5, and the product is 1.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Half-angle from the relative rotation via atan2: precise even for tiny angles.
    const Quaternion r = Inverse(a.normalized()) * b.normalized();
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // Taking the absolute value of w treats q and -q alike and keeps the result within 0 to 180.
    // For a quarter turn s and w are both about 0.707, so atan2 gives 45 degrees, doubled to 90.
    return 2.0f * std::atan2(s, std::fabs(r.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    const Vector3 n = axis.normalized();
    if (n == Vector3::zero()) return identity();
    const double half = angleDeg * kDeg2Rad * 0.5;
    const auto s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = from.normalized();
    const Vector3 t = to.normalized();
    if (f == Vector3::zero() || t == Vector3::zero()) return identity();
    const float d = Vector3::Dot(f, t);
    // For opposite directions both the cross product and 1 + d vanish, so the general formula
    // below would normalize to identity instead of turning round.
    if (d < -0.999999f) {
        // Opposite: half a turn about any axis perpendicular to from.
        Vector3 axis = Vector3::Cross(Vector3::right(), f);
        // The first cross product vanishes when f lies along the right axis, so a second reference
        // axis is needed. AngleAxis normalizes whichever one is used.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), f);
        return AngleAxis(180.0f, axis);
    }
    // (sin(a) * axis, 1 + cos(a)) is proportional to (sin(a/2) * axis, cos(a/2)).
    const Vector3 c = Vector3::Cross(f, t);
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // Catches an up that is parallel to forward, and also a zero up, before the normalization that
    // needs a usable length.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r.Normalize();
    // f and r are perpendicular unit vectors, so u already has unit length. Together they are the
    // images of the X, Y and Z axes, in the column order FromBasis expects.
    const Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion end = b;
    float d = Dot(a, b);
    // A negative dot product means b's stored sign lies on the longer arc. Flipping it keeps the
    // rotation but shortens the path, so t = 1 may return -b rather than b.
    if (d < 0.0f) {
        d = -d;
        end = {-b.x, -b.y, -b.z, -b.w};
    }
    // sinTheta approaches zero for close rotations and would spoil the divisions below. For unit
    // inputs the switch happens at roughly 3.6 degrees of rotation, where a normalized lerp is
    // almost identical.
    if (d > 0.9995f) return LerpUnclamped(a, end, t);
    const float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
    const float sinTheta = std::sin(theta);
    // With rotations 90 degrees apart theta is 45 degrees, and t = 0.5 gives both weights
    // sin(22.5) / sin(45), about 0.541.
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return Quaternion(wa * a.x + wb * end.x, wa * a.y + wb * end.y, wa * a.z + wb * end.z,
                      wa * a.w + wb * end.w)
        .normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const float wa = 1.0f - t;
    const float wb = t * sign;
    // The straight blend cuts inside the unit sphere, so it must be normalized. The turn rate
    // therefore varies with t, unlike in the spherical version.
    return Quaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w)
        .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Checking for zero first prevents a division by zero below. Returning to itself keeps its
    // exact components and sign.
    if (angle == 0.0f || maxDegreesDelta >= angle) return to;
    // The fraction of the arc equals the fraction of the angle: 30 degrees allowed out of 90 gives
    // t = 1/3. A negative delta gives a negative t and turns away from the target.
    return SlerpUnclamped(from, to, maxDegreesDelta / angle);
}

bool Quaternion::Approximately(const Quaternion& a, const Quaternion& b, float angleDeg) {
    return Angle(a, b) <= angleDeg;
}

std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

} // namespace engine
