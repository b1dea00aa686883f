/*
 * Decides once, as a drag begins, which view owns it, and sends the rest of that drag to the same
 * one.
 */
#include "game/ui/ScrollRectNested.h"

#include <cmath>

using namespace engine;

void ScrollRectNested::OnInitializePotentialDrag(PointerEventData& e) {
    if (ScrollRect* outer = Outer()) outer->OnInitializePotentialDrag(e);
    ScrollRect::OnInitializePotentialDrag(e);
}

void ScrollRectNested::OnBeginDrag(PointerEventData& e) {
    if (rectParent) {
        const float dx = std::fabs(e.delta.x);
        const float dy = std::fabs(e.delta.y);
        // For a view that only scrolls vertically, a first movement of (8, 3) goes to the outer
        // view and (3, 8) stays here, as does a tie.
        routeToParent = (!horizontal && dx > dy) || (!vertical && dx < dy);
    }
    if (ScrollRect* outer = Outer())
        outer->OnBeginDrag(e);
    else
        ScrollRect::OnBeginDrag(e);
}

void ScrollRectNested::OnDrag(PointerEventData& e) {
    if (ScrollRect* outer = Outer())
        outer->OnDrag(e);
    else
        ScrollRect::OnDrag(e);
}

void ScrollRectNested::OnEndDrag(PointerEventData& e) {
    if (ScrollRect* outer = Outer())
        outer->OnEndDrag(e);
    else
        ScrollRect::OnEndDrag(e);
    // Reset only after the call above, since Outer reads it.
    routeToParent = false;
}
