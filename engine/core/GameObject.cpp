/*
 * Creates, activates, moves and removes scene objects, and wakes their components at the right
 * moment. New components wake in Attach, when the outermost construction scope closes, or when
 * their object first becomes active. Removal has two stages: the object is torn down, which runs
 * its hooks and retires its handles, and its memory is freed later by its scene. Destroy only
 * queues the first stage, while DestroyImmediate runs it at once.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
struct ConstructionState {
    int depth = 0;
    std::vector<Ref<Component>> queue;
};
ConstructionState& Construction() {
    static ConstructionState s;
    return s;
}
} // namespace

ConstructionScope::ConstructionScope() { ++Construction().depth; }

ConstructionScope::~ConstructionScope() {
    ConstructionState& s = Construction();
    // Only the outermost scope wakes anything. If a hook below opens and closes a scope of its
    // own, that one runs the whole queue and clears it, which ends this loop; the guards in
    // DoAwake and DoEnable prevent double calls.
    if (--s.depth > 0) return;
    // Wake in creation order; a component woken here may create more, which join the queue.
    for (size_t i = 0; i < s.queue.size(); ++i) {
        Component* c = s.queue[i].Get();
        if (!c) continue;
        // Cleared even for an inactive object, because RefreshActive skips components that are
        // still pending.
        c->pendingAwake_ = false;
        GameObject* go = c->gameObject();
        if (!go->activeInHierarchy()) continue; // woken when first switched on
        c->DoAwake();
        // Awake may have switched the object off, so the state is read again.
        if (go->activeInHierarchy()) c->DoEnable();
    }
    s.queue.clear();
}

bool ConstructionScope::Open() { return Construction().depth > 0; }

void ConstructionScope::Enqueue(Component* component) {
    component->pendingAwake_ = true;
    Construction().queue.emplace_back(component);
}

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::CreateIn(Scene& scene, std::string name, std::unique_ptr<Transform> transform) {
    std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
    go->scene_ = &scene;
    if (!transform) transform = std::make_unique<Transform>();
    transform->gameObject_ = go.get();
    // The transform counts as awake and started from birth, so a later DoAwake on it does nothing.
    transform->awoken_ = transform->started_ = true;
    go->transform_ = transform.get();
    // The transform must be the first component: the scene's passes start at index 1 to leave it
    // out.
    go->components_.push_back(std::move(transform));
    GameObject* raw = scene.Adopt(std::move(go));
    // The object begins as a root even when it is meant to have a parent; Create reparents it
    // afterwards.
    scene.AddRoot(raw->transform_);
    return raw;
}

GameObject* GameObject::Create(std::string name, Transform* parent) { return Create(std::move(name), parent, nullptr); }

GameObject* GameObject::Create(std::string name, Transform* parent, std::unique_ptr<Transform> transform) {
    Scene& scene = parent ? *parent->gameObject()->scene() : SceneManager::GetActiveScene();
    GameObject* go = CreateIn(scene, std::move(name), std::move(transform));
    if (parent) go->transform_->SetParent(parent, false);
    return go;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    // The component is already in the list here, so the pointer AddComponent returns stays valid
    // although the component reads as destroyed.
    if (destroyed_) {
        Log::Error("Cannot add a component to an object that has been removed", this);
        c->DoDestroy();
        return;
    }
    if (ConstructionScope::Open()) {
        ConstructionScope::Enqueue(c);
        return;
    }
    if (!activeInHierarchy_) return;
    c->DoAwake();
    if (activeInHierarchy_) c->DoEnable();
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value || destroyed_) return;
    activeSelf_ = value;
    RefreshActive();
}

// Combines the object's own flag with the parent's state and stops when the result is unchanged.
// Switching on a child under an inactive parent sets activeSelf_ but runs no hooks; the child
// wakes when the parent does, through the recursion below.
void GameObject::RefreshActive() {
    const Transform* p = transform_->parent();
    const bool now = activeSelf_ && !destroyed_ && (!p || p->gameObject()->activeInHierarchy_);
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Walks by index against the current size, because a hook may add components and reallocate
    // the list.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->pendingAwake_ || c->destroyed_) continue;
        if (now) {
            c->DoAwake();
            if (activeInHierarchy_) c->DoEnable();
        } else {
            c->DoDisable();
            // Routines end when the object goes inactive; disabling just the component leaves them
            // running.
            Routines::StopAllOwnedBy(c);
        }
        if (activeInHierarchy_ != now) return; // a callback flipped it back and already recursed
    }
    // A copy, since hooks may reparent or add children during the walk.
    const std::vector<Transform*> kids = transform_->children();
    for (Transform* child : kids)
        if (!child->gameObject()->destroyed_) child->gameObject()->RefreshActive();
}

// Works from parent to children. The object's own handle is retired last, so a Ref to it still
// resolves inside the OnDestroy of its components and descendants.
void GameObject::TearDown() {
    if (destroyed_) return;
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->DoDestroy();
    destroyed_ = true;
    activeInHierarchy_ = false;
    const std::vector<Transform*> kids = transform_->children();
    for (Transform* child : kids) child->gameObject()->TearDown();
    RetireHandle();
}

// Moves ownership only; the caller updates the root lists.
void GameObject::MoveSubtreeTo(Scene& target) {
    if (scene_ != &target) {
        std::unique_ptr<GameObject> owned = scene_->Release(this);
        scene_ = &target;
        target.Adopt(std::move(owned));
    }
    for (Transform* child : transform_->children()) child->gameObject()->MoveSubtreeTo(target);
}

void Destroy(GameObject* object, float delay) {
    if (!object || object->destroyed_) return;
    Scene* scene = object->scene_;
    // The due time is in scaled time: a delay of 2 asked for at 10 falls due at 12. Queued entries
    // are handles, so asking twice is harmless, as the second reads null once the first is done.
    if (delay > 0)
        scene->delayed_.push_back({Time::timeSinceStartScaled() + delay, Ref<Object>(object)});
    else
        scene->pendingObjects_.emplace_back(object);
}

void Destroy(Component* component, float delay) {
    if (!component || component->IsDestroyed()) return;
    GameObject* go = component->gameObject();
    if (component == go->transform()) {
        Log::Error("Cannot remove a transform from its object; remove the object instead", go);
        return;
    }
    Scene* scene = go->scene();
    if (delay > 0)
        scene->delayed_.push_back({Time::timeSinceStartScaled() + delay, Ref<Object>(component)});
    else
        scene->pendingComponents_.emplace_back(component);
}

void DestroyImmediate(GameObject* object) {
    if (!object || object->destroyed_) return;
    object->TearDown();
    // Leave the hierarchy now; the memory goes at the end of the frame so that callers up the stack
    // that still hold a plain pointer to it are safe.
    object->transform_->DetachFromParent();
    object->scene_->hasHoles_ = true;
}

void DestroyImmediate(Component* component) {
    if (!component || component->IsDestroyed()) return;
    GameObject* go = component->gameObject();
    if (component == go->transform()) {
        DestroyImmediate(go);
        return;
    }
    component->DoDestroy();
    // The component keeps its slot until RunRemovals compacts the list, so indices in a running
    // pass stay valid.
    go->scene()->hasHoles_ = true;
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object || object->destroyed_) return;
    if (object->transform_->parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects", object);
        return;
    }
    Scene& persistent = SceneManager::PersistentScene();
    if (object->scene_ == &persistent) return;
    // Must come before the move, which changes scene_ and with it the way to the old root list.
    object->scene_->RemoveRoot(object->transform_);
    object->MoveSubtreeTo(persistent);
    persistent.AddRoot(object->transform_);
}

} // namespace engine
