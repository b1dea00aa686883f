/*
 * Starts a background load and keeps its operation, so that a later call can release the scene
 * switch.
 */
#include "game/core/LoadSceneAsync.h"

#include "engine/log/Log.h"

int LoadSceneAsync::NextScene() { return engine::SceneManager::GetActiveScene().buildIndex() + 1; }

void LoadSceneAsync::StartLoadingNextScene(int /*index*/) {
    sceneLoadOperation = engine::SceneManager::LoadSceneAsync(NextScene());
    if (!sceneLoadOperation) {
        engine::Log::Error("LoadSceneAsync: there is no scene after the active one", this);
        return;
    }
    // Set right after the start, before the load can finish and switch by itself.
    sceneLoadOperation->allowSceneActivation = false;
}

void LoadSceneAsync::AllowSceneActivation() {
    if (sceneLoadOperation) sceneLoadOperation->allowSceneActivation = true;
}
