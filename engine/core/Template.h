#pragma once
#include <functional>
#include <utility>

#include "engine/core/GameObject.h"

namespace engine {

// A recipe that builds a fresh object tree with its design-time values and returns the component
// of type T on its root. Components made by the recipe wake up (Awake, OnEnable) only once the whole
// tree is built, so the values the recipe sets after AddComponent are already in place.
template <class T>
class Template {
public:
    using Builder = std::function<T*(Transform* parent)>;

    Template() = default;
    explicit Template(Builder builder) : builder_(std::move(builder)) {}

    explicit operator bool() const { return static_cast<bool>(builder_); }

    T* Instantiate(Transform* parent = nullptr) const {
        if (!builder_) return nullptr;
        ConstructionScope scope;
        return builder_(parent);
    }
    // Placed at a world position and rotation, like instantiating with a pose.
    T* Instantiate(const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) const {
        if (!builder_) return nullptr;
        ConstructionScope scope;
        T* made = builder_(parent);
        if (made) {
            made->transform()->position(position);
            made->transform()->rotation(rotation);
        }
        return made;
    }

private:
    Builder builder_;
};

} // namespace engine
