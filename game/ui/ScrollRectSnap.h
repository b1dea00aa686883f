#pragma once
// A pager on the engine's scroll view: the content's direct children are its pages ("elements").
// After a drag it glides to one page; a fast swipe turns the page even when the drag was short.
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/events/Event.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/routines/Routine.h"
#include "engine/ui/ScrollRect.h"

class ScrollRectSnap : public engine::ScrollRect {
public:
    float snapTime = 0.15f;
    // Horizontal pointer speed (screen pixels per second) from which a swipe turns the page.
    float snapVelocityThreshold = 50;
    // Hidden while the first page is current (a "previous" arrow), and while the last one is.
    std::vector<engine::Ref<engine::GameObject>> elementsToHideOnMin;
    std::vector<engine::Ref<engine::GameObject>> elementsToHideOnMax;
    engine::Event<> onSnap;
    engine::Event<int> onValueChange;
    engine::RoutineHandle snapRoutine;

    int currentElement() const { return _currentElement; }
    void currentElement(int value);
    // Read afresh each time: pages may be added or removed at any point.
    int ElementCount() const;
    // The page whose origin is closest to this view's origin (the lower index on a tie); -1 with
    // no pages.
    int NearestElement() const;

    void NextElement();
    void PreviousElement();
    void SnapToElement(int index);
    void UpdateElementsVisibility();

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

protected:
    void OnEnable() override;

private:
    engine::Routine Glide(engine::Vector3 target);
    void StopGlide();
    engine::Transform* Element(int index) const;

    int _currentElement = 0;
    // The last movement the drag saw, and in which frame: a finger usually lifts in the frame
    // after its last move, and that move is what tells a flick from a careful drag.
    engine::Vector2 lastDragDelta_{};
    int lastDragFrame_ = -1;
};
