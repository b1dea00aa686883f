/*
 * Maintains the transform tree and converts between local and world space. The stored pose is
 * relative to the parent: world getters recurse up parent_, and world setters take the parent's
 * pose out again before storing. SetParent moves a transform between its parent's children_ and
 * its scene's roots_, and both the parent link and the list entry have to change together.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
// An axis divided by zero gives 0 rather than infinity or NaN: (6, 4, 5) by (2, 0, 5) is (3, 0,
// 1).
Vector3 SafeDivide(const Vector3& a, const Vector3& b) {
    auto d = [](float x, float y) { return y == 0 ? 0.0f : x / y; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
} // namespace

// Leaves the transform in no list at all, so the caller has to put it into a new one.
void Transform::DetachFromParent() {
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_ = nullptr;
    } else if (gameObject() && gameObject()->scene()) {
        gameObject()->scene()->RemoveRoot(this);
    }
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A cycle would keep the walks up parent_ from ending, so this is refused before anything
    // changes.
    if (newParent && (newParent == this || newParent->IsChildOf(this))) {
        Log::Error("Cannot make an object a child of itself or of one of its children", this);
        return;
    }
    if (newParent && newParent->gameObject()->IsDestroyed()) {
        Log::Error("Cannot parent an object to one that has been removed", this);
        return;
    }
    // Read before detaching, because these getters go through the old parent.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();

    DetachFromParent();
    parent_ = newParent;
    GameObject* go = gameObject();
    if (newParent) {
        newParent->children_.push_back(this);
        Scene* target = newParent->gameObject()->scene();
        if (target != go->scene()) go->MoveSubtreeTo(*target);
    } else {
        go->scene()->AddRoot(this);
    }
    if (worldPositionStays) {
        position(worldPos);
        rotation(worldRot);
        // World scale 6 under a parent of scale 2 is stored as 3.
        localScale_ = newParent ? SafeDivide(worldScale, newParent->lossyScale()) : worldScale;
    }
    go->RefreshActive();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Error("Transform child out of bounds", this);
        return nullptr;
    }
    return children_[static_cast<size_t>(index)];
}

// Also answers 0 when the transform is in no list, so 0 alone does not prove it comes first.
int Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* list = nullptr;
    std::vector<Transform*> roots;
    if (parent_) {
        list = &parent_->children_;
    } else if (gameObject() && gameObject()->scene()) {
        list = &gameObject()->scene()->roots_;
    }
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
    std::vector<Transform*>* list = nullptr;
    if (parent_) {
        list = &parent_->children_;
    } else if (gameObject() && gameObject()->scene()) {
        list = &gameObject()->scene()->roots_;
    }
    if (!list) return;
    // Removing first makes the index count the remaining siblings: moving A to 2 in A, B, C leaves
    // B, C, clamps to 2 and gives B, C, A.
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
    index = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// A transform counts as a child of itself; SetParent tests both cases all the same.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// Looks at direct children only; the first match in sibling order wins.
Transform* Transform::Find(const std::string& childName) const {
    for (Transform* c : children_)
        if (c->gameObject()->name == childName) return c;
    return nullptr;
}

void Transform::DetachChildren() {
    // SetParent erases from children_, so the loop needs a list that stays still.
    auto copy = children_;
    for (Transform* c : copy) c->SetParent(nullptr, true);
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::position(const Vector3& world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::rotation(const Quaternion& world) {
    localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * world : world;
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

// Scales, rotates, then moves, one level at a time. Unrotated at x = 1 with scale 2, local x = 3
// becomes 7.
Vector3 Transform::TransformPoint(const Vector3& local) const {
    const Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes the ancestors first, then this level in reverse order: x = 7 gives (7 - 1) / 2 = 3. An
// axis with zero scale comes back as 0.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    return SafeDivide(Quaternion::Inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vector3 Transform::TransformVector(const Vector3& local) const {
    const Vector3 inParent = localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ ? parent_->TransformVector(inParent) : inParent;
}

// A local delta is turned but not scaled, so its length is in world units.
void Transform::Translate(const Vector3& delta, bool worldSpace) {
    position(position() + (worldSpace ? delta : TransformDirection(delta)));
}

// Multiplying on the left turns about the world axes, on the right about the object's own.
void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
    if (worldSpace)
        rotation(Quaternion::Euler(eulerDegrees) * rotation());
    else
        localRotation_ = localRotation_ * Quaternion::Euler(eulerDegrees);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

} // namespace engine
