#include "game/powerups/PowerUpRefill.h"

#include <string>
#include <utility>

#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PurchaseConfirmationScreen.h"

namespace Grainfall::UI {
namespace {

// The stock change saves the record: it must carry the game the offer holds still, not the
// offer's pause, or quitting with the confirmation up would lose the game in progress.
void AddHeldStock(GameManager& controller, PowerUp powerUp, GameState held) {
    GameStats& stats = GameStats::Instance();
    const GameState shown = stats.gameState;
    stats.gameState = held;
    controller.AddPowerUp(powerUp, 1);
    stats.gameState = shown;
}

} // namespace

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
    confirmation->Set(std::move(icon), PowerUpName(powerUp) + " x1", std::move(resume));
}

} // namespace Grainfall::UI
