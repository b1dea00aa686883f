/*
 * Scrolls content in two stages: drag events place it directly under the pointer, and LateUpdate
 * then springs, coasts or clamps it once per frame and reports changes. Bounds are compared in the
 * viewport's local space, and CalculateOffset is the shared measure of how far content must move
 * to be back inside. velocity_ links the stages: it is measured while dragging, used up after
 * release, and cleared when a new press may become a drag.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
// Critically damped spring towards target.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // If the step went past the target, stop exactly on it with no speed left, so the spring does
    // not swing back and forth.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}
} // namespace

// Null when no viewport is set and this object has no RectTransform either, so callers check the
// result.
RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.Get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

void ScrollRect::viewport(RectTransform* rt) {
    viewport_ = rt;
    // Null clears the viewport. An existing mask is reused, and the mask on a previous viewport is
    // not removed.
    if (rt && !rt->gameObject()->GetComponent<RectMask2D>()) rt->gameObject()->AddComponent<RectMask2D>();
}

ScrollRect::Bounds2 ScrollRect::ViewBounds() const {
    RectTransform* v = viewport();
    if (!v) return {};
    v->ForceUpdate();
    const Rect r = v->rect();
    return {r.min(), r.max()};
}

ScrollRect::Bounds2 ScrollRect::ContentBounds() const {
    RectTransform* c = content();
    RectTransform* v = viewport();
    if (!c || !v) return {};
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    // Starts inside out so that the first corner replaces both ends.
    Bounds2 b{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const Vector3& w : corners) {
        const Vector2 p = v->InverseTransformPoint(w);
        b.min = Vector2::Min(b.min, p);
        b.max = Vector2::Max(b.max, p);
    }
    // Content smaller than the view counts as view-sized, placed by its pivot.
    const Bounds2 view = ViewBounds();
    // With a view 300 tall, content 100 tall and pivot y = 1, the excess of 200 all goes below,
    // which keeps short content at the top. This also means the result is not smaller than the
    // view, apart from rounding.
    const Vector2 excess = view.size() - b.size();
    const Vector2 pivot = c->pivot();
    if (excess.x > 0) {
        b.min.x -= excess.x * pivot.x;
        b.max.x += excess.x * (1 - pivot.x);
    }
    if (excess.y > 0) {
        b.min.y -= excess.y * pivot.y;
        b.max.y += excess.y * (1 - pivot.y);
    }
    return b;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted || !content()) return offset;
    const Bounds2 view = ViewBounds();
    Bounds2 c = ContentBounds();
    c.min += delta;
    c.max += delta;
    // A gap on one side gives a move that closes it. For a view of 0 to 300 and content of -50 to
    // 450, a delta of 80 gives 30 to 530 and an offset of -30.
    if (horizontal) {
        if (c.min.x > view.min.x) offset.x = view.min.x - c.min.x;
        else if (c.max.x < view.max.x) offset.x = view.max.x - c.max.x;
    }
    if (vertical) {
        if (c.max.y < view.max.y) offset.y = view.max.y - c.max.y;
        else if (c.min.y > view.min.y) offset.y = view.min.y - c.min.y;
    }
    return offset;
}

float ScrollRect::RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    // Resistance grows with distance and the result stays below viewSize: 100 past the edge of a
    // 400 view shows as about 48. The sign follows the input.
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    RectTransform* c = content();
    if (!c) return;
    const Vector2 now = c->anchoredPosition();
    // A locked axis keeps its current value. The write is skipped when nothing changed, which
    // avoids a needless layout.
    if (!horizontal) p.x = now.x;
    if (!vertical) p.y = now.y;
    if (p != now) c->anchoredPosition(p);
}

Vector2 ScrollRect::LocalPointer(const PointerEventData& e) const {
    RectTransform* v = viewport();
    return v ? v->ScreenPointToLocal(e.position) : e.position;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = Vector2::zero(); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content()) return;
    pointerStartLocal_ = LocalPointer(e);
    contentStartPosition_ = content()->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || !isActiveAndEnabled() || !content()) return;
    // Measured from the start of the drag, not from the last event, so rounding and edge
    // resistance do not build up. Viewport local space keeps the movement right when the canvas is
    // scaled.
    const Vector2 delta = LocalPointer(e) - pointerStartLocal_;
    Vector2 position = contentStartPosition_ + delta;
    // CalculateOffset adds its delta to the content's present bounds, hence the difference from
    // the present position and not from the start.
    const Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        const Vector2 view = ViewBounds().size();
        // position is now at the edge and offset points back inside, so subtracting moves outward
        // again. An offset of -100 in a 400 view leaves the content about 48 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.y);
    }
    SetContentAnchoredPosition(position);
}

// velocity_ is kept, and the next LateUpdate coasts with it.
void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::LateUpdate() {
    RectTransform* c = content();
    if (!c) return;
    // Unscaled time keeps scrolling alive when game time is slowed or stopped. A zero step returns
    // early because the speed below is divided by dt.
    const float dt = Time::unscaledDeltaTime();
    if (dt <= 0) return;
    const Vector2 offset = CalculateOffset(Vector2::zero());
    if (!dragging_ && (offset != Vector2::zero() || velocity_ != Vector2::zero())) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) {
                velocity_[axis] = 0;
                continue;
            }
            // Springing back takes priority over coasting on an axis that is out of bounds, and
            // carries its speed on to the next frame.
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                position[axis] = SmoothDamp(position[axis], position[axis] + offset[axis], speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia) {
                // The power makes the slowdown independent of frame rate: at a rate of 0.135, a
                // speed of 1000 falls to about 367 after half a second. Speeds under 1 are cut to
                // zero so that the motion ends.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // Checks the new position before it is applied, and an axis that hit its limit loses
            // its speed.
            const Vector2 back = CalculateOffset(position - c->anchoredPosition());
            position += back;
            if (back.x != 0) velocity_.x = 0;
            if (back.y != 0) velocity_.y = 0;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && hasPrev_) {
        // Blends in the speed of this frame, by 20% at dt = 0.02. Holding the content still before
        // release therefore lets the speed die away. hasPrev_ skips the first frame, which has
        // nothing to compare with.
        const Vector2 fresh = (c->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Vector2::Lerp(velocity_, fresh, dt * 10);
    }
    prevPosition_ = c->anchoredPosition();
    hasPrev_ = true;
    const Vector2 n = normalizedPosition();
    // lastNormalized_ starts at -1, outside the normal range, so the first frame normally reports
    // the position too.
    if (n != lastNormalized_) {
        lastNormalized_ = n;
        onValueChanged.Invoke(n);
    }
}

Vector2 ScrollRect::normalizedPosition() {
    const Bounds2 view = ViewBounds();
    const Bounds2 c = ContentBounds();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        const float hidden = c.size()[axis] - view.size()[axis];
        // With nothing to scroll there is no length to divide by, so the answer is one end or the
        // other. Otherwise a view from 0 to 300 over content from -50 to 450 gives 50 / 200 =
        // 0.25; content pulled past an edge gives values outside 0 to 1.
        if (hidden <= 0.001f) out[axis] = view.min[axis] > c.min[axis] + 0.001f ? 1.0f : 0.0f;
        else out[axis] = (view.min[axis] - c.min[axis]) / hidden;
    }
    return out;
}

void ScrollRect::normalizedPosition(Vector2 v) {
    SetNormalized(0, v.x);
    SetNormalized(1, v.y);
}

void ScrollRect::SetNormalized(int axis, float value) {
    RectTransform* c = content();
    if (!c) return;
    const Bounds2 view = ViewBounds();
    const Bounds2 b = ContentBounds();
    const float hidden = b.size()[axis] - view.size()[axis];
    // Where the content's lower side must lie: with view.min 0, value 0.25 and 200 hidden, it is
    // -50. The value is not clamped.
    const float minPos = view.min[axis] - value * hidden;
    Vector2 anchored = c->anchoredPosition();
    const float next = anchored[axis] + minPos - b.min[axis];
    if (std::fabs(anchored[axis] - next) > 0.01f) {
        anchored[axis] = next;
        // Written directly, not through SetContentAnchoredPosition, so this also works on an axis
        // that is locked for dragging. Moving one axis stops the motion on both.
        c->anchoredPosition(anchored);
        velocity_ = Vector2::zero();
    }
}

} // namespace engine
