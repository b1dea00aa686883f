#pragma once
// Events of the game that components below the controller listen to: declared here, apart from
// the controller that raises them, so a listener need not know the controller.
#include "engine/events/Event.h"
#include "game/core/GameEnums.h"

struct GameEvents {
    // A power-up unit was spent (GameManager::onUsePowerUp is this event).
    static inline engine::Event<PowerUp> onUsePowerUp;
};
