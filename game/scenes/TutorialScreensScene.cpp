// The tutorial overlay, the end-of-tutorial screen and the onboarding hints.
#include "game/scenes/GameSceneParts.h"

namespace Grainfall {

void BuildTutorial(GameSceneParts& /*parts*/) {}

} // namespace Grainfall
