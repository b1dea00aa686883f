#pragma once
// A switch driving an animation flag, and the device back key pressing a button.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Selectable.h"

class ToggleAnimationTrigger : public engine::Component {
public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Toggle> toggle;
    std::string animationBoolean = "On";

    void Trigger(bool on);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Toggle> subscribed_;
};

class ClickOnBackPress : public engine::Component {
public:
    engine::Ref<engine::Button> _button;

protected:
    void Update() override;
};
