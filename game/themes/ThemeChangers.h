#pragma once
// Components that restyle their object whenever a theme is applied: block materials, the ambient
// light, the board object and interface colours; and the randomizer that turns a piece's blocks.
// None of them polls: they follow ThemeManager::OnThemeChanged.
#include <cstdint>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "game/themes/ThemePreset.h"

namespace Grainfall {
class CellAnimation;
}

namespace Grainfall::Themes {

class BaseThemeChanger : public engine::Component {
public:
    virtual void ThemeManagerInitialized();
    virtual void ThemeChanged(const ThemePresetPtr& theme);

protected:
    // Styled at once when a manager exists (or when the first one is made), then on every change.
    void OnEnable() override;
    void OnDisable() override;

private:
    bool initRequested_ = false;
};

// Swaps both material slots of a block's mesh and rebuilds the block's current look on them.
class BlockThemeChanger : public BaseThemeChanger {
public:
    engine::Ref<CellAnimation> animation; // may be absent
    engine::Ref<engine::MeshRenderer> meshRenderer;

    void ThemeChanged(const ThemePresetPtr& theme) override;
    // Only the materials: the look is being shown right now (this runs from the enable), and
    // rebuilding it from inside its own change would re-enter the block's animation.
    void ThemeManagerInitialized() override;
};

// Re-applies the scene's ambient light (white times `intensity`).
class EnvironmentThemeChanger : public BaseThemeChanger {
public:
    float intensity = 1;

    void ThemeChanged(const ThemePresetPtr& theme) override;
};

// Holds exactly one copy of the active theme's board object as its child.
class ThemeBasedSpawner : public BaseThemeChanger {
public:
    enum class ObjectType : std::int32_t { GameBoard = 0 };

    ObjectType type = ObjectType::GameBoard;
    engine::Ref<engine::GameObject> prevSpawnedObject;

    void ThemeChanged(const ThemePresetPtr& theme) override;
};

// Colours (and, where the preset has one, the sprite of) an interface graphic.
class ThemeChanger2D : public BaseThemeChanger {
public:
    enum class ObjectType : std::int32_t { InGameUI = 0, PowerupUI = 1 };

    engine::Ref<engine::Graphic> graphics;
    ObjectType type = ObjectType::InGameUI;

    void ThemeChanged(const ThemePresetPtr& theme) override;
};

// Applies a theme in a way the scene decides (a camera's background, a mesh's colour from the
// palette): the scene's own small restylers.
class ThemeChangerAction : public BaseThemeChanger {
public:
    std::function<void(const ThemePreset&)> apply;

    void ThemeChanged(const ThemePresetPtr& theme) override {
        if (theme && apply) apply(*theme);
    }
};

// Gives the blocks of the piece on the same object random quarter-turn orientations: each its own,
// or, under Neon, one shared by the whole piece.
class PeiceCellRandomizer : public engine::Component {
public:
    void ThemeChanged(const ThemePresetPtr& preset);
    void Randomize();
    // (90 a, 90 b, 0) degrees with a from {-1, 0, 1} and b from {0, 1, 2, 3}.
    static engine::Vector3 RandomRotation();

protected:
    void Start() override;
    void OnDisable() override;
};

} // namespace Grainfall::Themes
