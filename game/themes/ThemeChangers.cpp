/*
 * Restyles scene objects from the current theme preset. BaseThemeChanger does the wiring: OnEnable
 * asks ThemeManager for a call to ThemeManagerInitialized, which by default passes the current
 * preset to ThemeChanged, and subscribes ThemeChanged to later changes until OnDisable. The
 * derived changers override these hooks, while PeiceCellRandomizer stands apart and subscribes in
 * its own Start. A preset may be null, so the overrides that read one check it first.
 */
#include "game/themes/ThemeChangers.h"

#include <vector>

#include "engine/random/Random.h"
#include "engine/render/Light.h"
#include "game/board/CellAnimation.h"
#include "game/board/Piece.h"
#include "game/themes/ThemeManager.h"

namespace Grainfall::Themes {

void BaseThemeChanger::OnEnable() {
    // A callback left waiting from an earlier enable still runs once; registering again would
    // style the object twice from the same manager creation.
    if (!initRequested_) {
        // True only while waiting for a first manager; with one already there it stays false, so
        // the next enable styles the object again.
        initRequested_ = !ThemeManager::Initialized();
        // The callback can run long after this call, so it holds a Ref and does nothing if the
        // component is gone by then.
        engine::Ref<BaseThemeChanger> self = this;
        ThemeManager::OnInitialize([self] {
            if (BaseThemeChanger* changer = self.Get()) {
                changer->initRequested_ = false;
                changer->ThemeManagerInitialized();
            }
        });
    }
    ThemeManager::OnThemeChanged.Subscribe(this, [this](ThemePresetPtr preset) { ThemeChanged(preset); });
}

void BaseThemeChanger::OnDisable() { ThemeManager::OnThemeChanged.Unsubscribe(this); }

void BaseThemeChanger::ThemeManagerInitialized() { ThemeChanged(ThemeManager::CurrentThemePreset()); }

void BaseThemeChanger::ThemeChanged(const ThemePresetPtr& /*theme*/) {}

void BlockThemeChanger::ThemeChanged(const ThemePresetPtr& theme) {
    if (!theme) return;
    if (engine::MeshRenderer* renderer = meshRenderer.Get())
        renderer->sharedMaterials = {theme->preset3D.BlockMaterial, theme->preset3D.BlockCornerMaterial};
    // Comes after the material swap, so that the look is rebuilt on the new materials.
    if (CellAnimation* anim = animation.Get()) anim->ReInitialize();
}

void BlockThemeChanger::ThemeManagerInitialized() {
    const ThemePresetPtr& theme = ThemeManager::CurrentThemePreset();
    if (!theme) return;
    if (engine::MeshRenderer* renderer = meshRenderer.Get())
        renderer->sharedMaterials = {theme->preset3D.BlockMaterial, theme->preset3D.BlockCornerMaterial};
}

void EnvironmentThemeChanger::ThemeChanged(const ThemePresetPtr& /*theme*/) {
    engine::RenderSettings::ambientLight = engine::Color(intensity, intensity, intensity, intensity);
}

void ThemeBasedSpawner::ThemeChanged(const ThemePresetPtr& theme) {
    // Collected before anything is destroyed, because removing a child could change the list being
    // walked.
    std::vector<engine::GameObject*> children;
    for (engine::Transform* child : transform()->children()) children.push_back(child->gameObject());
    for (engine::GameObject* child : children) engine::DestroyImmediate(child);
    // Catches an earlier board that no longer sits under this object.
    if (engine::GameObject* previous = prevSpawnedObject.Get()) engine::DestroyImmediate(previous);
    prevSpawnedObject = nullptr;
    if (!theme || !theme->preset3D.GameBoardTemplate) return;
    engine::GameObject* board = theme->preset3D.GameBoardTemplate.Instantiate(transform());
    if (!board) return;
    board->transform()->localPosition(engine::Vector3(0, 0, 0));
    prevSpawnedObject = board;
}

void ThemeChanger2D::ThemeChanged(const ThemePresetPtr& theme) {
    engine::Graphic* graphic = graphics.Get();
    if (!graphic || !theme) return;
    const Preset2D& look = type == ObjectType::PowerupUI ? theme->preset2D.powerupUI : theme->preset2D.inGameUI;
    // A preset without a sprite leaves the graphic's present one and changes only the colour.
    if (look.sprite)
        if (auto* image = dynamic_cast<engine::Image*>(graphic)) image->sprite = look.sprite;
    graphic->color = look.color;
}

void PeiceCellRandomizer::Start() {
    Randomize();
    ThemeManager::OnThemeChanged.Subscribe(this, [this](ThemePresetPtr preset) { ThemeChanged(preset); });
}

void PeiceCellRandomizer::OnDisable() { ThemeManager::OnThemeChanged.Unsubscribe(this); }

void PeiceCellRandomizer::ThemeChanged(const ThemePresetPtr& /*preset*/) { Randomize(); }

void PeiceCellRandomizer::Randomize() {
    Piece* piece = gameObject()->GetComponent<Piece>();
    if (!piece) return;
    const bool shared = ThemeManager::CurrentTheme() == Theme::Neon;
    // Drawn once before the loop, so that under Neon the cells all get the same turn.
    const engine::Vector3 one = shared ? RandomRotation() : engine::Vector3();
    for (const engine::Ref<Cell>& ref : piece->cells)
        if (Cell* cell = ref.Get()) cell->transform()->localEulerAngles(shared ? one : RandomRotation());
}

engine::Vector3 PeiceCellRandomizer::RandomRotation() {
    // The upper bounds are exclusive. For example, a = -1 and b = 3 give (-90, 270, 0).
    const int a = engine::Random::Range(-1, 2);
    const int b = engine::Random::Range(0, 4);
    return engine::Vector3(90.0f * static_cast<float>(a), 90.0f * static_cast<float>(b), 0);
}

} // namespace Grainfall::Themes
