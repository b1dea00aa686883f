/*
 * Maps points between a node's local plane and the screen with a 2x2 matrix plus a translation;
 * Local builds the map of one transform, the product chains maps, and Invert leads a screen point
 * back to local space.
 */
#pragma once
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"

namespace engine::ui {

// 2D affine map: rotation about any axis is flattened onto the screen plane (orthographic view).
struct Affine2D {
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;

    Vector2 Apply(const Vector2& p) const { return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty}; }
    // The right operand acts first, (a * b).Apply(p) being a.Apply(b.Apply(p)), so a parent's map
    // belongs on the left.
    Affine2D operator*(const Affine2D& o) const {
        Affine2D r;
        r.m00 = m00 * o.m00 + m01 * o.m10;
        r.m01 = m00 * o.m01 + m01 * o.m11;
        r.m10 = m10 * o.m00 + m11 * o.m10;
        r.m11 = m10 * o.m01 + m11 * o.m11;
        r.tx = m00 * o.tx + m01 * o.ty + tx;
        r.ty = m10 * o.tx + m11 * o.ty + ty;
        return r;
    }
    bool Invert(Affine2D& out) const {
        const float det = m00 * m11 - m01 * m10;
        // A node scaled to zero on one axis or turned edge-on has no inverse; out is then left as
        // it was.
        if (std::fabs(det) < 1e-12f) return false;
        const float inv = 1.0f / det;
        out.m00 = m11 * inv;
        out.m01 = -m01 * inv;
        out.m10 = -m10 * inv;
        out.m11 = m00 * inv;
        out.tx = -(out.m00 * tx + out.m01 * ty);
        out.ty = -(out.m10 * tx + out.m11 * ty);
        return true;
    }
    // How many screen pixels one local unit spans (geometric mean of the axes).
    float Scale() const { return std::sqrt(std::fabs(m00 * m11 - m01 * m10)); }

    static Affine2D Local(const Transform& t) {
        const Quaternion q = t.localRotation();
        const Vector3 s = t.localScale();
        // Dropping z does the flattening: turned 60 degrees about y, ax.x is half of s.x.
        const Vector3 ax = q * Vector3(s.x, 0, 0);
        const Vector3 ay = q * Vector3(0, s.y, 0);
        const Vector3 p = t.localPosition();
        Affine2D a;
        a.m00 = ax.x;
        a.m10 = ax.y;
        a.m01 = ay.x;
        a.m11 = ay.y;
        a.tx = p.x;
        a.ty = p.y;
        return a;
    }
};

} // namespace engine::ui
