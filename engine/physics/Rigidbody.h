#pragma once
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

// How AddForce / AddTorque read their argument.
enum class ForceMode {
    Force,          // mass-scaled, spread over the next fixed step
    Acceleration,   // ignores mass, spread over the next fixed step
    Impulse,        // mass-scaled, applied at once
    VelocityChange, // ignores mass, applied at once
};

// A ballistic body: on every fixed step the physics world applies gravity, queued forces and drag
// to its velocities and moves its transform. Bodies do not collide; they pass through each other.
// The body's pose is its transform's world position and rotation.
class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass = 1;
    // Linear damping per second: each step scales velocity by 1 / (1 + drag * dt).
    float drag = 0;
    // Spin damping of the same form.
    float angularDrag = 0.05f;
    bool useGravity = true;
    // Kinematic bodies are only moved by MovePosition / MoveRotation or their transform; forces,
    // gravity and velocities do nothing to them.
    bool isKinematic = false;
    // World units per second.
    Vector3 velocity;
    // World axes, RADIANS per second (the axis is the spin axis, the length the rate).
    Vector3 angularVelocity;
    // Spin is capped at this rate (radians per second) on each step.
    float maxAngularVelocity = 7;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    // Turned into spin through the inertia of a solid box of the object's BoxCollider (its world
    // size), or of a unit cube scaled like the object when there is none.
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Pushes away from explosionPosition with explosionForce * (1 - distance / radius): full
    // strength at the origin, zero at the radius and nothing beyond it. The direction is taken
    // from a point upwardsModifier units below the origin, so a positive modifier lifts the body.
    void AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0, ForceMode mode = ForceMode::Force);
    // The body is at exactly this pose after the next fixed step (velocities are kept).
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    Vector3 position() const;
    Quaternion rotation() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics;
    void Step(float dt, const Vector3& gravity);
    // World-space change of spin rate per unit of torque-impulse.
    Vector3 InverseInertiaTimes(const Vector3& torque) const;
    bool CheckMass(const char* what) const;

    Vector3 pendingAcceleration_;
    Vector3 pendingAngularAcceleration_;
    Vector3 movePosition_;
    Quaternion moveRotation_;
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
};

} // namespace engine
