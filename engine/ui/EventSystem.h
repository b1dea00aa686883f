#pragma once
#include <map>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"

namespace engine {

// What a pointer handler is told. Positions are screen pixels (origin bottom-left).
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    // The object under the pointer now (the graphic hit), the one the press went to, the one
    // being dragged, and the one hovered.
    Ref<GameObject> pointerCurrentRaycast;
    Ref<GameObject> pointerPress;
    Ref<GameObject> rawPointerPress; // the graphic hit at press time
    Ref<GameObject> pointerDrag;
    Ref<GameObject> pointerEnter;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
// Told at press time that a drag may follow (a scroll view stops coasting here).
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};

// Routes the engine's fingers to the interface: each frame it hit-tests every pointer against the
// canvases and sends press, release, click, enter/exit and drag calls to the nearest object up the
// hierarchy that handles them. One per app, made on demand (a canvas being enabled makes it).
class EventSystem : public FrameSystem {
public:
    static EventSystem& Current();
    // Makes the system if needed and hooks it into the frame loop, the input's "is the pointer on
    // the interface" question and the overlay drawing.
    static void Ensure();

    // Screen pixels a pointer must travel before a press becomes a drag.
    float pixelDragThreshold = 10;

    // The top-most raycast-target graphic under a screen point, or null. Inactive objects,
    // non-blocking groups and clipped-away parts are skipped; canvases by sort order.
    static GameObject* Raycast(Vector2 screenPosition);
    // Every raycast-target graphic under the point, top-most first.
    static std::vector<GameObject*> RaycastAll(Vector2 screenPosition);
    // Whether the pointer (a finger index, or the mouse: -1) is over an interface element now.
    static bool IsPointerOverGameObject(int pointerId = -1);

    // The nearest object, from this one up, with an enabled component handling T.
    template <class T>
    static GameObject* GetEventHandler(GameObject* from) {
        for (Transform* t = from ? from->transform() : nullptr; t; t = t->parent())
            if (HasHandler<T>(t->gameObject())) return t->gameObject();
        return nullptr;
    }
    // Calls f(handler) on every enabled T of the nearest handling object; returns that object.
    template <class T, class F>
    static GameObject* ExecuteHierarchy(GameObject* from, F f) {
        GameObject* target = GetEventHandler<T>(from);
        if (target) Execute<T>(target, f);
        return target;
    }
    template <class T, class F>
    static bool Execute(GameObject* target, F f) {
        if (!target) return false;
        std::vector<Ref<Component>> handlers;
        for (const auto& c : target->components())
            if (IsLiveHandler<T>(c.get())) handlers.push_back(Ref<Component>(c.get()));
        for (const Ref<Component>& h : handlers)
            if (Component* c = h.Get(); c && c->isActiveAndEnabled())
                if (T* t = dynamic_cast<T*>(c)) f(*t);
        return !handlers.empty();
    }

    // The pointer data of a pointer currently tracked, or null.
    const PointerEventData* Pointer(int pointerId) const;

    void OnUpdate() override;

private:
    template <class T>
    static bool IsLiveHandler(Component* c) {
        return c && !c->IsDestroyed() && c->isActiveAndEnabled() && dynamic_cast<T*>(c) != nullptr;
    }
    template <class T>
    static bool HasHandler(GameObject* go) {
        if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return false;
        for (const auto& c : go->components())
            if (IsLiveHandler<T>(c.get())) return true;
        return false;
    }

    void ProcessPress(PointerEventData& p, GameObject* hit);
    void ProcessMove(PointerEventData& p, GameObject* hit);
    void ProcessDrag(PointerEventData& p);
    void ProcessRelease(PointerEventData& p, GameObject* hit);
    void ExitAll(PointerEventData& p);

    std::map<int, PointerEventData> pointers_;
    // Per pointer, the hovered object and its ancestors (each got an enter call).
    std::map<int, std::vector<Ref<GameObject>>> enterChains_;
};

} // namespace engine
