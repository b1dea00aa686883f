/*
 * Keeps colliders registered with Physics while they are enabled and answers shape tests for
 * boxes. BoxCollider rebuilds its world box from the transform on each call and hands it to the
 * Geometry functions, so there is no cached shape to refresh after a move.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"

namespace engine {

// Disabling always runs before removal; this is for colliders freed without it.
Collider::~Collider() { Physics::Unregister(this); }

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

void Collider::OnEnable() {
    const int layer = gameObject()->layer;
    if (layer < 0 || layer >= LayerMask::kLayerCount)
        Log::Warning("Collider: layer " + std::to_string(layer) + " is outside 0..31; no query will find it", this);
    // Runs even after the warning, so OnDisable has a matching registration to undo.
    Physics::Register(this);
}

void Collider::OnDisable() { Physics::Unregister(this); }

OrientedBox BoxCollider::WorldBox() const {
    const Transform* t = transform();
    const Vector3 scale = t->lossyScale();
    // OrientedBox::From takes half extents, so a size of 2 with scale 3 becomes 3; it also drops
    // the sign a negative scale leaves.
    return OrientedBox::From(t->TransformPoint(center), t->rotation(), Vector3::Scale(size, scale) * 0.5f);
}

bool BoxCollider::IntersectRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                               ShapeHit& hit) const {
    return RayBox(origin, direction, maxDistance, WorldBox(), hit);
}

bool BoxCollider::IntersectSweptSphere(const Vector3& origin, float radius, const Vector3& direction,
                                       float maxDistance, ShapeHit& hit) const {
    return SphereSweepBox(origin, radius, direction, maxDistance, WorldBox(), hit);
}

bool BoxCollider::OverlapsBox(const OrientedBox& box) const { return BoxesOverlap(WorldBox(), box); }

} // namespace engine
