/*
 * Turns forces, torques and explosions into velocity changes and moves the body's transform on
 * each step. Immediate modes change the velocities at once, while the others add to pending
 * accelerations that the next Step uses up and clears. MovePosition and MoveRotation likewise only
 * store a target for Step. Physics calls Step while the body is registered, that is, between
 * OnEnable and OnDisable.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace {

bool UsesMass(ForceMode mode) { return mode == ForceMode::Force || mode == ForceMode::Impulse; }
bool Immediate(ForceMode mode) { return mode == ForceMode::Impulse || mode == ForceMode::VelocityChange; }

} // namespace

// Disabling always runs before removal; this is for bodies freed without it.
Rigidbody::~Rigidbody() { Physics::Unregister(this); }

void Rigidbody::OnEnable() { Physics::Register(this); }
void Rigidbody::OnDisable() { Physics::Unregister(this); }

Vector3 Rigidbody::position() const { return transform()->position(); }
Quaternion Rigidbody::rotation() const { return transform()->rotation(); }

bool Rigidbody::CheckMass(const char* what) const {
    // NaN fails the first comparison and infinity the second, so callers may divide by mass after
    // this passes.
    if (mass > 0 && std::isfinite(mass)) return true;
    Log::Error(std::string("Rigidbody.") + what + ": mass must be a positive number", this);
    return false;
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!Finite(force)) {
        Log::Error("Rigidbody.AddForce: force must be finite", this);
        return;
    }
    if (isKinematic) return;
    // Modes that ignore mass skip the check, so they work whatever mass holds.
    if (UsesMass(mode) && !CheckMass("AddForce")) return;
    // A force of 10 on mass 2 gives 5. Impulse adds 5 to the velocity now, while Force queues an
    // acceleration of 5, which adds 0.1 over a 0.02 second step.
    const Vector3 change = UsesMass(mode) ? force / mass : force;
    if (Immediate(mode))
        velocity += change;
    else
        pendingAcceleration_ += change;
}

// Needs a mass that CheckMass has accepted. For mass 6 and a unit cube, inertia is 6 * (1 + 1) /
// 12 = 1 on each axis, so the torque comes back unchanged.
Vector3 Rigidbody::InverseInertiaTimes(const Vector3& torque) const {
    Vector3 size = Vector3::one();
    if (const auto* box = gameObject()->GetComponent<BoxCollider>()) size = box->size;
    size = Vector3::Scale(size, transform()->lossyScale());
    // Squaring also drops the sign of a mirrored scale.
    const Vector3 sq = Vector3::Scale(size, size);
    // Solid box about its own axes; a flat or thin box keeps a little inertia so spin stays finite.
    constexpr float kMinInertia = 1e-6f;
    const Vector3 inertia = {Mathf::Max(mass * (sq.y + sq.z) / 12.0f, kMinInertia),
                             Mathf::Max(mass * (sq.x + sq.z) / 12.0f, kMinInertia),
                             Mathf::Max(mass * (sq.x + sq.y) / 12.0f, kMinInertia)};
    const Quaternion q = rotation();
    // The inertia values belong to the box's own axes, so the torque is turned into that frame,
    // divided per axis and turned back to world axes.
    const Vector3 local = Quaternion::Inverse(q) * torque;
    return q * Vector3(local.x / inertia.x, local.y / inertia.y, local.z / inertia.z);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!Finite(torque)) {
        Log::Error("Rigidbody.AddTorque: torque must be finite", this);
        return;
    }
    if (isKinematic) return;
    Vector3 change = torque;
    if (UsesMass(mode)) {
        if (!CheckMass("AddTorque")) return;
        change = InverseInertiaTimes(torque);
    }
    if (Immediate(mode))
        angularVelocity += change;
    else
        pendingAngularAcceleration_ += change;
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(explosionForce) || !Finite(explosionPosition) || !std::isfinite(upwardsModifier)) {
        Log::Error("Rigidbody.AddExplosionForce: force, position and modifier must be finite", this);
        return;
    }
    if (!(explosionRadius > 0) || !std::isfinite(explosionRadius)) {
        Log::Error("Rigidbody.AddExplosionForce: radius must be a positive number", this);
        return;
    }
    if (isKinematic) return;
    const Vector3 at = position();
    // Falloff uses the real explosion position, and only the direction uses the lowered one, so
    // the modifier doesn't change the strength. Force 100 with radius 10 at distance 4 gives 60.
    const float distance = Vector3::Distance(at, explosionPosition);
    if (distance >= explosionRadius) return;
    const Vector3 from = explosionPosition - Vector3::up() * upwardsModifier;
    Vector3 direction = (at - from).normalized();
    // A body right on the (lowered) origin has no "away"; up is the natural push for debris.
    if (direction == Vector3::zero()) direction = Vector3::up();
    AddForce(direction * (explosionForce * (1.0f - distance / explosionRadius)), mode);
}

void Rigidbody::MovePosition(const Vector3& target) {
    if (!Finite(target)) {
        Log::Error("Rigidbody.MovePosition: position must be finite", this);
        return;
    }
    // Nothing moves until Step, and a later call before then replaces the target.
    movePosition_ = target;
    hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(const Quaternion& target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z) || !std::isfinite(target.w)) {
        Log::Error("Rigidbody.MoveRotation: rotation must be finite", this);
        return;
    }
    moveRotation_ = target.normalized();
    hasMoveRotation_ = true;
}

void Rigidbody::Step(float dt, const Vector3& gravity) {
    Transform* t = transform();
    // The flags are copied before being cleared because the integration below must know whether
    // the pose was set explicitly.
    const bool moved = hasMovePosition_;
    const bool turned = hasMoveRotation_;
    if (moved) t->position(movePosition_);
    if (turned) t->rotation(moveRotation_);
    hasMovePosition_ = hasMoveRotation_ = false;

    // Taken and cleared before the kinematic exit, so forces queued before a body became kinematic
    // don't burst out when it is released.
    const Vector3 acceleration = pendingAcceleration_;
    const Vector3 angularAcceleration = pendingAngularAcceleration_;
    pendingAcceleration_ = pendingAngularAcceleration_ = Vector3::zero();
    // Comes after the pose targets, which kinematic bodies must still follow.
    if (isKinematic) return;

    // Stops a bad velocity from reaching the transform. Forces queued for this step are already
    // dropped.
    if (!Finite(velocity) || !Finite(angularVelocity)) {
        Log::Error("Rigidbody: velocity is not finite; the body is stopped", this);
        velocity = angularVelocity = Vector3::zero();
        return;
    }

    // Velocity is updated before position, so the move uses the new value. From rest without drag,
    // gravity of -9.81 over 0.02 seconds gives -0.1962 and a move of -0.003924.
    velocity += ((useGravity ? gravity : Vector3::zero()) + acceleration) * dt;
    // For positive drag the factor stays between 0 and 1 however long the step is, so drag slows
    // the body but never reverses it.
    if (drag > 0) velocity *= 1.0f / (1.0f + drag * dt);
    // A body placed by MovePosition keeps its velocity but isn't carried past the target in this
    // step.
    if (!moved && velocity != Vector3::zero()) t->position(t->position() + velocity * dt);

    angularVelocity += angularAcceleration * dt;
    // A negative cap counts as zero; squared below, -7 would otherwise act like 7.
    const float maxRate = Mathf::Max(maxAngularVelocity, 0.0f);
    if (angularVelocity.sqrMagnitude() > maxRate * maxRate) angularVelocity = angularVelocity.normalized() * maxRate;
    if (angularDrag > 0) angularVelocity *= 1.0f / (1.0f + angularDrag * dt);
    const float rate = angularVelocity.magnitude();
    if (!turned && rate > 0) {
        // AngleAxis takes degrees, hence the conversion: 7 radians per second over 0.02 seconds is
        // 0.14 radians, about 8 degrees. The rate is above zero here, so the division is valid.
        const Quaternion spin = Quaternion::AngleAxis(rate * dt * Mathf::Rad2Deg, angularVelocity / rate);
        // The spin goes on the left because its axis is in world space. Normalizing keeps rounding
        // errors from building up over many steps.
        t->rotation((spin * t->rotation()).normalized());
    }
}

} // namespace engine
