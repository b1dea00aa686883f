#pragma once
// A switch driving an animation flag, and the device back key pressing a button.
#include <functional>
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

    // The frame in which some button last answered the back key, so a screen-wide fallback knows
    // the press was taken.
    static inline int handledFrame = -1;
    // The back key went down in this frame and no video covers the game.
    static bool BackPressedThisFrame();

protected:
    void Update() override;
};

// What the back key does where no open panel's button answers it (closing a game, asking to
// quit): runs after every frame's buttons have had their turn.
class BackKeyFallback : public engine::Component {
public:
    std::function<void()> onBack;

protected:
    void LateUpdate() override;
};
