#pragma once
// The older hint steps: a screen that halts the game (state Onboarding) until the player performs
// what it asks, then hands the game back. Subclasses perform on a button, on the first use of a
// power-up, or take back the last move as they perform.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameEnums.h"
#include "game/ui/CanvasGroupTransition.h"

class Onboarding : public engine::Component {
public:
    // Set by the game controller while it lives: choose a power-up, take back the last move
    // spending one Undo. The steps sit below the controller and only ask.
    static std::function<void(PowerUp)> choosePowerUp;
    static std::function<void()> undoMove;

    engine::Ref<CanvasGroupTransition> parentTransitionGroup;
    bool setGameActiveOnPerform = true;
    bool HideOnPerform = true;
    // Switched off while the step is shown; empty entries are skipped.
    std::vector<engine::Ref<engine::GameObject>> hideOnActivate;
    // Its own group, found (or added) on first use.
    engine::Ref<engine::CanvasGroup> canvasGroup;

    void Activate();
    void Perform();

protected:
    virtual void OnActivate() {}
    virtual void OnPerform() {}

private:
    engine::CanvasGroup* Group();
    void ShowHidden(bool on);
};

class OnboardingButton : public Onboarding {
public:
    engine::Ref<engine::Button> actionButton;

protected:
    // Binds the button; subclasses extending it call this first.
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Button> bound_;
};

class OnboardingPowerUp : public Onboarding {
public:
    PowerUp powerUp = PowerUp::None;

protected:
    // Chooses the power-up and lets the game run so it can be used; its first use performs.
    void OnActivate() override;
    void OnDestroy() override;
};

class OnboardingUndo : public OnboardingButton {
protected:
    void OnPerform() override;
};
