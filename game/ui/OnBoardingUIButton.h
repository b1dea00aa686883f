#pragma once
// One power-up hint of the onboarding overlay: faded in over its board button, it keeps the tray
// from being picked until the player presses that power-up's button.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/GameEnums.h"
#include "game/ui/Faders.h"

namespace Grainfall::UI {

class OnBoardingUIButton : public engine::Component {
public:
    // Set by the game controller while it lives: holds the tray (true) or lets it go.
    static std::function<void(bool)> blockPieceInput;

    engine::Ref<CanvasGroupFader> fader;
    PowerUp power = PowerUp::None;
    bool Active = false;

    void Activate();
    void Deactivate(bool immediately);
    // A pressed power-up button: the matching one closes the hint.
    void ClickedButton(PowerUp powerUp);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace Grainfall::UI
