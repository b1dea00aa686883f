#pragma once
// Managers that live for the whole run, one at a time, from the first scene that makes one.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

// Called on creation. The first one becomes `instance`, moves to the root (only root objects
// outlive a scene change) and is kept across scene loads. A later one (its scene loaded again)
// has its object removed and gets false: it stays inert until then.
template <class T>
bool ClaimRunSingleton(T*& instance, T* self) {
    if (instance && instance != self && !instance->IsDestroyed()) {
        Destroy(self->gameObject());
        return false;
    }
    instance = self;
    self->transform()->SetParent(nullptr);
    DontDestroyOnLoad(self->gameObject());
    return true;
}

} // namespace engine
