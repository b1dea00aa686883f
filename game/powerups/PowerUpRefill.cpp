#include "game/powerups/PowerUpRefill.h"

#include <string>
#include <utility>

#include "game/core/GameManager.h"
#include "game/localization/TranslationManager.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PurchaseConfirmationScreen.h"

namespace Grainfall::UI {

void GrantPowerUpRefill(PowerUp powerUp, GameState held, PowerUpPurchaseConfirmationScreen* confirmation,
                        std::shared_ptr<engine::Sprite> icon, std::function<void()> resume) {
    if (GameManager* controller = GameManager::instance) AddHeldStock(*controller, powerUp, held);
    if (!confirmation) confirmation = PowerUpPurchaseConfirmationScreen::Instance;
    if (!confirmation) {
        // Nothing to leave, so the game goes on at once.
        resume();
        return;
    }
    confirmation->Show();
    const std::string product = TranslationManager::TextOr(PowerUpNameKey(powerUp), std::string(ToString(powerUp)));
    confirmation->Set(std::move(icon), product + " x1", std::move(resume));
}

} // namespace Grainfall::UI
