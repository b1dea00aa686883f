#pragma once
// A scroll view inside another one. A drag along the axis this view cannot scroll belongs to the
// outer view, so a vertical list on a horizontal pager still lets the player swipe between pages.
#include "engine/ui/ScrollRect.h"

class ScrollRectNested : public engine::ScrollRect {
public:
    // The outer view; only this one is ever told, never one further up.
    engine::Ref<engine::ScrollRect> rectParent;
    // True while the current drag belongs to the outer view (decided when the drag begins).
    bool routeToParent = false;

    void OnInitializePotentialDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

private:
    engine::ScrollRect* Outer() const { return routeToParent ? rectParent.Get() : nullptr; }
};
