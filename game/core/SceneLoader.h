#pragma once
// Loads a scene by name in the background and switches to it half a second after it is ready;
// bound to interface buttons.
#include <string>

#include "engine/core/Component.h"

class SceneLoader : public engine::Component {
public:
    // Seconds between the load being ready and the switch.
    static constexpr float ActivationDelay = 0.5f;

    void LoadScene(const std::string& name);

private:
    engine::Routine Load(std::string name);
};
