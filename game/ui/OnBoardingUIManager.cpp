#include "game/ui/OnBoardingUIManager.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace Grainfall::UI {

void OnBoardingUIManager::Start() {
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
    button->gameObject()->SetActive(true);
    button->Activate();
}

OnBoardingUIButton* OnBoardingUIManager::ActiveButton() const {
    for (OnBoardingUIButton* button : {undo.Get(), destroy.Get(), rotate.Get(), swap.Get()})
        if (button && button->Active) return button;
    return nullptr;
}

} // namespace Grainfall::UI
