#pragma once
// Beside a plain scroll view: once the finger is lifted, pulls the view towards evenly spaced
// rest points (one per content child) and ticks each time the nearest rest point changes.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"

namespace Grainfall::UI {

class ScrollSnap : public engine::Component, public engine::IBeginDragHandler, public engine::IEndDragHandler {
public:
    // The view on the same object unless set.
    engine::Ref<engine::ScrollRect> scrollRect;
    float snapSpeed = 0;
    std::string sfxOnChange = "scroll-snap";
    bool dragging = false;
    float _prevHNearest = 0;
    float _prevVNearest = 0;

    // The rest point k / (n - 1) within 1 / n of position, the first in increasing k; position
    // itself with fewer than two children or when none is that close.
    float FindNearestWith(float position) const;

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void Update() override;

private:
    int ChildCount() const;
};

} // namespace Grainfall::UI
