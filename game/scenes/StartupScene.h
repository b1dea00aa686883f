#pragma once
// The start-up scene, built in code: the splash with the game's animated logo and its sound, the
// consent question over it, and the components that load the game scene behind them.
#include "engine/core/Scene.h"

namespace Grainfall {

// Registered by the app as the scene "Startup", build index 0.
void BuildStartupScene(engine::Scene& scene);

// Seconds the logo animation plays before the consent question comes in.
inline constexpr float SplashAnimationLength = 1.5f;

} // namespace Grainfall
