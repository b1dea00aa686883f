#pragma once
#include <string>

#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

namespace engine {

class GameObject;
class Transform;

// Base of every behaviour attached to a scene object. The frame loop calls, in this order over a
// component's life: Awake (once, when its object is first active), OnEnable (each time it becomes
// active and enabled), Start (once, before its first frame), FixedUpdate / Update / LateUpdate while
// active and enabled, OnDisable, OnDestroy. OnApplicationPause(true/false) when the app goes to the
// background and comes back.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    std::string ObjectName() const override;

    bool enabled() const { return enabled_; }
    void enabled(bool value);
    bool isActiveAndEnabled() const;

    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

    bool IsDestroyed() const { return destroyed_; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class GameObject;
    friend class Scene;
    friend class SceneManager;
    friend class ConstructionScope;
    friend void DestroyImmediate(Component*);

    // Lifecycle drivers, guarded so each call happens exactly when it should.
    void DoAwake();
    void DoEnable();
    void DoDisable();
    void DoStart();
    void DoDestroy();

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;
    bool destroyed_ = false;
    bool pendingAwake_ = false; // created inside a construction scope, woken when it closes
};

// While one is open, new components are not woken up; when the outermost closes, every component
// created inside gets Awake and OnEnable, in creation order. Scene builders and templates open one
// so that the values they set after AddComponent are in place before the component wakes.
class ConstructionScope {
public:
    ConstructionScope();
    ~ConstructionScope();
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;
    static bool Open();
    static void Enqueue(Component* component);
};

} // namespace engine
