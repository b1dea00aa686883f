/*
 * Links objects into a tree with raw, non-owning pointers and offers their pose in local and world
 * form. Accessors come in pairs of one name: without an argument they read, with one they write.
 * Local accessors touch the stored fields directly, while world ones walk the parent chain on each
 * call, so moving a parent carries its descendants along without updating them.
 */
#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

// Position, rotation and scale of an object relative to its parent, and its place among its
// siblings. World values are derived from the parent chain on demand.
class Transform : public Component {
public:
    Transform() = default;
    ~Transform() override = default;

    Transform* parent() const { return parent_; }
    // Keeps the world position, rotation and scale by default, like re-parenting in an editor.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    void parent(Transform* newParent) { SetParent(newParent, true); }
    Transform* root();

    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // The live list, not a copy: re-parenting or reordering a child while iterating over it
    // invalidates the iterators.
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* other) const;
    Transform* Find(const std::string& childName) const;
    void DetachChildren();

    Vector3 localPosition() const { return localPosition_; }
    void localPosition(const Vector3& v) { localPosition_ = v; }
    Quaternion localRotation() const { return localRotation_; }
    void localRotation(const Quaternion& q) { localRotation_ = q; }
    Vector3 localScale() const { return localScale_; }
    void localScale(const Vector3& v) { localScale_ = v; }
    // Worked out from the quaternion, so the angles read back can differ from those set while
    // meaning the same rotation.
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void localEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e); }

    Vector3 position() const;
    void position(const Vector3& world);
    Quaternion rotation() const;
    void rotation(const Quaternion& world);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void eulerAngles(const Vector3& e) { rotation(Quaternion::Euler(e)); }
    // Product of the scales up the chain (exact without rotated non-uniform parents).
    Vector3 lossyScale() const;
    // Either order gives the same result, since the world position setter does not read this
    // object's own rotation.
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
        position(p);
        rotation(q);
    }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    // Applies rotation only, so length is kept; TransformVector also applies scale, and
    // TransformPoint adds position.
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const { return Quaternion::Inverse(rotation()) * world; }
    Vector3 TransformVector(const Vector3& local) const;
    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);

    Matrix4x4 localToWorldMatrix() const;
    // Rebuilds and inverts the whole chain's matrix on each call; keep the result when converting
    // many points.
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

private:
    friend class GameObject;
    friend class Scene;
    friend void DestroyImmediate(GameObject*);
    void DetachFromParent();

    // Null for a root, which is then listed in its scene's roots_ instead.
    Transform* parent_ = nullptr;
    // The order here is the sibling order.
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_{1, 1, 1};
};

} // namespace engine
