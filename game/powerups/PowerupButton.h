#pragma once
// A board power-up button: shows the stock on its 3D push button, chooses Rotate, Destroy or Swap,
// runs Undo at once, and opens the refill offer when the stock is empty.
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "game/core/GameEnums.h"

namespace Grainfall::UI {

class PowerupButton : public engine::Component {
public:
    // Raised after a click that selected a power-up or ran Undo.
    static inline engine::Event<PowerUp> OnClickedPowerup;

    PowerUp powerUp = PowerUp::None;
};

} // namespace Grainfall::UI
