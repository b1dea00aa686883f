/*
 * Opens the same refill offer as the board buttons but leaves the game state alone, then grants
 * the power-up and shows the confirmation itself.
 */
#include "game/powerups/PurchasePowerUpButton.h"

#include <string>

#include "engine/log/Log.h"
#include "game/core/GameManager.h"
#include "game/powerups/PowerupButton.h"

void PurchasePowerUpButton::OnEnable() {
    if (engine::Button* b = button.Get()) {
        bound_ = b;
        // Removes an earlier subscription first, so that one click never opens the offer twice.
        b->onClick.Unsubscribe(this);
        b->onClick.Subscribe(this, [this] { OnClick(); });
    }
}

void PurchasePowerUpButton::OnDisable() {
    if (engine::Button* b = bound_.Get()) b->onClick.Unsubscribe(this);
    bound_ = nullptr;
}

void PurchasePowerUpButton::OnClick() {
    engine::Ref<PurchasePowerUpButton> self = this;
    if (!Grainfall::UI::OpenPowerUpOffer(
            powerUp, icon,
            [self] {
                if (self) self->OnSeeAds();
            },
            nullptr))
        engine::Log::Warning("PurchasePowerUpButton: no purchase screen in the scene", this);
}

void PurchasePowerUpButton::OnSeeAds() {
    // The game was not paused, so no held state has to be put in place before the stock changes.
    // The grant comes first and does not depend on a confirmation being found.
    if (GameManager* controller = GameManager::instance) controller->AddPowerUp(powerUp, 1);
    PowerUpPurchaseConfirmationScreen* confirmation = confirmationScreen.Get();
    if (!confirmation) confirmation = PowerUpPurchaseConfirmationScreen::Instance;
    if (!confirmation) return;
    confirmation->Show();
    const std::string name = powerUpText ? powerUpText->text : std::string(ToString(powerUp));
    // The null back action also replaces one left behind by an earlier refill.
    confirmation->Set(icon, name + " x1", nullptr);
}
