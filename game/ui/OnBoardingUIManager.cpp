/*
 * Shows power-up hints one at a time from a queue. Update takes the front hint once no other is
 * active and the game state is Active, while Activate shows a hint directly and closes its rivals.
 * A hint that is put away goes back to the queue and returns through the same path.
 */
#include "game/ui/OnBoardingUIManager.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "game/core/GameStats.h"

namespace Grainfall::UI {

void OnBoardingUIManager::Start() {
    // Besides hiding the hints, this clears their Active flags and releases the tray.
    for (OnBoardingUIButton* button : {undo.Get(), destroy.Get(), rotate.Get(), swap.Get()})
        if (button) button->Deactivate(true);
}

void OnBoardingUIManager::Activate(OnBoardingUIButton* button) {
    if (!button) {
        engine::Log::Warning("Onboarding: no hint for this power-up", this);
        return;
    }
    if (engine::CanvasGroup* group = me.Get()) {
        group->alpha = 1;
        group->interactable = true;
        group->blocksRaycasts = true;
    }
    // The top bar (score, Menu button) stays: the hint points at a button, it does not replace the
    // game. Only one hint shows at a time.
    for (OnBoardingUIButton* other : {undo.Get(), destroy.Get(), rotate.Get(), swap.Get()})
        if (other && other != button && other->Active) other->Deactivate(false);
    // The others must close first: Deactivate releases the tray and Activate holds it, so the
    // reverse order would leave the tray free under a visible hint.
    button->gameObject()->SetActive(true);
    button->Activate();
}

OnBoardingUIButton* OnBoardingUIManager::ButtonFor(PowerUp powerUp) const {
    for (OnBoardingUIButton* button : {undo.Get(), destroy.Get(), rotate.Get(), swap.Get()})
        if (button && button->power == powerUp) return button;
    return nullptr;
}

void OnBoardingUIManager::QueueHint(OnBoardingUIButton* button) {
    if (!button) {
        engine::Log::Warning("Onboarding: no hint for this power-up", this);
        return;
    }
    // A hint already waiting keeps its place and is not added twice.
    if (!HintQueued(button)) queued_.emplace_back(button);
}

bool OnBoardingUIManager::HintQueued(const OnBoardingUIButton* button) const {
    for (const engine::Ref<OnBoardingUIButton>& queued : queued_)
        if (queued.Get() == button) return true;
    return false;
}

void OnBoardingUIManager::PutAwayHint() {
    OnBoardingUIButton* shown = ActiveButton();
    if (!shown) return;
    shown->Deactivate(true);
    // Goes to the front, so the interrupted hint comes back before those still waiting.
    if (!HintQueued(shown)) queued_.insert(queued_.begin(), engine::Ref<OnBoardingUIButton>(shown));
}

void OnBoardingUIManager::Update() {
    if (queued_.empty() || ActiveButton() || GameStats::Instance().gameState != GameState::Active) return;
    OnBoardingUIButton* next = queued_.front().Get();
    // Removed before it is shown, and even when its button no longer exists, so a dead entry
    // cannot block the queue.
    queued_.erase(queued_.begin());
    if (next) Activate(next);
}

OnBoardingUIButton* OnBoardingUIManager::ActiveButton() const {
    for (OnBoardingUIButton* button : {undo.Get(), destroy.Get(), rotate.Get(), swap.Get()})
        if (button && button->Active) return button;
    return nullptr;
}

} // namespace Grainfall::UI
