/*
 * Shows or hides the hint through its screen transition and slides the pointer sideways; a call
 * whose reference is unset does nothing.
 */
#include "game/board/UpcomingPieceInfo.h"

#include "engine/core/GameObject.h"

void UpcomingPieceInfo::Show() {
    if (groupTransition) groupTransition->ShowScreen(gameObject()->name);
}

void UpcomingPieceInfo::Hide() {
    if (groupTransition) groupTransition->HideAll();
}

void UpcomingPieceInfo::SetPointerPosition(PointerPosition position) {
    if (!pointer) return;
    float x;
    switch (position) {
    case PointerPosition::start: x = -maxPointerPosition; break;
    case PointerPosition::center: x = 0; break;
    case PointerPosition::end: x = maxPointerPosition; break;
    // A value outside the enum, such as 3 cast from an index, leaves the pointer where it is.
    default: return;
    }
    const engine::Vector2 at = pointer->anchoredPosition();
    pointer->anchoredPosition(engine::Vector2(x, at.y));
}
