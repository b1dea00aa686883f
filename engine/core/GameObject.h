#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

// A named scene object: a transform, components, an active flag and a physics layer. Objects are
// owned by their scene; everyone else holds raw pointers only for the duration of a call, or Ref<T>.
class GameObject : public Object {
public:
    // Makes an object in the parent's scene, or in the active scene when there is no parent.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    // Same, with a transform of a derived kind (the interface's rectangle transforms).
    static GameObject* Create(std::string name, Transform* parent, std::unique_ptr<Transform> transform);
    static GameObject* CreateIn(Scene& scene, std::string name, std::unique_ptr<Transform> transform = nullptr);

    ~GameObject() override;

    std::string name;
    int layer = 0;
    std::string tag = "Untagged";

    std::string ObjectName() const override { return name; }
    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);
    bool IsDestroyed() const { return destroyed_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object included; inactive objects only when asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children())
            if (T* t = child->gameObject()->template GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (Transform* t = transform_; t; t = t->parent())
            if (T* c = t->gameObject()->template GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    friend class SceneManager;
    friend class Transform;
    friend void Destroy(GameObject*, float);
    friend void DestroyImmediate(GameObject*);
    friend void DestroyImmediate(Component*);
    friend void DontDestroyOnLoad(GameObject*);

    explicit GameObject(std::string name);
    void Attach(std::unique_ptr<Component> component);
    // Brings activeInHierarchy up to date for this subtree and runs the enable/disable calls.
    void RefreshActive();
    void TearDown();
    void MoveSubtreeTo(Scene& target);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_->children())
            child->gameObject()->template CollectInChildren<T>(out, includeInactive);
    }

    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
};

// Removal at the end of this frame, or after `delay` seconds of game time.
void Destroy(GameObject* object, float delay = 0);
void Destroy(Component* component, float delay = 0);
// Removal at once: the object leaves the hierarchy and every handle to it reads null now.
void DestroyImmediate(GameObject* object);
void DestroyImmediate(Component* component);
// Keeps a root object (and its subtree) alive across scene changes.
void DontDestroyOnLoad(GameObject* object);

} // namespace engine
