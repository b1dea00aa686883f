// The end of a game: revive offer and score screen.
#include "game/scenes/GameSceneParts.h"

namespace Grainfall {

void BuildEndScreen(GameSceneParts& /*parts*/) {}

} // namespace Grainfall
