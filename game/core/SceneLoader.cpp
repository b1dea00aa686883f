/*
 * Loads a named scene in a coroutine that holds activation back until the load is ready and a
 * delay has passed.
 */
#include "game/core/SceneLoader.h"

#include <memory>

#include "engine/core/Scene.h"

void SceneLoader::LoadScene(const std::string& name) { StartCoroutine(Load(name)); }

// The name is taken by value so the suspended coroutine owns its copy.
engine::Routine SceneLoader::Load(std::string name) {
    co_await engine::NextFrame();
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(name);
    if (!op) co_return; // the scene manager has logged the unknown name
    op->allowSceneActivation = false;
    while (!op->isDone()) {
        // The flag test lets the delay run only once.
        if (op->progress() >= 0.9f && !op->allowSceneActivation) {
            co_await engine::WaitForSeconds(ActivationDelay);
            op->allowSceneActivation = true;
        }
        co_await engine::NextFrame();
    }
}
