#pragma once
// The scenes in build order, the same for every platform: the start-up scene (splash, consent)
// first, which loads the game scene after it.
namespace Grainfall {

void RegisterScenes();

} // namespace Grainfall
