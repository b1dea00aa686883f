#pragma once
// Asks before the app is closed from its menus (the phone's back key there): confirming ends the
// app, cancelling leaves everything as it was.
#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "game/ui/CanvasGroupTransition.h"

class QuitQuestion : public engine::Component {
public:
    // The switcher that shows the question (canvasGroup is its one screen).
    engine::Ref<CanvasGroupTransition> groupTransition;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Button> buttonConfirm;
    engine::Ref<engine::Button> buttonCancel;

    void Show();
    void Hide();
    void Quit();
    // On show or fading in.
    bool IsShown() const;

protected:
    void Awake() override;
    void OnDestroy() override;
};
