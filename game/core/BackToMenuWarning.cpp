/*
 * Opens and closes the leave-game panel and keeps the game state in step with it. Call remembers
 * the state and pauses; Cancel hides the panel and puts that state back; BackToMenu leaves through
 * GameManager, which keeps the game paused.
 */
#include "game/core/BackToMenuWarning.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/core/GameManager.h"

using namespace engine;

void BackToMenuWarning::Awake() {
    if (Button* b = buttonConfirm.Get()) b->onClick.Subscribe(this, [this] { BackToMenu(); });
    if (Button* b = buttonCancel.Get()) b->onClick.Subscribe(this, [this] { Cancel(); });
}

void BackToMenuWarning::OnDestroy() {
    if (Button* b = buttonConfirm.Get()) b->onClick.Unsubscribe(this);
    if (Button* b = buttonCancel.Get()) b->onClick.Unsubscribe(this);
}

bool BackToMenuWarning::IsShown() const {
    const CanvasGroupTransition* switcher = groupTransition.Get();
    return switcher && canvasGroup && switcher->Target() == canvasGroup.Get();
}

void BackToMenuWarning::Call() {
    if (!groupTransition || !canvasGroup) {
        Log::Warning("The leave warning has no panel to show", this);
        return;
    }
    // A second press while it is open would take the pause for the state to go back to.
    if (IsShown()) return;
    // Must be read before PauseGame below overwrites it with Paused, or Cancel would have nothing
    // but the pause to restore.
    stateBeforeCall_ = GameStats::Instance().gameState;
    groupTransition->ShowScreen(canvasGroup->gameObject()->name);
    if (GameManager::instance) GameManager::instance->PauseGame();
}

void BackToMenuWarning::Cancel() {
    Hide();
    GameManager* controller = GameManager::instance;
    if (!controller) return;
    // ResumeGame sets Active whatever came before, so a Tutorial or Onboarding state is written
    // back directly instead.
    if (stateBeforeCall_ == GameState::Active)
        controller->ResumeGame();
    else
        GameStats::Instance().gameState = stateBeforeCall_;
}

void BackToMenuWarning::BackToMenu() {
    if (GameManager::instance) GameManager::instance->BackToMenu();
    Hide();
}

void BackToMenuWarning::Hide() {
    if (groupTransition) groupTransition->HideAll();
}
