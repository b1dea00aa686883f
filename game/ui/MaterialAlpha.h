#pragma once
// Opacity for 3D objects: groups multiply down the hierarchy, and a controller applies the result
// to its renderer as a per-renderer colour override, never touching the shared materials.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

class MaterialAlphaGroup : public engine::Component {
public:
    float alpha = 1;
    engine::Ref<MaterialAlphaGroup> relative;

    float Alpha();
    // Nearest group on an ancestor (not this object), refreshed when the parent changes.
    void RefreshRelative();

protected:
    void OnEnable() override { RefreshRelative(); }

private:
    const engine::Transform* lastParent_ = nullptr;
};

class MaterialAlphaController : public engine::Component {
public:
    engine::Ref<engine::Renderer> renderer;
    std::string colorID;
    engine::MaterialPropertyBlock block;
    engine::Ref<MaterialAlphaGroup> relative;

    void RefreshRelative();

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    const engine::Transform* lastParent_ = nullptr;
};
