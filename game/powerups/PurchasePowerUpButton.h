#pragma once
// A refill button that can stand anywhere in the interface: it opens the offer for its power-up
// without pausing the game.
#include <memory>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/core/GameEnums.h"
#include "game/powerups/PurchaseConfirmationScreen.h"

class PurchasePowerUpButton : public engine::Component {
public:
    PowerUp powerUp = PowerUp::Rotate;
    engine::Ref<engine::Button> button;
    // Holds the power-up's display name, used in the confirmation.
    engine::Ref<engine::Text> powerUpText;
    engine::Ref<PowerUpPurchaseConfirmationScreen> confirmationScreen;
    std::shared_ptr<engine::Sprite> icon;

    void OnClick();
    void OnSeeAds();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::Button> bound_;
};
