// The power-up controls: board buttons, feedback overlay, refill offer.
#include "game/scenes/GameSceneParts.h"

namespace Grainfall {

void BuildPowerupControls(GameSceneParts& /*parts*/) {}

} // namespace Grainfall
