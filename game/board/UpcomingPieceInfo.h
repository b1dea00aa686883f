#pragma once
// The hint panel that points at the tray slot where the next piece will appear.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/CanvasGroupTransition.h"

class UpcomingPieceInfo : public engine::Component {
public:
    // Matches the tray's slot indices: left, middle, right.
    enum class PointerPosition { start = 0, center = 1, end = 2 };

    // Horizontal distance of the pointer from the centre for the outer slots.
    float maxPointerPosition = 88;
    engine::Ref<engine::RectTransform> pointer;
    engine::Ref<CanvasGroupTransition> groupTransition;

    // Shows the screen named like this panel's object.
    void Show();
    // Puts the hint away (another hint takes the player's eye).
    void Hide();
    // Keeps the pointer's height.
    void SetPointerPosition(PointerPosition position);
};
