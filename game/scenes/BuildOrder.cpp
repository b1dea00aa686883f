/*
 * Registers the two scene builders under their names; the order of the calls is the build order,
 * so Startup stays first.
 */
#include "game/scenes/BuildOrder.h"

#include "engine/core/Scene.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/StartupScene.h"

namespace Grainfall {

void RegisterScenes() {
    engine::SceneManager::AddToBuild("Startup", [](engine::Scene& scene) { BuildStartupScene(scene); });
    engine::SceneManager::AddToBuild("Game", [](engine::Scene& scene) { BuildGameScene(scene); });
}

} // namespace Grainfall
