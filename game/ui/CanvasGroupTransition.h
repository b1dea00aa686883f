#pragma once
// Screens are sibling screen groups; the switcher cross-fades to one of them by name.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"

class CanvasGroupTransition : public engine::Component {
public:
    std::string initialScreen;
    float transitionTime = 0.25f;
    bool deactivateOnSwitch = true;
    std::vector<engine::Ref<engine::CanvasGroup>> screens;
    engine::RoutineHandle transitionRoutine;

    // Design-time set-up: the screen groups of the direct children in child order, the first one
    // shown on creation.
    void CollectScreensFromChildren();

    void ShowScreen(const std::string& name);
    void HideAll() { HideAll(false); }
    void HideAll(bool immediate);
    // The screen currently fading in or shown, or null.
    engine::CanvasGroup* Target() const { return target_.Get(); }

protected:
    void Awake() override;

private:
    engine::Routine Transition(engine::Ref<engine::CanvasGroup> target);
    void StopTransition();
    engine::Ref<engine::CanvasGroup> target_;
};
