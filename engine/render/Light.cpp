/*
 * Tracks enabled lights in one shared list of raw pointers, in the order they were enabled.
 */
#include "engine/render/Light.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<Light*>& Active() {
    static std::vector<Light*> list;
    return list;
}
} // namespace

const std::vector<Light*>& Light::ActiveLights() { return Active(); }

void Light::OnEnable() {
    // Enabling twice keeps one entry and its place in the order.
    if (std::find(Active().begin(), Active().end(), this) == Active().end()) Active().push_back(this);
}

// Does nothing for a light that is not listed.
void Light::OnDisable() {
    auto& list = Active();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

} // namespace engine
