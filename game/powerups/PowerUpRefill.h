#pragma once
// What both kinds of power-up button give for a watched refill video.
#include <functional>
#include <memory>

#include "game/core/GameEnums.h"

namespace engine {
struct Sprite;
}
class PowerUpPurchaseConfirmationScreen;

namespace Grainfall::UI {

// One more of the power-up (saved with the game in the state `held` it had before the offer
// opened), then the confirmation that names it (`confirmation`, else the scene's); `resume` runs
// once that is closed, or at once when there is none to show.
void GrantPowerUpRefill(PowerUp powerUp, GameState held, PowerUpPurchaseConfirmationScreen* confirmation,
                        std::shared_ptr<engine::Sprite> icon, std::function<void()> resume);

} // namespace Grainfall::UI
