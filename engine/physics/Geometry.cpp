/*
 * Finds where a ray or a swept sphere first meets an oriented box, and whether two such boxes
 * overlap. Both sweeps work in the box's own frame, where it is axis-aligned, and turn the normal
 * back to world space at the end. The box axes must be unit length and perpendicular, so that
 * distances found in that frame hold in the world too. A sweep that begins inside the box reports
 * no hit, and hit is written only on success.
 */
#include "engine/physics/Geometry.h"

#include <cmath>

namespace engine {

namespace {

// Used as a limit both for a single direction component and, in EntryRoot, for a squared length.
constexpr float kParallel = 1e-12f;

// Slab test in the box's own frame. enterAxis is the axis whose face the ray comes in through.
bool LocalRayAabb(const Vector3& o, const Vector3& d, const Vector3& e, float& tNear, float& tFar, int& enterAxis) {
    tNear = -Mathf::Infinity;
    tFar = Mathf::Infinity;
    enterAxis = -1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this slab never crosses its faces: outside is a miss, inside leaves
        // the range as it was. Skipping it also avoids dividing by zero below.
        if (std::fabs(d[i]) < kParallel) {
            if (std::fabs(o[i]) > e[i]) return false;
            continue;
        }
        const float inv = 1.0f / d[i];
        float t1 = (-e[i] - o[i]) * inv;
        float t2 = (e[i] - o[i]) * inv;
        // Moving in the negative direction, the ray meets the positive face first. With o = 5, d =
        // -1, e = 1 the values 6 and 4 are swapped, so it enters at 4 and leaves at 6.
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tNear) {
            tNear = t1;
            enterAxis = i;
        }
        if (t2 < tFar) tFar = t2;
        if (tNear > tFar) return false;
    }
    // A negative tFar puts the box wholly behind the ray. tNear may still be negative, for a start
    // inside, and callers must check it.
    return enterAxis >= 0 && tFar >= 0;
}

Vector3 AxisNormal(int axis, float sign) {
    Vector3 n;
    n[axis] = sign;
    return n;
}

// Smaller root of |p + t q|^2 = r^2 for 2D or 3D data; false when the ray misses or starts inside.
bool EntryRoot(float a, float b, float c, float& t) {
    // Solves a t^2 + 2 b t + c = 0, so b is half the linear term. p = (-5, 0), q = (1, 0), r = 1
    // gives a = 1, b = -5, c = 24 and t = 4.
    if (a < kParallel || c < 0) return false;
    const float disc = b * b - a * c;
    if (disc < 0) return false;
    t = (-b - std::sqrt(disc)) / a;
    return t >= 0;
}

} // namespace

OrientedBox OrientedBox::From(const Vector3& center, const Quaternion& rotation, const Vector3& halfExtents) {
    OrientedBox b;
    b.center = center;
    b.axis[0] = rotation * Vector3::right();
    b.axis[1] = rotation * Vector3::up();
    b.axis[2] = rotation * Vector3::forward();
    b.halfExtents = {std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
    return b;
}

Vector3 OrientedBox::ToLocal(const Vector3& world) const { return ToLocalDirection(world - center); }

bool RayBox(const Vector3& origin, const Vector3& direction, float maxDistance, const OrientedBox& box,
            ShapeHit& hit) {
    const Vector3 o = box.ToLocal(origin);
    const Vector3 d = box.ToLocalDirection(direction);
    float tNear, tFar;
    int axis;
    if (!LocalRayAabb(o, d, box.halfExtents, tNear, tFar, axis)) return false;
    // A negative tNear means the origin is inside the box, which counts as a miss.
    if (tNear < 0 || tNear > maxDistance) return false;
    hit.distance = tNear;
    hit.point = origin + direction * tNear;
    hit.normal = box.LocalDirectionToWorld(AxisNormal(axis, d[axis] > 0 ? -1.0f : 1.0f));
    return true;
}

bool SphereSweepBox(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                    const OrientedBox& box, ShapeHit& hit) {
    const Vector3 o = box.ToLocal(origin);
    const Vector3 d = box.ToLocalDirection(direction);
    const Vector3 e = box.halfExtents;
    const float r = radius;

    const Vector3 nearest = {Mathf::Clamp(o.x, -e.x, e.x), Mathf::Clamp(o.y, -e.y, e.y), Mathf::Clamp(o.z, -e.z, e.z)};
    // A sphere already touching or overlapping the box reports no hit; the steps below rely on a
    // start outside.
    if ((o - nearest).sqrMagnitude() <= r * r) return false;

    // The rounded box lies inside the box grown by r; most hits enter it through a face region.
    float tNear, tFar;
    int axis;
    if (!LocalRayAabb(o, d, e + Vector3(r, r, r), tNear, tFar, axis)) return false;
    if (tNear > maxDistance) return false;

    float best = Mathf::Infinity;
    Vector3 normal;
    const Vector3 entry = o + d * tNear;
    // tNear is negative when the start lies in the gap between a rounded edge or corner and the
    // grown box, so the pieces must be tested one by one.
    bool faceRegion = tNear >= 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::fabs(entry[i]) > e[i]) faceRegion = false;
    if (faceRegion) {
        best = tNear;
        normal = AxisNormal(axis, d[axis] > 0 ? -1.0f : 1.0f);
    } else {
        // Edge or corner region: the first entry into the rounded box is the earliest entry into
        // one of its pieces: the three face slabs, the twelve edge cylinders, the eight corner
        // spheres. The ray starts outside all of them.
        for (int k = 0; k < 3; ++k) {
            Vector3 slab = e;
            slab[k] += r;
            float tn, tf;
            int a;
            // Entry through a side face (a != k) is left out, since a neighbouring slab or an edge
            // cylinder covers that place.
            if (LocalRayAabb(o, d, slab, tn, tf, a) && a == k && tn >= 0 && tn < best) {
                best = tn;
                normal = AxisNormal(k, d[k] > 0 ? -1.0f : 1.0f);
            }
        }
        for (int k = 0; k < 3; ++k) {
            const int u = (k + 1) % 3;
            const int v = (k + 2) % 3;
            // The two bits of corner pick the signs on u and v, giving the four edges parallel to
            // axis k.
            for (int corner = 0; corner < 4; ++corner) {
                const float cu = (corner & 1) ? e[u] : -e[u];
                const float cv = (corner & 2) ? e[v] : -e[v];
                const float pu = o[u] - cu;
                const float pv = o[v] - cv;
                float t;
                if (!EntryRoot(d[u] * d[u] + d[v] * d[v], pu * d[u] + pv * d[v], pu * pu + pv * pv - r * r, t)) continue;
                // Beyond the end of its edge a cylinder does not count; the corner spheres take
                // over there.
                if (t >= best || std::fabs(o[k] + d[k] * t) > e[k]) continue;
                best = t;
                normal = Vector3();
                normal[u] = (pu + d[u] * t) / r;
                normal[v] = (pv + d[v] * t) / r;
            }
        }
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 c = {(corner & 1) ? e.x : -e.x, (corner & 2) ? e.y : -e.y, (corner & 4) ? e.z : -e.z};
            const Vector3 p = o - c;
            float t;
            // The leading 1 holds because direction must be unit length and the box frame keeps it
            // so.
            if (!EntryRoot(1.0f, Vector3::Dot(p, d), p.sqrMagnitude() - r * r, t) || t >= best) continue;
            best = t;
            normal = (p + d * t) / r;
        }
    }
    // best stays infinite when the sweep crosses the grown box but misses every rounded piece.
    if (!std::isfinite(best) || best > maxDistance) return false;
    hit.distance = best;
    hit.normal = box.LocalDirectionToWorld(normal);
    // Steps from the sphere's center to the contact point. With r = 1, half extents of 1 and a
    // start at x = -5 moving along +x, the distance is 3, the center stops at -2 and the point is
    // at -1.
    hit.point = origin + direction * best - hit.normal * r;
    return true;
}

bool BoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
    const Vector3& ea = a.halfExtents;
    const Vector3& eb = b.halfExtents;
    float R[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Entry i, j is b's axis j measured along a's axis i, so both boxes can be compared in
            // a's frame.
            R[i][j] = Vector3::Dot(a.axis[i], b.axis[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    const Vector3 t = a.ToLocal(b.center);

    for (int i = 0; i < 3; ++i) {
        const float rb = eb.x * absR[i][0] + eb.y * absR[i][1] + eb.z * absR[i][2];
        // rb is b's reach along this axis. Touching counts as apart: aligned boxes with half
        // extents of 1 and centers 2 apart on an axis do not overlap.
        if (std::fabs(t[i]) >= ea[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea.x * absR[0][j] + ea.y * absR[1][j] + ea.z * absR[2][j];
        const float dist = t.x * R[0][j] + t.y * R[1][j] + t.z * R[2][j];
        if (std::fabs(dist) >= ra + eb[j]) return false;
    }
    // Edge-edge axes; near-parallel edge pairs give no axis the face tests have not covered.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            // The cross product of such a pair is nearly zero, so both sides of the test would
            // shrink to rounding noise and could report a false gap.
            if (1.0f - absR[i][j] * absR[i][j] < 1e-5f) continue;
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            // The axis, a's i crossed with b's j, is not normalized; ra, rb and dist all carry its
            // length, so the comparison still holds.
            const float dist = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::fabs(dist) >= ra + rb) return false;
        }
    }
    // Three face axes from each box and up to nine edge pairs found no gap, which for convex boxes
    // means they overlap.
    return true;
}

} // namespace engine
