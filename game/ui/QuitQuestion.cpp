/*
 * Connects the two buttons to Quit and Hide, and shows or hides the question through its switcher.
 */
#include "game/ui/QuitQuestion.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

using namespace engine;

void QuitQuestion::Awake() {
    if (Button* b = buttonConfirm.Get()) b->onClick.Subscribe(this, [this] { Quit(); });
    if (Button* b = buttonCancel.Get()) b->onClick.Subscribe(this, [this] { Hide(); });
}

// The click handlers capture this object, so they must go before it does.
void QuitQuestion::OnDestroy() {
    if (Button* b = buttonConfirm.Get()) b->onClick.Unsubscribe(this);
    if (Button* b = buttonCancel.Get()) b->onClick.Unsubscribe(this);
}

// Asks what the switcher is heading for, not what is visible, so it turns false once the target
// changes, even if the panel is still fading. Without a switcher or panel it is false.
bool QuitQuestion::IsShown() const {
    const CanvasGroupTransition* switcher = groupTransition.Get();
    return switcher && canvasGroup && switcher->Target() == canvasGroup.Get();
}

void QuitQuestion::Show() {
    if (!groupTransition || !canvasGroup) {
        Log::Warning("The quit question has no panel to show", this);
        return;
    }
    groupTransition->ShowScreen(canvasGroup->gameObject()->name);
}

void QuitQuestion::Hide() {
    if (groupTransition) groupTransition->HideAll();
}

void QuitQuestion::Quit() {
    Log::Info("The player chose to quit");
    Hide();
    // Everything that must survive is already stored; the frame loop commits the store on its way out.
    if (Application* app = Application::Current()) app->Quit();
}
