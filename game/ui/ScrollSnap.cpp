/*
 * Works on the view's normalized position, where the children's rest points are spread evenly from
 * 0 to 1. The drag handlers only set a flag; Update does the pulling and the ticking on each axis
 * the view scrolls, and rests while the flag is set. The last rest point is kept per axis to
 * notice a change.
 */
#include "game/ui/ScrollSnap.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "game/audio/SFX.h"

namespace Grainfall::UI {

using namespace engine;

void ScrollSnap::Awake() {
    if (!scrollRect) scrollRect = gameObject()->GetComponent<ScrollRect>();
}

int ScrollSnap::ChildCount() const {
    const ScrollRect* view = scrollRect.Get();
    const RectTransform* c = view ? view->content() : nullptr;
    return c ? c->childCount() : 0;
}

float ScrollSnap::FindNearestWith(float position) const {
    const int n = ChildCount();
    // Also keeps the division by n - 1 below from dividing by zero.
    if (n <= 1) return position;
    const float tolerance = 1.0f / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        const float point = static_cast<float>(k) / static_cast<float>(n - 1);
        // With 5 children the points lie 0.25 apart and the tolerance is 0.2, so 0.3 gives 0.25. A
        // position beyond an end by more than the tolerance matches none.
        if (std::fabs(point - position) <= tolerance) return point;
    }
    return position;
}

void ScrollSnap::OnBeginDrag(PointerEventData&) { dragging = true; }

void ScrollSnap::OnEndDrag(PointerEventData&) { dragging = false; }

// Horizontally the pull goes through the view's own coasting; vertically the position is moved
// straight towards the rest point.
void ScrollSnap::Update() {
    ScrollRect* view = scrollRect.Get();
    if (dragging || !view || !view->content()) return;
    const float dt = Time::deltaTime();
    if (view->horizontal) {
        const float position = view->horizontalNormalizedPosition();
        const float nearest = FindNearestWith(position);
        const Vector2 v = view->velocity();
        // The pull builds up as speed, in proportion to the distance: 0.05 past the point with a
        // snapSpeed of 1000 and a frame of 0.02 s adds 1 to the velocity.
        view->velocity(Vector2(v.x + (position - nearest) * snapSpeed * dt, v.y));
        if (nearest != _prevHNearest) SFX::Play(sfxOnChange);
        _prevHNearest = nearest;
    }
    if (view->vertical) {
        const float position = view->verticalNormalizedPosition();
        const float nearest = FindNearestWith(position);
        // Here snapSpeed is the normalized distance covered per second, not a pull, and the step
        // never passes the rest point.
        view->verticalNormalizedPosition(Mathf::MoveTowards(position, nearest, snapSpeed * dt));
        if (nearest != _prevVNearest) SFX::Play(sfxOnChange);
        _prevVNearest = nearest;
    }
}

} // namespace Grainfall::UI
