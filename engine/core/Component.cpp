/*
 * Turns activation, enabling and removal into lifecycle hooks that cannot repeat or come unpaired.
 * GameObject and Scene decide when to call the Do functions, and the flags here decide whether a
 * hook really runs. Each flag is set before its hook, so a hook that leads back into the same
 * function finds it already done.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

std::string Component::ObjectName() const { return gameObject_ ? gameObject_->name : std::string("Component"); }

void Component::enabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // Only the flag changes while the component sleeps; DoEnable reads it later, when the object
    // wakes.
    if (destroyed_ || pendingAwake_ || !gameObject_ || !gameObject_->activeInHierarchy()) return;
    if (value) {
        if (awoken_) DoEnable();
    } else {
        DoDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

RoutineHandle Component::StartCoroutine(Routine routine) { return Routines::Start(this, std::move(routine)); }

void Component::StopCoroutine(RoutineHandle handle) { Routines::Stop(handle); }

void Component::StopAllCoroutines() { Routines::StopAllOwnedBy(this); }

void Component::DoAwake() {
    if (awoken_ || destroyed_) return;
    awoken_ = true;
    Awake();
}

void Component::DoEnable() {
    if (enableCalled_ || destroyed_ || !enabled_ || !awoken_) return;
    enableCalled_ = true;
    OnEnable();
}

void Component::DoDisable() {
    if (!enableCalled_) return;
    enableCalled_ = false;
    OnDisable();
}

void Component::DoStart() {
    if (started_ || destroyed_) return;
    started_ = true;
    Start();
}

void Component::DoDestroy() {
    if (destroyed_) return;
    // OnDisable runs while the component still counts as present. Setting destroyed_ before
    // OnDestroy stops that handler from enabling or destroying it again.
    DoDisable();
    Routines::StopAllOwnedBy(this);
    destroyed_ = true;
    // A component that never woke gets no OnDestroy.
    if (awoken_) OnDestroy();
    // Routines started by OnDestroy itself must not outlive the component either.
    Routines::StopAllOwnedBy(this);
    RetireHandle();
}

} // namespace engine
