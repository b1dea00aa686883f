/*
 * Shows a message through the switcher and keeps activePopUp pointing at the balloon on show, so
 * that a new one can close the last.
 */
#include "game/ui/PopUpBallon.h"

#include "engine/core/GameObject.h"

using namespace engine;

void PopUpBallon::Show(const std::string& message, bool autohide) {
    // Must come before activePopUp is set: when this balloon is shown again, Hide clears the
    // entry, and the next line restores it.
    if (activePopUp) activePopUp->Hide();
    activePopUp = this;
    // A timer left from an earlier message would otherwise cut the new one short.
    if (autoHide_) StopCoroutine(autoHide_);
    autoHide_ = {};
    if (!message.empty() && text) text->text = message;
    if (groupTransition && canvasGroupContainer) groupTransition->ShowScreen(canvasGroupContainer->gameObject()->name);
    if (autohide) autoHide_ = StartCoroutine(AutoHide());
}

void PopUpBallon::Hide() {
    if (autoHide_) StopCoroutine(autoHide_);
    autoHide_ = {};
    if (groupTransition) groupTransition->HideAll();
    if (activePopUp == this) activePopUp = nullptr;
}

void PopUpBallon::OnDisable() {
    if (groupTransition) groupTransition->HideAll(true);
    if (activePopUp == this) activePopUp = nullptr;
}

Routine PopUpBallon::AutoHide() {
    co_await WaitForSeconds(kAutoHideSeconds);
    // Cleared first so that Hide does not stop the coroutine it is being called from.
    autoHide_ = {};
    Hide();
}
