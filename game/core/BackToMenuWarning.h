#pragma once
// Asks before a running game is left: the game waits, paused, while the warning is open;
// cancelling carries on with the same game, confirming goes to the menus (without saving, so a
// relaunch still resumes the game left).
#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameEnums.h"
#include "game/ui/CanvasGroupTransition.h"

class BackToMenuWarning : public engine::Component {
public:
    // The switcher that shows the warning panel (canvasGroup is one of its screens).
    engine::Ref<CanvasGroupTransition> groupTransition;
    engine::Ref<engine::Button> buttonConfirm;
    engine::Ref<engine::Button> buttonCancel;
    engine::Ref<engine::CanvasGroup> canvasGroup;

    void Call();
    void Cancel();
    void BackToMenu();
    // The panel is on show or fading in.
    bool IsShown() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Hide();
    // What Cancel goes back to: a running game resumes, a tutorial or onboarding step stays one.
    GameState stateBeforeCall_ = GameState::Active;
};
