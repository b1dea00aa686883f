#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// A scroll view: dragging moves the content inside the viewport (which clips it); on release the
// content coasts and slows down, and is held within its bounds, springing back when elastic.
// Views with their own drag behaviour override the drag calls and call these versions.
class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f; // seconds the spring back takes, roughly
    bool inertia = true;
    float decelerationRate = 0.135f; // speed kept after one second
    float scrollSensitivity = 1;
    Event<Vector2> onValueChanged;

    RectTransform* content() const { return content_.Get(); }
    void content(RectTransform* rt) { content_ = rt; }
    // The clipping area; this object's rect when not set. Setting it adds a RectMask2D.
    RectTransform* viewport() const;
    void viewport(RectTransform* rt);

    Vector2 velocity() const { return velocity_; }
    void velocity(Vector2 v) { velocity_ = v; }
    bool dragging() const { return dragging_; }
    void StopMovement() { velocity_ = Vector2::zero(); }

    // 0 at the left / bottom end, 1 at the right / top end.
    Vector2 normalizedPosition();
    void normalizedPosition(Vector2 v);
    float horizontalNormalizedPosition() { return normalizedPosition().x; }
    void horizontalNormalizedPosition(float v) { SetNormalized(0, v); }
    float verticalNormalizedPosition() { return normalizedPosition().y; }
    void verticalNormalizedPosition(float v) { SetNormalized(1, v); }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

protected:
    void LateUpdate() override;

    // Content bounds and view rect in the viewport's local space.
    struct Bounds2 {
        Vector2 min, max;
        Vector2 size() const { return max - min; }
        Vector2 center() const { return (min + max) * 0.5f; }
    };
    Bounds2 ViewBounds() const;
    Bounds2 ContentBounds() const;
    // How far the content must move to be back inside (zero when it is), after moving by delta.
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 p);

private:
    void SetNormalized(int axis, float value);
    Vector2 LocalPointer(const PointerEventData& e) const;
    static float RubberDelta(float overStretching, float viewSize);

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    Vector2 velocity_{};
    bool dragging_ = false;
    Vector2 pointerStartLocal_{};
    Vector2 contentStartPosition_{};
    Vector2 prevPosition_{};
    bool hasPrev_ = false;
    Vector2 lastNormalized_{-1, -1};
};

} // namespace engine
