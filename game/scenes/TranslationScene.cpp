// The translation manager of the game scene.
#include "game/scenes/GameSceneParts.h"

namespace Grainfall {

void BuildTranslation(GameSceneParts& /*parts*/) {}

} // namespace Grainfall
