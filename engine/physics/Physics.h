#pragma once
#include <span>
#include <vector>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

class Transform;

// Raw pointers, for use right away; hold a Ref<> to keep one across frames.
struct RaycastHit {
    Collider* collider = nullptr;
    Transform* transform = nullptr; // the attached body's transform, or the collider's without one
    Rigidbody* rigidbody = nullptr; // the collider's attached body, if any
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

// Queries over every enabled collider on an active object, and the fixed-step integration of
// every enabled body on an active object. A collider is found only when its object's layer is in
// layerMask; triggers are skipped when hitTriggers is false. Directions need not be unit length
// but must not be zero.
class Physics {
public:
    static Vector3 gravity();
    static void gravity(const Vector3& value);

    // Nearest collider the ray enters within maxDistance. Colliders containing origin are not hit.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity, int layerMask = LayerMask::Everything,
                        bool hitTriggers = true);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                        int layerMask = LayerMask::Everything, bool hitTriggers = true);
    // Every collider the ray enters, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = LayerMask::Everything, bool hitTriggers = true);
    // Nearest collider a sphere touches while swept along the ray (exact for boxes). Colliders
    // the sphere overlaps at origin are not hit. hit.distance is how far the sphere's center
    // travelled; hit.point is the contact on the collider.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Mathf::Infinity, int layerMask = LayerMask::Everything,
                           bool hitTriggers = true);
    // Colliders overlapping the box (touching is not overlapping), in the order they were enabled.
    // Writes at most results.size() and returns how many were written.
    static int OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                  const Quaternion& orientation = Quaternion::identity(),
                                  int layerMask = LayerMask::Everything, bool hitTriggers = true);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = Quaternion::identity(),
                                             int layerMask = LayerMask::Everything, bool hitTriggers = true);

    // One integration step of every body; the frame loop calls it on each fixed step with
    // Time::fixedDeltaTime().
    static void Simulate(float step);

    static int colliderCount();
    static int bodyCount();

private:
    friend class Collider;
    friend class Rigidbody;
    static void Register(Collider* collider);
    static void Unregister(Collider* collider);
    static void Register(Rigidbody* body);
    static void Unregister(Rigidbody* body);
};

} // namespace engine
