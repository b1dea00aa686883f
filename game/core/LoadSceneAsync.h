#pragma once
// Loads the scene after the active one in the background and holds it until told to switch.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"

class LoadSceneAsync : public engine::Component {
public:
    std::shared_ptr<engine::AsyncOperation> sceneLoadOperation;

    // The active scene's build index plus one.
    static int NextScene();
    // The index is not used: the start-up only ever moves on to the next scene.
    void StartLoadingNextScene(int index);
    // Lets a started load switch scenes; nothing without one.
    void AllowSceneActivation();
};
