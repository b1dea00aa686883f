/*
 * Builds affine and projection matrices, multiplies and inverts them, and prints them. Translate,
 * Rotate and Scale feed neutral values into TRS, while Perspective and Ortho write their entries
 * straight into a zero-filled matrix. The determinant and both inverse functions share one
 * cofactor routine that works in double and narrows to float at the end. Bad projection arguments
 * are logged and give identity, whereas a singular matrix is reported by a false return or a zero
 * matrix, without logging.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "engine/log/Log.h"

namespace engine {

Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
    // Each column is the image of one scaled axis, so scaling before rotating comes from the order
    // of these products. A zero scale component gives a zero column and therefore a singular
    // matrix.
    const Vector3 c0 = rotation * Vector3(scale.x, 0, 0);
    const Vector3 c1 = rotation * Vector3(0, scale.y, 0);
    const Vector3 c2 = rotation * Vector3(0, 0, scale.z);
    Matrix4x4 r;
    r.m[0] = c0.x;
    r.m[1] = c0.y;
    r.m[2] = c0.z;
    r.m[4] = c1.x;
    r.m[5] = c1.y;
    r.m[6] = c1.z;
    r.m[8] = c2.x;
    r.m[9] = c2.y;
    r.m[10] = c2.z;
    r.m[12] = position.x;
    r.m[13] = position.y;
    r.m[14] = position.z;
    // Entries 3, 7 and 11 keep their zero default, so with this 1 the bottom row is (0, 0, 0, 1)
    // and w stays 1 for points.
    r.m[15] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& offset) {
    return TRS(offset, Quaternion::identity(), Vector3::one());
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rotation) {
    return TRS(Vector3::zero(), rotation, Vector3::one());
}

Matrix4x4 Matrix4x4::Scale(const Vector3& scale) {
    return TRS(Vector3::zero(), Quaternion::identity(), scale);
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    // Writing the range test as a negated "inside" check also rejects a NaN angle, since
    // comparisons with NaN are false.
    if (!(fovYDeg > 0.0f && fovYDeg < 180.0f) || aspect == 0.0f || zNear == zFar) {
        std::ostringstream msg;
        msg << "Matrix4x4::Perspective: invalid arguments (fov " << fovYDeg << ", aspect " << aspect
            << ", near " << zNear << ", far " << zFar << ")";
        Log::Error(msg.str());
        return identity();
    }
    const float f = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // With near 1 and far 3 these two entries are -2 and -3. A point at z = -1 gives 2 - 3 = -1
    // over w = 1, so -1; at z = -3 it gives 6 - 3 = 3 over w = 3, so +1.
    r(2, 2) = (zFar + zNear) / (zNear - zFar);
    r(2, 3) = 2.0f * zFar * zNear / (zNear - zFar);
    // Copies -z into w, which makes the later divide shrink distant points. Entry (3, 3) must stay
    // 0 for that.
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    if (left == right || bottom == top || zNear == zFar) {
        std::ostringstream msg;
        msg << "Matrix4x4::Ortho: empty view volume (" << left << ", " << right << ", " << bottom << ", "
            << top << ", " << zNear << ", " << zFar << ")";
        Log::Error(msg.str());
        return identity();
    }
    Matrix4x4 r;
    // Scale and offset work as a pair on each axis: left 0 and right 10 give 0.2 and -1, so x = 0
    // lands on -1 and x = 10 on +1.
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    r(3, 3) = 1.0f;
    return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Column c of the result is a applied to column c of b. Writing into a local keeps
            // both operands intact, so assigning the product back to one of them works.
            r.m[c * 4 + row] = a.m[row] * b.m[c * 4] + a.m[4 + row] * b.m[c * 4 + 1] +
                               a.m[8 + row] * b.m[c * 4 + 2] + a.m[12 + row] * b.m[c * 4 + 3];
        }
    }
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector3 v = MultiplyPoint3x4(p);
    // The bottom row times (p, 1). It is 1 for a TRS matrix, which makes the divide a no-op there;
    // after Perspective it is -p.z.
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w == 0.0f) return v; // point at infinity: nothing sensible to divide by
    return v / w;
}

namespace {
// Cofactor expansion via 2x2 sub-determinants of the top and bottom row pairs, in double.
bool Invert(const float* s, double* inv, double& det) {
    // Indices here run along memory, so a "row" of s is a matrix column. The inverse of a
    // transpose is the transpose of the inverse, so the output has the same layout as the input.
    const double a0 = double(s[0]) * s[5] - double(s[1]) * s[4];
    const double a1 = double(s[0]) * s[6] - double(s[2]) * s[4];
    const double a2 = double(s[0]) * s[7] - double(s[3]) * s[4];
    const double a3 = double(s[1]) * s[6] - double(s[2]) * s[5];
    const double a4 = double(s[1]) * s[7] - double(s[3]) * s[5];
    const double a5 = double(s[2]) * s[7] - double(s[3]) * s[6];
    const double b0 = double(s[8]) * s[13] - double(s[9]) * s[12];
    const double b1 = double(s[8]) * s[14] - double(s[10]) * s[12];
    const double b2 = double(s[8]) * s[15] - double(s[11]) * s[12];
    const double b3 = double(s[9]) * s[14] - double(s[10]) * s[13];
    const double b4 = double(s[9]) * s[15] - double(s[11]) * s[13];
    const double b5 = double(s[10]) * s[15] - double(s[11]) * s[14];
    det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    // A null inv asks for the determinant alone, so this exit comes before the singularity test
    // and returns true even when det is 0.
    if (inv == nullptr) return true;
    // Only an exact zero or a non-finite determinant is refused; a nearly singular matrix still
    // passes and yields very large entries.
    if (det == 0.0 || !std::isfinite(det)) return false;

    inv[0] = s[5] * b5 - s[6] * b4 + s[7] * b3;
    inv[4] = -s[4] * b5 + s[6] * b2 - s[7] * b1;
    inv[8] = s[4] * b4 - s[5] * b2 + s[7] * b0;
    inv[12] = -s[4] * b3 + s[5] * b1 - s[6] * b0;
    inv[1] = -s[1] * b5 + s[2] * b4 - s[3] * b3;
    inv[5] = s[0] * b5 - s[2] * b2 + s[3] * b1;
    inv[9] = -s[0] * b4 + s[1] * b2 - s[3] * b0;
    inv[13] = s[0] * b3 - s[1] * b1 + s[2] * b0;
    inv[2] = s[13] * a5 - s[14] * a4 + s[15] * a3;
    inv[6] = -s[12] * a5 + s[14] * a2 - s[15] * a1;
    inv[10] = s[12] * a4 - s[13] * a2 + s[15] * a0;
    inv[14] = -s[12] * a3 + s[13] * a1 - s[14] * a0;
    inv[3] = -s[9] * a5 + s[10] * a4 - s[11] * a3;
    inv[7] = s[8] * a5 - s[10] * a2 + s[11] * a1;
    inv[11] = -s[8] * a4 + s[9] * a2 - s[11] * a0;
    inv[15] = s[8] * a3 - s[9] * a1 + s[10] * a0;
    for (int i = 0; i < 16; ++i)
        inv[i] /= det;
    return true;
}
} // namespace

float Matrix4x4::determinant() const {
    double det = 0.0;
    Invert(m, nullptr, det);
    return static_cast<float>(det);
}

bool Matrix4x4::TryInverse(const Matrix4x4& source, Matrix4x4& result) {
    // The inverse is built in a temporary, so result may be the same object as source, and it is
    // left untouched on failure.
    double inv[16];
    double det = 0.0;
    if (!Invert(source.m, inv, det)) return false;
    for (int i = 0; i < 16; ++i)
        result.m[i] = static_cast<float>(inv[i]);
    return true;
}

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    if (!TryInverse(*this, r)) return zero();
    return r;
}

std::ostream& operator<<(std::ostream& os, const Matrix4x4& mat) {
    // Walks row by row although storage is by column, so the text reads like written maths. No
    // newline follows the closing bracket.
    for (int row = 0; row < 4; ++row) {
        os << (row == 0 ? "[" : " ");
        for (int c = 0; c < 4; ++c)
            os << mat(row, c) << (c < 3 ? ", " : "");
        os << (row == 3 ? "]" : "\n");
    }
    return os;
}

} // namespace engine
