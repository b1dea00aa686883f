#include "game/ui/Onboarding.h"

#include "game/core/GameManager.h"
#include "game/core/GameStats.h"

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
    GameStats::Instance().gameState = GameState::Onboarding;
    if (CanvasGroupTransition* parent = parentTransitionGroup.Get()) parent->ShowScreen(gameObject()->name);
    ShowHidden(false);
    OnActivate();
}

void Onboarding::Perform() {
    ShowHidden(true);
    OnPerform();
    if (setGameActiveOnPerform) GameStats::Instance().gameState = GameState::Active;
    if (HideOnPerform)
        if (CanvasGroupTransition* parent = parentTransitionGroup.Get()) parent->HideAll();
}

void OnboardingButton::Awake() {
    if (engine::Button* button = actionButton.Get()) {
        button->onClick.Subscribe(this, [this] { Perform(); });
        bound_ = button;
    }
}

void OnboardingButton::OnDestroy() {
    if (engine::Button* button = bound_.Get()) button->onClick.Unsubscribe(this);
}

void OnboardingPowerUp::OnActivate() {
    if (GameManager* controller = GameManager::instance) controller->selectedPowerUp(powerUp);
    GameStats::Instance().gameState = GameState::Active;
    GameManager::onUsePowerUp.Unsubscribe(this);
    GameManager::onUsePowerUp.Subscribe(this, [this](PowerUp) {
        GameManager::onUsePowerUp.Unsubscribe(this);
        Perform();
    });
}

void OnboardingPowerUp::OnDestroy() { GameManager::onUsePowerUp.Unsubscribe(this); }

void OnboardingUndo::OnPerform() {
    if (GameManager* controller = GameManager::instance) controller->UndoMove(true);
}
