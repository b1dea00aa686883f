/*
 * Works out which controls a tap could press right now and lets one of them hold a keyboard focus
 * that can be moved, pressed and outlined. Targets walks the root canvases, drops the controls
 * that hit-testing cannot reach, then appends the game's own extras that are on screen and
 * uncovered. Current, Set, Move and Press rebuild that list on every call, so the stored focus is
 * judged against the screen as it is at that moment. The functions share one static record, which
 * Reset returns to its defaults.
 */
#include "engine/ui/Focus.h"

#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIWalk.h"

namespace engine {

namespace {

// The focus is stored even when its object has stopped being a target; readers must go through
// Current or Find before using it.
struct State {
    Ref<GameObject> current;
    std::vector<Focus::Extra> extras;
    std::optional<Rect> cursor;
    bool hidden = false;
};
State& St() {
    static State s;
    return s;
}

constexpr float kMinAlpha = 0.01f;

// The controls that would answer a click, with where they are drawn (clipped as drawn).
struct ControlVisitor {
    std::vector<Focus::Target> found;

    // An element that lets taps through or is practically invisible cannot be pressed, so it is
    // ruled out before its components are looked at.
    bool Prune(const ui::NodeState& s) const { return s.alpha < kMinAlpha || !s.blocksRaycasts; }
    void PushClip(const Rect&) {}
    void PopClip() {}
    void Node(GameObject* go, const ui::NodeState& s) {
        if (!s.interactable) return;
        for (const auto& c : go->components()) {
            if (c->IsDestroyed() || !c->isActiveAndEnabled() || !dynamic_cast<IPointerClickHandler*>(c.get())) continue;
            if (const auto* selectable = dynamic_cast<const Selectable*>(c.get()); selectable && !selectable->IsInteractable())
                continue;
            Rect r = ui::ScreenBounds(s.toScreen, s.rect);
            if (s.clipped) r = ui::IntersectRects(r, s.clip);
            // The rectangle belongs to the object and not to one component, so once less than a
            // pixel of it is left, its other components need no look either.
            if (r.width < 1 || r.height < 1) return;
            found.push_back({Ref<GameObject>(go), r});
            // One target per object, even when several of its components handle clicks; Press
            // calls all of them anyway.
            return;
        }
    }
};

// A tap somewhere on the control reaches it: the middle, or, when a badge or label sits there,
// one of the points halfway to its corners.
bool Reachable(GameObject* go, const Rect& r) {
    const Vector2 c = r.center();
    const Vector2 q(r.width / 4, r.height / 4);
    // A rectangle 100 by 40 at the origin is probed at (50,20), then (25,30), (75,30), (25,10) and
    // (75,10).
    const Vector2 points[] = {c, c + Vector2(-q.x, q.y), c + Vector2(q.x, q.y), c + Vector2(-q.x, -q.y), c + Vector2(q.x, -q.y)};
    for (const Vector2& p : points)
        if (EventSystem::GetEventHandler<IPointerClickHandler>(EventSystem::Raycast(p)) == go) return true;
    return false;
}

const Focus::Extra* ExtraOf(const GameObject* go) {
    for (const Focus::Extra& e : St().extras)
        if (e.object.Get() == go) return &e;
    return nullptr;
}

std::optional<Focus::Target> Find(const std::vector<Focus::Target>& targets, const GameObject* go) {
    if (!go) return std::nullopt;
    for (const Focus::Target& t : targets)
        if (t.object.Get() == go) return t;
    return std::nullopt;
}

// The largest target, the upper-left one among equals: the screen's main button.
GameObject* MainTarget(const std::vector<Focus::Target>& targets) {
    const Focus::Target* best = nullptr;
    for (const Focus::Target& t : targets) {
        if (!best) {
            best = &t;
            continue;
        }
        const float area = t.rect.width * t.rect.height, bestArea = best->rect.width * best->rect.height;
        // Areas within one square pixel count as equal, so rounding does not decide between
        // buttons of the same size. With y up, the greater yMax is the higher one.
        if (area > bestArea + 1 || (std::fabs(area - bestArea) <= 1 && (t.rect.yMax() > best->rect.yMax() ||
                                                                        (t.rect.yMax() == best->rect.yMax() && t.rect.x < best->rect.x))))
            best = &t;
    }
    return best ? best->object.Get() : nullptr;
}

} // namespace

void Focus::AddExtra(Extra extra) {
    // Entries whose object is gone are cleared here, so the list does not keep growing as scenes
    // add their extras.
    std::erase_if(St().extras, [](const Extra& e) { return !e.object; });
    St().extras.push_back(std::move(extra));
}

std::vector<Focus::Target> Focus::Targets() {
    ControlVisitor v;
    for (Canvas* c : Canvas::RootCanvasesInOrder()) ui::WalkCanvas(*c, v);
    std::vector<Target> out;
    for (const Target& t : v.found)
        if (GameObject* go = t.object.Get(); go && Reachable(go, t.rect)) out.push_back(t);
    for (const Extra& e : St().extras) {
        GameObject* go = e.object.Get();
        if (!go || !go->activeInHierarchy() || !e.rect) continue;
        const std::optional<Rect> r = e.rect();
        // Covered by the interface: a tap there would go to the interface instead.
        if (r && !EventSystem::Raycast(r->center())) out.push_back({Ref<GameObject>(go), *r});
    }
    return out;
}

GameObject* Focus::Current() {
    // A focus that is not a target now reads as null but stays stored, so it returns by itself
    // when, for example, a covering panel closes.
    const std::vector<Target> targets = Targets();
    return Find(targets, St().current.Get()) ? St().current.Get() : nullptr;
}

std::optional<Rect> Focus::CurrentRect() {
    if (const std::optional<Target> t = Find(Targets(), St().current.Get())) return t->rect;
    return std::nullopt;
}

bool Focus::Set(GameObject* object) {
    if (!Find(Targets(), object)) return false;
    St().current = object;
    return true;
}

bool Focus::IsCovered(GameObject* object) {
    // Uses the visitor's list before the reachability test, since Targets has already dropped the
    // covered controls.
    ControlVisitor v;
    for (Canvas* c : Canvas::RootCanvasesInOrder()) ui::WalkCanvas(*c, v);
    for (const Target& t : v.found)
        if (t.object.Get() == object) return !Reachable(object, t.rect);
    return false;
}

bool Focus::Move(Vector2 direction) {
    const std::vector<Target> targets = Targets();
    const std::optional<Target> from = Find(targets, St().current.Get());
    // The first key press only places the focus: the direction is ignored, and with no targets the
    // focus becomes null.
    if (!from) {
        GameObject* main = MainTarget(targets);
        St().current = main;
        return main != nullptr;
    }
    const Vector2 dir = direction.normalized();
    const Vector2 c = from->rect.center();
    // Straight ahead (within 45 degrees) first, else anything on that side; nearer and less off to
    // the side wins.
    const Target* best = nullptr;
    // The second pass, without the cone, runs only when the first found nothing. Going right, a
    // target offset by (40,60) fails the cone because 40 < 60, yet it is still taken if nothing
    // lies straight ahead.
    for (const bool cone : {true, false}) {
        float bestScore = 0;
        for (const Target& t : targets) {
            if (t.object.Get() == from->object.Get()) continue;
            const Vector2 d = t.rect.center() - c;
            const float along = Vector2::Dot(d, dir);
            const float across = (d - dir * along).magnitude();
            if (along < 1 || (cone && along < across)) continue;
            // Sideways distance costs double. Going right, an offset of (100,30) scores 160 and
            // loses to (120,0), which scores 120.
            const float score = along + 2 * across;
            if (!best || score < bestScore) {
                best = &t;
                bestScore = score;
            }
        }
        if (best) break;
    }
    if (!best) return false;
    St().current = best->object;
    return true;
}

bool Focus::Submit() {
    GameObject* current = Current();
    // Nothing focused: the key is left to whoever else answers it (a form's Enter).
    return current && Press(current);
}

bool Focus::Press(GameObject* object) {
    const std::optional<Target> t = Find(Targets(), object);
    if (!t) return false;
    // Extras have no click handler to call, so they are handled first. One without a press
    // function still counts as pressed.
    if (const Extra* e = ExtraOf(object)) {
        if (e->press) e->press();
        return true;
    }
    PointerEventData data;
    data.pointerId = -2; // no finger: the keyboard
    data.position = data.pressPosition = t->rect.center();
    data.pointerPress = data.rawPointerPress = data.pointerCurrentRaycast = object;
    data.eligibleForClick = true;
    data.clickCount = 1;
    // Called on the object itself and not up the hierarchy, because a control is listed as a
    // target only if it has a click handler of its own.
    return EventSystem::Execute<IPointerClickHandler>(object, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
}

void Focus::ShowCursor(std::optional<Rect> rect) { St().cursor = rect; }

void Focus::HideRing(bool hidden) { St().hidden = hidden; }

std::optional<Rect> Focus::RingRect() {
    // Hidden wins over the game's cursor, and the cursor wins over the focus.
    if (St().hidden) return std::nullopt;
    if (St().cursor) return St().cursor;
    return CurrentRect();
}

// Also forgets the extras, so the game has to add them again afterwards.
void Focus::Reset() { St() = State{}; }

} // namespace engine
