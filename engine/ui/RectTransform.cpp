/*
 * Turns anchors, pivot, size delta and anchored position into a local position and a local rect.
 * The setters share one order: take in any outside move of localPosition, change the fields, then
 * lay out again through Apply and ApplyLayout. Sizes are not cached but worked out from the parent
 * chain on request, while the world and screen queries first run ForceUpdate so that positions
 * along that chain are current.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine {

// Adds the difference between localPosition and written_ to the anchored position, then stores the
// new value so that the same move is not counted twice. With written_ at x = 10, an outside move
// to 25 turns an anchored x of 40 into 55. Changes in z alone leave the anchored position as it
// is.
void RectTransform::SyncExternalMove() const {
    const Vector3 now = localPosition();
    if (now.x != written_.x || now.y != written_.y) {
        anchoredPosition_.x += now.x - written_.x;
        anchoredPosition_.y += now.y - written_.y;
    }
    written_ = now;
}

Vector2 RectTransform::anchoredPosition() const {
    SyncExternalMove();
    return anchoredPosition_;
}

void RectTransform::anchorMin(Vector2 v) {
    SyncExternalMove();
    anchorMin_ = v;
    Apply();
}
void RectTransform::anchorMax(Vector2 v) {
    SyncExternalMove();
    anchorMax_ = v;
    Apply();
}
void RectTransform::pivot(Vector2 v) {
    SyncExternalMove();
    pivot_ = v;
    Apply();
}
void RectTransform::anchoredPosition(Vector2 v) {
    SyncExternalMove();
    anchoredPosition_ = v;
    Apply();
}
void RectTransform::sizeDelta(Vector2 v) {
    SyncExternalMove();
    sizeDelta_ = v;
    Apply();
}

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition() - Vector2::Scale(sizeDelta_, pivot_);
}
void RectTransform::offsetMin(Vector2 v) {
    // offsetMin() goes through the anchoredPosition() getter, so an outside move is already part
    // of this difference.
    const Vector2 offset = v - offsetMin();
    SyncExternalMove();
    // Moves the lower-left corner and keeps the upper-right one still. With size 100, pivot 0.5
    // and anchored 0, offsetMin is -50; setting -70 gives offset -20, size 120 and anchored -10,
    // so the far side stays at -10 + 60 = 50.
    sizeDelta_ -= offset;
    anchoredPosition_ += Vector2::Scale(offset, Vector2::one() - pivot_);
    Apply();
}
Vector2 RectTransform::offsetMax() const {
    return anchoredPosition() + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}
void RectTransform::offsetMax(Vector2 v) {
    const Vector2 offset = v - offsetMax();
    SyncExternalMove();
    sizeDelta_ += offset;
    // The mirror case weights by the pivot itself: with pivot 0 the rect grows up or right and its
    // anchored position does not change.
    anchoredPosition_ += Vector2::Scale(offset, pivot_);
    Apply();
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    SyncExternalMove();
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    // With left 10, right 20 and pivot 0.5, sizeDelta is -30 and the anchored x is 10 - 15 = -5.
    // In a parent 200 wide the rect is then 170 wide.
    sizeDelta_ = {-(left + right), -(bottom + top)};
    // offsetMin = (left, bottom) and offsetMax = (-right, -top) for any pivot.
    anchoredPosition_ = {left + sizeDelta_.x * pivot_.x, bottom + sizeDelta_.y * pivot_.y};
    Apply();
}

Vector2 RectTransform::ParentSize() const {
    return ParentRect().size();
}

// Only a transform with no parent takes the screen. A rectangle parent answers through its own
// rect(), which asks its parent in turn, so the cost grows with depth.
Rect RectTransform::ParentRect() const {
    Transform* p = parent();
    if (!p) return Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    if (auto* prt = dynamic_cast<RectTransform*>(p)) return prt->rect();
    return Rect();
}

Rect RectTransform::rect() const {
    const Vector2 size = SizeFor(ParentSize());
    return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

Rect RectTransform::ApplyLayout(const Rect& parentRect) {
    SyncExternalMove();
    const Vector2 size = SizeFor(parentRect.size());
    // The point of the parent that the pivot is measured from: the anchors blended by the pivot.
    // It is a fraction of the parent, so the parent's x and y, which are relative to its own
    // pivot, are added below.
    const Vector2 anchorRef{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
                            anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    const Vector3 local{parentRect.x + parentRect.width * anchorRef.x + anchoredPosition_.x,
                        parentRect.y + parentRect.height * anchorRef.y + anchoredPosition_.y, localPosition().z};
    localPosition(local);
    // Must be stored along with localPosition, or the next SyncExternalMove would take the
    // layout's own write for an outside move and add it to the anchored position.
    written_ = local;
    return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

void RectTransform::Apply() { ApplyLayout(ParentRect()); }

void RectTransform::ForceUpdate() {
    // Top-down along the chain, so each level places itself in an up-to-date parent.
    std::vector<RectTransform*> chain;
    // The chain ends at the first ancestor that is not a RectTransform; rectangles above it are
    // not updated.
    for (Transform* t = this; t; t = t->parent())
        if (auto* rt = dynamic_cast<RectTransform*>(t)) chain.push_back(rt);
        else break;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RectTransform* rt = *it;
        // Only the topmost rect of the chain has its canvas refreshed, and that happens before the
        // rect is placed.
        if (it == chain.rbegin())
            if (Canvas* c = rt->gameObject() ? rt->gameObject()->GetComponent<Canvas>() : nullptr) c->RefreshRoot();
        rt->Apply();
    }
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    const Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

// Const for callers, yet it may reposition this transform and its ancestors, because the corners
// are only right after a layout.
void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    const_cast<RectTransform*>(this)->ForceUpdate();
    GetLocalCorners(corners);
    for (int i = 0; i < 4; ++i) corners[i] = TransformPoint(corners[i]);
}

Rect RectTransform::screenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    // Takes the extremes of all four corners, since rotation can make any of them the lowest or
    // the leftmost.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector2 RectTransform::ScreenPointToLocal(Vector2 screenPoint) const {
    const_cast<RectTransform*>(this)->ForceUpdate();
    // The point takes this transform's own world z, read after the update.
    return InverseTransformPoint(Vector3(screenPoint.x, screenPoint.y, position().z));
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    return rect().Contains(ScreenPointToLocal(screenPoint));
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    SyncExternalMove();
    const int i = axis == Axis::Horizontal ? 0 : 1;
    const Vector2 parentSize = ParentSize();
    // SizeFor solved for sizeDelta: for a size of 150 in a parent of 200 with anchors 0 and 1, it
    // is 150 - 200 = -50.
    sizeDelta_[i] = size - parentSize[i] * (anchorMax_[i] - anchorMin_[i]);
    Apply();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    SyncExternalMove();
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    const float anchor = end ? 1.0f : 0.0f;
    anchorMin_[axis] = anchor;
    anchorMax_[axis] = anchor;
    sizeDelta_[axis] = size;
    // Puts the near side at the inset for any pivot. For the right edge with inset 10, size 100
    // and pivot 0.5, the anchored x is -10 - 50 = -60, so the right side lies at -60 + 50 = -10.
    // The other axis is left alone.
    anchoredPosition_[axis] = end ? -inset - size * (1 - pivot_[axis]) : inset + size * pivot_[axis];
    Apply();
}

} // namespace engine
