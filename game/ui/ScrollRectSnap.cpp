/*
 * Turns pages by moving the content until the chosen page's origin lies on the view's origin.
 * Arrows, direct calls and the end of a drag all lead to SnapToElement, which records the page,
 * tells the listeners and then glides or jumps. At most one glide is held in snapRoutine; a new
 * snap or a new drag stops it first.
 */
#include "game/ui/ScrollRectSnap.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

using namespace engine;

int ScrollRectSnap::ElementCount() const {
    const RectTransform* c = content();
    return c ? c->childCount() : 0;
}

// Null for an index out of range or when there is no content.
Transform* ScrollRectSnap::Element(int index) const {
    const RectTransform* c = content();
    return c && index >= 0 && index < c->childCount() ? c->GetChild(index) : nullptr;
}

int ScrollRectSnap::NearestElement() const {
    const int n = ElementCount();
    if (n == 0) return -1;
    const Vector3 view = transform()->position();
    int nearest = 0;
    float best = 0;
    for (int i = 0; i < n; ++i) {
        const float d = Vector3::Distance(view, Element(i)->position());
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

// The lower bound is checked here and the upper one in SnapToElement; a rejected value leaves the
// current page as it was.
void ScrollRectSnap::currentElement(int value) {
    if (value < 0) {
        Log::Error("element cannot be a negative number", this);
        return;
    }
    SnapToElement(value);
}

// Does nothing on the last page; the pages do not wrap around.
void ScrollRectSnap::NextElement() {
    if (_currentElement + 1 < ElementCount()) currentElement(_currentElement + 1);
}

void ScrollRectSnap::PreviousElement() {
    if (_currentElement - 1 >= 0) currentElement(_currentElement - 1);
}

void ScrollRectSnap::SnapToElement(int index) {
    if (index > ElementCount() - 1) {
        Log::Error("index outside of the bounds", this);
        return;
    }
    _currentElement = index;
    // Listeners hear of the page before the content moves, and also when the same page is chosen
    // again, as after a short drag that falls back. Arrival is told separately by onSnap.
    onValueChange(index);
    UpdateElementsVisibility();
    StopGlide();

    RectTransform* c = content();
    Transform* element = Element(index);
    if (!c || !element) return;
    // Lay the chain out first: a snap asked for while the scene wakes would otherwise aim with the
    // positions of a canvas not yet fitted to the window, and stop off centre on a wide one.
    if (auto* rect = dynamic_cast<RectTransform*>(element)) rect->ForceUpdate();
    // The content moves by the gap between view and page: with the view at x 500, the page at 800
    // and the content at 0, the target is -300, which brings the page to 500.
    const Vector3 target = c->position() + (transform()->position() - element->position());
    if (gameObject()->activeInHierarchy()) {
        snapRoutine = StartCoroutine(Glide(target));
    } else {
        // An inactive object cannot run the glide, so the content jumps and onSnap fires at once.
        c->position(target);
        onSnap();
    }
}

void ScrollRectSnap::StopGlide() {
    if (snapRoutine) StopCoroutine(snapRoutine);
    snapRoutine = {};
}

Routine ScrollRectSnap::Glide(Vector3 target) {
    RectTransform* c = content();
    if (!c) co_return;
    // The content may be destroyed between frames, so it is looked up again through this reference
    // after each wait.
    Ref<RectTransform> glided = c;
    const Vector3 start = c->position();
    float counter = 0;
    while (counter <= snapTime) {
        counter += Time::deltaTime();
        // With a snapTime of 0.15 and frames of 0.1 s, t is 0.67 and then 1, clamped from 1.33. A
        // snapTime of 0 gives 1 at once and avoids the division.
        const float t = snapTime > 0 ? std::clamp(counter / snapTime, 0.0f, 1.0f) : 1.0f;
        if (RectTransform* now = glided.Get()) now->position(Vector3::Lerp(start, target, t));
        co_await NextFrame();
    }
    if (RectTransform* now = glided.Get()) now->position(target);
    // Cleared before onSnap: a listener that snaps again would otherwise stop this routine while
    // it runs, and clearing later would lose the handle of the new glide.
    snapRoutine = {};
    onSnap();
}

void ScrollRectSnap::UpdateElementsVisibility() {
    auto show = [](const std::vector<Ref<GameObject>>& objects, bool visible) {
        for (const Ref<GameObject>& o : objects)
            if (GameObject* go = o.Get()) go->SetActive(visible);
    };
    if (_currentElement == 0) {
        show(elementsToHideOnMin, false);
        show(elementsToHideOnMax, true);
    } else if (_currentElement == ElementCount() - 1) {
        show(elementsToHideOnMin, true);
        show(elementsToHideOnMax, false);
    } else {
        show(elementsToHideOnMin, true);
        show(elementsToHideOnMax, true);
    }
}

void ScrollRectSnap::OnEnable() {
    ScrollRect::OnEnable();
    UpdateElementsVisibility();
}

void ScrollRectSnap::OnBeginDrag(PointerEventData& e) {
    // The glide would otherwise keep moving the content under the finger. Forgetting the last
    // move's frame keeps an earlier swipe from counting for this drag.
    StopGlide();
    lastDragFrame_ = -1;
    ScrollRect::OnBeginDrag(e);
}

void ScrollRectSnap::OnDrag(PointerEventData& e) {
    // Events without movement are ignored so that they do not wipe out the last real one.
    if (e.delta != Vector2::zero()) {
        lastDragDelta_ = e.delta;
        lastDragFrame_ = Time::frameCount();
    }
    ScrollRect::OnDrag(e);
}

// The base view's own end of drag is left out on purpose: its coasting would fight the glide.
void ScrollRectSnap::OnEndDrag(PointerEventData& e) {
    const int n = ElementCount();
    if (n == 0) return;
    const int nearest = NearestElement();
    const Vector3 offset = transform()->position() - Element(nearest)->position();

    Vector2 moved = e.delta;
    // A move from the frame just before still counts as a swipe; after a longer rest the speed is
    // 0 and the nearest page wins.
    if (moved == Vector2::zero() && lastDragFrame_ == Time::frameCount() - 1) moved = lastDragDelta_;
    const float dt = Time::deltaTime();
    const float vx = dt > 0 ? moved.x / dt : 0.0f;

    int target = nearest;
    // Turns the page only if the nearest one is already moving away from the centre. With page 1
    // nearest and left of the centre, a move of -4 pixels in 0.02 s is -200 per second, beyond the
    // threshold of 50, so page 2 is chosen. Were page 1 still right of the centre, the same swipe
    // would just bring it in.
    if ((offset.x > 0) != (vx > 0) && std::fabs(vx) >= snapVelocityThreshold)
        target = std::clamp(vx < 0 ? nearest + 1 : nearest - 1, 0, n - 1);
    SnapToElement(target);
}
