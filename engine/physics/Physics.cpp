/*
 * Keeps the lists of registered colliders and bodies, answers ray, sphere and box queries over the
 * colliders, and steps the bodies. Queries check their input, then walk the whole collider list,
 * filtering by layer and trigger flag before the shape test. On fixed steps the world calls
 * Simulate, which hands the step length and the shared gravity to the bodies. The lists keep
 * registration order, which settles ties between equal distances.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

class PhysicsWorld : public FrameSystem {
public:
    // Runs on the first call to World(), so the world joins the frame loop only once something
    // uses physics.
    PhysicsWorld() { Application::AddSystem(this); }
    void OnFixedStep() override { Physics::Simulate(Time::fixedDeltaTime()); }
    // Bodies have no sleep: while one is free to move, the world keeps stepping.
    double SecondsUntilNeeded() const override {
        // One active body that is not kinematic is enough to ask for steps at once. Kinematic
        // bodies alone leave the answer to the base class.
        for (const Rigidbody* b : bodies)
            if (!b->isKinematic && b->isActiveAndEnabled()) return 0;
        return FrameSystem::SecondsUntilNeeded();
    }

    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    Vector3 gravity{0, -9.81f, 0};
};

// Never destroyed: components torn down during static destruction still unregister safely.
PhysicsWorld& World() {
    static PhysicsWorld* world = new PhysicsWorld;
    return *world;
}

// Checks a query's ray and gives its unit direction; false (logged when it is a caller error) when
// the query cannot hit anything.
bool PrepareRay(const char* query, const Vector3& origin, const Vector3& direction, float maxDistance, Vector3& unit) {
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
        Log::Error(std::string("Physics.") + query + ": origin, direction and distance must be numbers");
        return false;
    }
    unit = direction.normalized();
    if (unit == Vector3::zero()) {
        Log::Error(std::string("Physics.") + query + ": direction is zero");
        return false;
    }
    // A negative distance is a quiet miss, not an error. Zero and infinity both pass.
    return maxDistance >= 0;
}

bool Accepts(const Collider* c, int layerMask, bool hitTriggers) {
    return LayerMask::Contains(layerMask, c->gameObject()->layer) && (hitTriggers || !c->isTrigger);
}

RaycastHit MakeHit(Collider* c, const ShapeHit& s) {
    RaycastHit hit;
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    // A collider that belongs to a body reports the body's transform, so hits on several colliders
    // of one body lead to the same object.
    hit.transform = hit.rigidbody ? hit.rigidbody->transform() : c->transform();
    hit.point = s.point;
    hit.normal = s.normal;
    hit.distance = s.distance;
    return hit;
}

// The nearest collider `intersect` hits within `maxDistance`; each hit shortens the search.
template <class Intersect>
bool NearestHit(float maxDistance, int layerMask, bool hitTriggers, RaycastHit& hit, Intersect intersect) {
    Collider* best = nullptr;
    ShapeHit bestHit;
    float limit = maxDistance;
    for (Collider* c : World().colliders) {
        ShapeHit s;
        // The filter runs first because it is cheaper than the shape test. The shape test gets the
        // shortened limit, not the original distance.
        if (!Accepts(c, layerMask, hitTriggers) || !intersect(c, limit, s)) continue;
        // A hit exactly at the limit may still come back, and dropping it lets the earlier
        // registered collider win a tie. With hits at 5, 5 and 3 in list order, the second is
        // skipped and the third replaces the first.
        if (best && s.distance >= bestHit.distance) continue;
        best = c;
        bestHit = s;
        limit = s.distance;
    }
    if (!best) return false;
    // Written only on success, so a miss leaves the caller's hit as it was.
    hit = MakeHit(best, bestHit);
    return true;
}

} // namespace

Vector3 Physics::gravity() { return World().gravity; }

void Physics::gravity(const Vector3& value) {
    if (!Finite(value)) {
        Log::Error("Physics: gravity must be finite");
        return;
    }
    World().gravity = value;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, bool hitTriggers) {
    Vector3 dir;
    if (!PrepareRay("Raycast", origin, direction, maxDistance, dir)) return false;
    return NearestHit(maxDistance, layerMask, hitTriggers, hit,
                      [&](Collider* c, float limit, ShapeHit& s) { return c->IntersectRay(origin, dir, limit, s); });
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      bool hitTriggers) {
    RaycastHit ignored;
    return Raycast(origin, direction, ignored, maxDistance, layerMask, hitTriggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, bool hitTriggers) {
    std::vector<RaycastHit> hits;
    Vector3 dir;
    if (!PrepareRay("RaycastAll", origin, direction, maxDistance, dir)) return hits;
    // Each collider is tested against the full distance, since a nearer hit must not hide the ones
    // behind it.
    for (Collider* c : World().colliders) {
        ShapeHit s;
        if (Accepts(c, layerMask, hitTriggers) && c->IntersectRay(origin, dir, maxDistance, s))
            hits.push_back(MakeHit(c, s));
    }
    // The stable sort keeps colliders at equal distance in registration order, the same one
    // NearestHit prefers first.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, bool hitTriggers) {
    // Written as a negated comparison so that NaN is refused along with negative values. A zero
    // radius is accepted.
    if (!(radius >= 0) || !std::isfinite(radius)) {
        Log::Error("Physics.SphereCast: radius must be zero or more");
        return false;
    }
    Vector3 dir;
    if (!PrepareRay("SphereCast", origin, direction, maxDistance, dir)) return false;
    return NearestHit(maxDistance, layerMask, hitTriggers, hit, [&](Collider* c, float limit, ShapeHit& s) {
        return c->IntersectSweptSphere(origin, radius, dir, limit, s);
    });
}

int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                const Quaternion& orientation, int layerMask, bool hitTriggers) {
    if (!Finite(center) || !Finite(halfExtents)) {
        Log::Error("Physics.OverlapBox: center and half extents must be finite");
        return 0;
    }
    const OrientedBox query = OrientedBox::From(center, orientation.normalized(), halfExtents);
    size_t count = 0;
    for (Collider* c : World().colliders) {
        // Checked before each test, so an empty or full span is never written past. With room for
        // 2 and 3 overlapping colliders the result is 2, so a count equal to the span's size can
        // mean that more were left out.
        if (count == results.size()) break;
        if (Accepts(c, layerMask, hitTriggers) && c->OverlapsBox(query)) results[count++] = c;
    }
    return static_cast<int>(count);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask, bool hitTriggers) {
    // There is one slot per registered collider, so the search can't run out of room. With 10
    // colliders and 3 overlaps, the vector starts with 10 null entries and is cut to the 3 filled
    // ones; refused input gives an empty vector.
    std::vector<Collider*> found(World().colliders.size());
    found.resize(static_cast<size_t>(OverlapBoxNonAlloc(center, halfExtents, found, orientation, layerMask, hitTriggers)));
    return found;
}

void Physics::Simulate(float step) {
    if (!(step > 0) || !std::isfinite(step)) {
        Log::Error("Physics.Simulate: step must be a positive number of seconds");
        return;
    }
    PhysicsWorld& w = World();
    // Loops over the live list, so nothing reached from Step may register or unregister a body:
    // that could invalidate the iterators.
    for (Rigidbody* body : w.bodies) body->Step(step, w.gravity);
}

int Physics::colliderCount() { return static_cast<int>(World().colliders.size()); }
int Physics::bodyCount() { return static_cast<int>(World().bodies.size()); }

void Physics::Register(Collider* collider) {
    auto& list = World().colliders;
    // A second registration is ignored; otherwise RaycastAll would report the same collider twice.
    if (std::find(list.begin(), list.end(), collider) == list.end()) list.push_back(collider);
}

void Physics::Unregister(Collider* collider) {
    auto& list = World().colliders;
    // Keeps the order of the remaining colliders and does nothing for one that isn't listed.
    list.erase(std::remove(list.begin(), list.end(), collider), list.end());
}

void Physics::Register(Rigidbody* body) {
    auto& list = World().bodies;
    // A body listed twice would be integrated twice in each fixed step.
    if (std::find(list.begin(), list.end(), body) == list.end()) list.push_back(body);
}

void Physics::Unregister(Rigidbody* body) {
    auto& list = World().bodies;
    // Unregistering twice is harmless, which matters because a body does so both when disabled and
    // when destroyed.
    list.erase(std::remove(list.begin(), list.end(), body), list.end());
}

} // namespace engine
