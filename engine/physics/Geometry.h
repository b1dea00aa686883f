#pragma once
// Box shapes and the exact tests the physics queries are built on. Everything is in world units;
// a box's extents are already scaled, so only its rotation separates its frame from the world's.
#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

// Every component is a number: the queries and forces refuse anything else.
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct OrientedBox {
    Vector3 center;
    Vector3 axis[3] = {Vector3::right(), Vector3::up(), Vector3::forward()}; // unit length
    Vector3 halfExtents;                                                     // along each axis, >= 0

    static OrientedBox From(const Vector3& center, const Quaternion& rotation, const Vector3& halfExtents);
    // Coordinates along the box's axes, relative to its center.
    Vector3 ToLocal(const Vector3& world) const;
    Vector3 ToLocalDirection(const Vector3& world) const {
        return {Vector3::Dot(world, axis[0]), Vector3::Dot(world, axis[1]), Vector3::Dot(world, axis[2])};
    }
    Vector3 LocalDirectionToWorld(const Vector3& local) const {
        return axis[0] * local.x + axis[1] * local.y + axis[2] * local.z;
    }
};

struct ShapeHit {
    float distance = 0; // along the (unit) direction
    Vector3 point;      // on the box surface
    Vector3 normal;     // the box surface's outward normal at point
};

// First point where a ray enters the box within [0, maxDistance]. A ray that starts inside the box
// does not hit it. direction must be unit length.
bool RayBox(const Vector3& origin, const Vector3& direction, float maxDistance, const OrientedBox& box,
            ShapeHit& hit);

// First contact of a sphere of the given radius moving from origin along direction (unit length)
// for at most maxDistance: exact against the box rounded by the radius (faces, edge cylinders,
// corner spheres). hit.distance is how far the sphere travelled, hit.point the contact on the box.
// A sphere that already overlaps the box at origin does not hit it.
bool SphereSweepBox(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                    const OrientedBox& box, ShapeHit& hit);

// Separating-axis test. Boxes that only touch (share a face, edge or corner) do not overlap, so
// a query box the size of a grid cell does not pick up the neighbouring cells.
bool BoxesOverlap(const OrientedBox& a, const OrientedBox& b);

} // namespace engine
