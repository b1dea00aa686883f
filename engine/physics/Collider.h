#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Geometry.h"

namespace engine {

class Rigidbody;

// A shape the physics queries can find. It takes part while it is enabled and its object is active
// in the hierarchy; its world shape is read from the transform at query time, so moving, turning
// or scaling the object moves the shape with it.
class Collider : public Component {
public:
    ~Collider() override;

    // Triggers are found by queries unless the query asks to skip them.
    bool isTrigger = false;

    // The body on this object or the nearest parent that has one; null when there is none.
    Rigidbody* attachedRigidbody() const;

    // World-space tests used by Physics; direction is unit length.
    virtual bool IntersectRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                              ShapeHit& hit) const = 0;
    virtual bool IntersectSweptSphere(const Vector3& origin, float radius, const Vector3& direction,
                                      float maxDistance, ShapeHit& hit) const = 0;
    virtual bool OverlapsBox(const OrientedBox& box) const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// A box in the object's local space. Its world box follows position, rotation and lossyScale
// (a negative scale mirrors it, which for a box changes nothing).
class BoxCollider : public Collider {
public:
    Vector3 center;
    Vector3 size = Vector3::one();

    OrientedBox WorldBox() const;

    bool IntersectRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                      ShapeHit& hit) const override;
    bool IntersectSweptSphere(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                              ShapeHit& hit) const override;
    bool OverlapsBox(const OrientedBox& box) const override;
};

} // namespace engine
