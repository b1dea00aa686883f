/*
 * Runs a hint step from Activate, which halts the game and shows the step, to Perform, which
 * brings back the hidden objects and, where the flags say so, the game. OnActivate and OnPerform
 * let each kind of step add its part on the way. Requests to the controller go through two static
 * functions that may be empty, so they are tested before each call.
 */
#include "game/ui/Onboarding.h"

#include "game/core/GameEvents.h"
#include "game/core/GameStats.h"

std::function<void(PowerUp)> Onboarding::choosePowerUp;
std::function<void()> Onboarding::undoMove;

engine::CanvasGroup* Onboarding::Group() {
    if (!canvasGroup) {
        canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>();
        if (!canvasGroup) canvasGroup = gameObject()->AddComponent<engine::CanvasGroup>();
    }
    return canvasGroup.Get();
}

void Onboarding::ShowHidden(bool on) {
    for (const engine::Ref<engine::GameObject>& object : hideOnActivate)
        if (engine::GameObject* go = object.Get()) go->SetActive(on);
}

void Onboarding::Activate() {
    Group()->alpha = 0;
    // Set before OnActivate runs, because OnboardingPowerUp sets the state back to Active there;
    // in the other order the game would stay halted.
    GameStats::Instance().gameState = GameState::Onboarding;
    if (CanvasGroupTransition* parent = parentTransitionGroup.Get()) parent->ShowScreen(gameObject()->name);
    ShowHidden(false);
    OnActivate();
}

void Onboarding::Perform() {
    ShowHidden(true);
    // Comes before the state changes, so an undo is asked for before this method makes the game
    // Active again.
    OnPerform();
    if (setGameActiveOnPerform) GameStats::Instance().gameState = GameState::Active;
    if (HideOnPerform)
        if (CanvasGroupTransition* parent = parentTransitionGroup.Get()) parent->HideAll();
}

void OnboardingButton::Awake() {
    if (engine::Button* button = actionButton.Get()) {
        button->onClick.Subscribe(this, [this] { Perform(); });
        // Remembered so that OnDestroy unsubscribes from this very button even if actionButton is
        // set to another one later.
        bound_ = button;
    }
}

void OnboardingButton::OnDestroy() {
    if (engine::Button* button = bound_.Get()) button->onClick.Unsubscribe(this);
}

void OnboardingPowerUp::OnActivate() {
    if (choosePowerUp) choosePowerUp(powerUp);
    GameStats::Instance().gameState = GameState::Active;
    // Activating the step twice must leave one subscription, not two.
    GameEvents::onUsePowerUp.Unsubscribe(this);
    GameEvents::onUsePowerUp.Subscribe(this, [this](PowerUp) {
        GameEvents::onUsePowerUp.Unsubscribe(this);
        Perform();
    });
}

void OnboardingPowerUp::OnDestroy() { GameEvents::onUsePowerUp.Unsubscribe(this); }

void OnboardingUndo::OnPerform() {
    if (undoMove) undoMove();
}
