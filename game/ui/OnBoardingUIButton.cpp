/*
 * Ties a hint's fade, its Active flag and the hold on the tray together, and listens for power-up
 * presses while enabled.
 */
#include "game/ui/OnBoardingUIButton.h"

#include "game/powerups/PowerupButton.h"

namespace Grainfall::UI {

std::function<void(bool)> OnBoardingUIButton::blockPieceInput;

namespace {
void BlockTray(bool value) {
    if (OnBoardingUIButton::blockPieceInput) OnBoardingUIButton::blockPieceInput(value);
}
} // namespace

void OnBoardingUIButton::OnEnable() {
    // Unsubscribing first keeps a single subscription, so one press is not handled twice.
    PowerupButton::OnClickedPowerup.Unsubscribe(this);
    PowerupButton::OnClickedPowerup.Subscribe(this, [this](PowerUp pressed) { ClickedButton(pressed); });
}

void OnBoardingUIButton::OnDisable() { PowerupButton::OnClickedPowerup.Unsubscribe(this); }

void OnBoardingUIButton::Activate() {
    if (CanvasGroupFader* f = fader.Get()) f->FadeIn(false);
    Active = true;
    BlockTray(true);
}

void OnBoardingUIButton::Deactivate(bool immediately) {
    if (CanvasGroupFader* f = fader.Get()) f->FadeOut(immediately);
    Active = false;
    BlockTray(false);
}

void OnBoardingUIButton::ClickedButton(PowerUp powerUp) {
    // Presses of other power-ups, or with no hint active, leave the tray's hold unchanged.
    if (Active && powerUp == power) Deactivate(false);
}

} // namespace Grainfall::UI
