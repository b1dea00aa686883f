/*
 * Turns the fingers reported by Input into enter, exit, press, drag and click calls on UI objects.
 * OnUpdate casts each tracked pointer once against the root canvases, then runs move, press, drag
 * and release in that order. These steps share one PointerEventData per pointer, kept from its
 * first touch until it lifts, while a separate chain per pointer remembers which objects it has
 * entered. Raycasts walk the same canvases in the same order as drawing, so the last hit is the
 * topmost.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/render/UIDrawList.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIWalk.h"

namespace engine {

namespace {
struct RaycastVisitor {
    Vector2 point;
    std::vector<GameObject*> hits; // in drawing order: the last is on top

    bool Prune(const ui::NodeState& s) const { return s.clipped && !s.clip.Contains(point); }
    void PushClip(const Rect&) {}
    void PopClip() {}
    void Node(GameObject* go, const ui::NodeState& s) {
        // Skips only this node instead of pruning, because a group further down may ignore its
        // parents and block pointers again.
        if (!s.blocksRaycasts) return;
        for (const auto& c : go->components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->raycastTarget || !g->enabled() || g->IsDestroyed()) continue;
            ui::Affine2D inv;
            // A graphic flattened to a line on screen has no inverse map and cannot be hit.
            if (!s.toScreen.Invert(inv)) continue;
            if (g->HitTest(inv.Apply(point), s.rect)) {
                hits.push_back(go);
                // One hit graphic is enough; returning here lists an object once even if several
                // of its graphics lie under the point.
                return;
            }
        }
    }
};

RaycastVisitor RunRaycast(Vector2 p) {
    RaycastVisitor v{p, {}};
    for (Canvas* c : Canvas::RootCanvasesInOrder()) ui::WalkCanvas(*c, v);
    return v;
}

// Runs from the object up to its root. A null object gives an empty chain, which ProcessMove
// treats as having left everything.
std::vector<Ref<GameObject>> ChainOf(GameObject* go) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) chain.emplace_back(t->gameObject());
    return chain;
}

bool Holds(const std::vector<Ref<GameObject>>& chain, GameObject* go) {
    return std::any_of(chain.begin(), chain.end(), [go](const Ref<GameObject>& r) { return r.Get() == go; });
}
} // namespace

EventSystem& EventSystem::Current() {
    static EventSystem system;
    return system;
}

// Canvas::OnEnable calls this each time, so the same system, query and builder are handed over
// again with every canvas enabled.
void EventSystem::Ensure() {
    EventSystem& es = Current();
    Application::AddSystem(&es);
    Input::SetPointerOverInterfaceQuery([](Vector2 p) { return Raycast(p) != nullptr; });
    Overlay::SetBuilder(&Canvas::BuildAll);
}

GameObject* EventSystem::Raycast(Vector2 screenPosition) {
    RaycastVisitor v = RunRaycast(screenPosition);
    return v.hits.empty() ? nullptr : v.hits.back();
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 screenPosition) {
    RaycastVisitor v = RunRaycast(screenPosition);
    // Hits are gathered bottom first; reversed, the first element is the object Raycast would
    // return.
    std::reverse(v.hits.begin(), v.hits.end());
    return v.hits;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    for (const Finger& f : Input::fingers())
        if (f.index == pointerId) return Raycast(f.screenPosition) != nullptr;
    // Reached when no finger carries the mouse id; the mouse position is then tested directly.
    if (pointerId == Finger::kMouseFinger) return Raycast(Input::mousePosition()) != nullptr;
    return false;
}

const PointerEventData* EventSystem::Pointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

void EventSystem::OnUpdate() {
    const std::vector<Finger> fingers = Input::fingers(); // handlers may queue input
    // Pointers the input no longer knows (a reset) are dropped without calls.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        const bool known = std::any_of(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.index == it->first; });
        if (!known) {
            enterChains_.erase(it->first);
            it = pointers_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Finger& f : fingers) {
        auto it = pointers_.find(f.index);
        if (it == pointers_.end()) {
            // Tracking starts only with a finger that is set, so an unset one that is not yet
            // known causes no calls.
            if (!f.set) continue;
            it = pointers_.emplace(f.index, PointerEventData{}).first;
            it->second.pointerId = f.index;
            it->second.pressPosition = f.screenPosition;
        }
        PointerEventData& p = it->second;
        p.position = f.screenPosition;
        // On the press frame the pointer may have jumped from its last position; a zero delta
        // keeps that jump out of the drag.
        p.delta = f.down() ? Vector2::zero() : f.screenDelta();
        GameObject* hit = Raycast(p.position);
        p.pointerCurrentRaycast = hit;
        ProcessMove(p, hit);
        // The press must precede ProcessDrag, which relies on the pointerDrag and pressPosition
        // chosen here.
        if (f.down()) ProcessPress(p, hit);
        if (f.set) ProcessDrag(p);
        if (f.up()) {
            ProcessRelease(p, hit);
            ExitAll(p);
            // p refers to the entry inside pointers_, so erasing it has to come last.
            pointers_.erase(f.index);
        }
    }
}

void EventSystem::ProcessMove(PointerEventData& p, GameObject* hit) {
    std::vector<Ref<GameObject>> now = ChainOf(hit);
    std::vector<Ref<GameObject>>& before = enterChains_[p.pointerId];
    const std::vector<Ref<GameObject>> old = before;
    before = now;
    p.pointerEnter = hit;
    // Only the difference between the chains is reported. Moving from button A to button B in one
    // panel sends exit to A and enter to B, and nothing to the panel. Exits run from the innermost
    // object outwards, enters from the outermost inwards.
    for (const Ref<GameObject>& o : old)
        if (GameObject* go = o.Get(); go && !Holds(now, go))
            Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(p); });
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (GameObject* go = it->Get(); go && !Holds(old, go))
            Execute<IPointerEnterHandler>(go, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p); });
}

void EventSystem::ExitAll(PointerEventData& p) {
    auto it = enterChains_.find(p.pointerId);
    if (it == enterChains_.end()) return;
    // The chain is taken out before any handler runs, so the exits are sent from a list that
    // handlers cannot change.
    const std::vector<Ref<GameObject>> old = std::move(it->second);
    enterChains_.erase(it);
    p.pointerEnter = nullptr;
    for (const Ref<GameObject>& o : old)
        if (GameObject* go = o.Get())
            Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(p); });
}

void EventSystem::ProcessPress(PointerEventData& p, GameObject* hit) {
    p.pressPosition = p.position;
    p.eligibleForClick = true;
    p.dragging = false;
    p.rawPointerPress = hit;
    GameObject* press = GetEventHandler<IPointerDownHandler>(hit);
    // An object that handles clicks but not presses still becomes the press target, otherwise
    // ProcessRelease could never click it.
    if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
    p.pointerPress = press;
    p.pointerDrag = GetEventHandler<IDragHandler>(hit);
    if (GameObject* downTarget = GetEventHandler<IPointerDownHandler>(hit))
        Execute<IPointerDownHandler>(downTarget, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
    if (GameObject* drag = p.pointerDrag.Get())
        Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p); });
}

void EventSystem::ProcessDrag(PointerEventData& p) {
    GameObject* drag = p.pointerDrag.Get();
    if (!drag) return;
    bool moved = p.delta.sqrMagnitude() > 0;
    if (!p.dragging) {
        const float threshold = p.useDragThreshold ? pixelDragThreshold : 0;
        // Compares squared lengths: with a threshold of 10, a move of (6, 8) gives 100 and starts
        // the drag. With a threshold of 0 the drag begins in the press frame itself.
        if ((p.position - p.pressPosition).sqrMagnitude() < threshold * threshold) return;
        p.dragging = true;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
        // A drag taken by another object (a scroll view under a button) ends the press: no click.
        if (GameObject* press = p.pointerPress.Get(); press && press != drag) {
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
            p.pointerPress = nullptr;
            p.eligibleForClick = false;
        }
        // The frame that begins a drag also sends OnDrag, even when its own delta is zero.
        moved = true;
    }
    // Fetched again because OnBeginDrag may have destroyed or replaced the drag object.
    if (moved && (drag = p.pointerDrag.Get()))
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p); });
}

void EventSystem::ProcessRelease(PointerEventData& p, GameObject* hit) {
    GameObject* press = p.pointerPress.Get();
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
    GameObject* clickTarget = GetEventHandler<IPointerClickHandler>(hit);
    // A click needs the release to resolve to the pressed object. Dragging that same object does
    // not cancel it; only a drag taken by another object does.
    if (press && press == clickTarget && p.eligibleForClick) {
        ++p.clickCount;
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
    }
    if (GameObject* drag = p.pointerDrag.Get(); drag && p.dragging)
        Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p); });
    // Cleared after the calls, so the handlers above can still read the press and drag objects
    // from p.
    p.pointerPress = nullptr;
    p.pointerDrag = nullptr;
    p.dragging = false;
    p.eligibleForClick = false;
}

} // namespace engine
