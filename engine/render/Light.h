#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace engine {

enum class LightType { Directional };

// A light shining along its transform's forward. The lit shader takes the first two active ones.
class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;

    static const std::vector<Light*>& ActiveLights();

protected:
    // Keep the active list; a subclass that overrides these calls them too.
    void OnEnable() override;
    void OnDisable() override;
};

// Scene-wide lighting values.
struct RenderSettings {
    // Added to every lit surface before the lights, times its colour.
    static inline Color ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
};

} // namespace engine
