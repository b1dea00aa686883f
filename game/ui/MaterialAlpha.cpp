/*
 * Finds the nearest group above each object, caches it along with the parent it was found from,
 * and multiplies opacities up that chain before writing them to the renderer.
 */
#include "game/ui/MaterialAlpha.h"

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"

using namespace engine;

namespace {
MaterialAlphaGroup* NearestGroupAbove(const Transform* t) {
    for (Transform* p = t->parent(); p; p = p->parent())
        if (auto* g = p->gameObject()->GetComponent<MaterialAlphaGroup>()) return g;
    return nullptr;
}
} // namespace

void MaterialAlphaGroup::RefreshRelative() {
    lastParent_ = transform()->parent();
    relative = NearestGroupAbove(transform());
}

float MaterialAlphaGroup::Alpha() {
    if (transform()->parent() != lastParent_) RefreshRelative();
    // The recursion ends at the group with none above it: 0.5 inside 0.5 gives 0.25.
    return relative ? alpha * relative->Alpha() : alpha;
}

void MaterialAlphaController::RefreshRelative() {
    lastParent_ = transform()->parent();
    relative = NearestGroupAbove(transform());
}

void MaterialAlphaController::Awake() {
    colorID = "_Color";
    RefreshRelative();
}

void MaterialAlphaController::LateUpdate() {
    if (transform()->parent() != lastParent_) RefreshRelative();
    const float a = relative ? relative->Alpha() : 1.0f;
    if (!renderer) return;
    // The block is read back first so that other overrides on this renderer are kept.
    renderer->GetPropertyBlock(block);
    block.SetColor(colorID, Color(1, 1, 1, Mathf::Clamp01(a)));
    renderer->SetPropertyBlock(block);
}
