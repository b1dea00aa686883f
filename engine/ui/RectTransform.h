#pragma once
#include "engine/core/Transform.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

// A transform that is a rectangle placed relative to its parent's rectangle: anchors pick a point
// (or a stretch) of the parent, the pivot is the point of this rectangle that sits there. Under a
// screen-space canvas, world coordinates are screen pixels (origin bottom-left).
//
// localPosition stays meaningful: code that moves the transform directly (tweens, re-parenting)
// moves the anchored position by the same amount at the next layout.
class RectTransform : public Transform {
public:
    enum class Axis { Horizontal, Vertical };
    enum class Edge { Left, Right, Top, Bottom };

    Vector2 anchorMin() const { return anchorMin_; }
    void anchorMin(Vector2 v);
    Vector2 anchorMax() const { return anchorMax_; }
    void anchorMax(Vector2 v);
    Vector2 pivot() const { return pivot_; }
    void pivot(Vector2 v);
    Vector2 anchoredPosition() const;
    void anchoredPosition(Vector2 v);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void sizeDelta(Vector2 v);
    // Lower-left corner relative to the lower-left anchor, upper-right relative to the upper-right.
    Vector2 offsetMin() const;
    void offsetMin(Vector2 v);
    Vector2 offsetMax() const;
    void offsetMax(Vector2 v);

    // Shorthands for the common set-ups.
    void SetAnchors(Vector2 min, Vector2 max) {
        anchorMin(min);
        anchorMax(max);
    }
    // Anchors to the parent's full rect with the given insets (zero: same rect as the parent).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // In local space, relative to the pivot.
    Rect rect() const;
    // Axis-aligned bounds of the world corners, in screen pixels.
    Rect screenRect() const;
    // Bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    // A screen point in this rectangle's local space (relative to the pivot).
    Vector2 ScreenPointToLocal(Vector2 screenPoint) const;

    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // Brings this transform and its ancestors up to date with the parents' current sizes.
    void ForceUpdate();

    // Layout step used by the canvas walk: places this rect inside the parent rect given (parent
    // local space). Returns this rect's local rect.
    Rect ApplyLayout(const Rect& parentRect);
    // The parent's rect in its local space (the screen for a rect without a rectangle parent).
    Rect ParentRect() const;

private:
    void SyncExternalMove() const;
    void Apply();
    Vector2 SizeFor(const Vector2& parentSize) const {
        return {parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    }
    Vector2 ParentSize() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    mutable Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};
    // What the last layout wrote to localPosition; any difference is an outside move.
    mutable Vector3 written_{};
};

} // namespace engine
