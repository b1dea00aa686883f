#pragma once
// The older family of restyling components: each holds a small table indexed by the legacy theme
// and applies the entry of the active legacy theme (always Dark) whenever it is enabled.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/render/ParticleSystem.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Graphic.h"
#include "game/themes/OldThemeManager.h"

namespace Grainfall::Themes {

// Colours indexed by legacy theme value.
struct ColorGroup {
    std::vector<engine::Color> colors;
};

class ThemeListener : public engine::Component {
public:
    bool isOnEnable = false;
    bool isListening = false;

    virtual void OnChangeTheme(OldTheme theme) = 0;
    void StartListening();
    void StopListening();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// A 2D sprite renderer: a sprite drawn in the world with a colour.
class SpriteRenderer : public engine::Component {
public:
    std::shared_ptr<engine::Sprite> sprite;
    engine::Color color = engine::Color::white();
};

class ThemeListenerColorProperty : public ThemeListener {
public:
    // Another component on the same object whose colour follows the theme: a camera (its
    // background), an interface graphic, a sprite renderer or a particle system (its start colour).
    engine::Ref<engine::Component> component;
    std::shared_ptr<const ColorGroup> colorGroup;
    int typeIndex = -1;

    int GetTypeIndex() const;
    engine::Color Color() const;
    void Color(const engine::Color& value);
    void OnChangeTheme(OldTheme theme) override;
    // 0.15 s from the current colour to `newColor`, once per frame.
    engine::Routine ChangeColor(engine::Color newColor);

protected:
    void Awake() override;
};

class ThemeListenerImage : public ThemeListener {
public:
    engine::Ref<engine::Image> image;
    std::vector<std::shared_ptr<engine::Sprite>> themeSprites;
    void OnChangeTheme(OldTheme theme) override;
};

class ThemeListenerImageColor : public ThemeListener {
public:
    engine::Ref<engine::Image> image;
    std::vector<engine::Color> themeColors;
    void OnChangeTheme(OldTheme theme) override;
};

class ThemeListenerSpriteRenderer : public ThemeListener {
public:
    engine::Ref<SpriteRenderer> image;
    std::vector<std::shared_ptr<engine::Sprite>> themeSprites;
    void OnChangeTheme(OldTheme theme) override;
};

// Start colour of a particle system: random between the two groups' entries.
class ThemeListenerParticleGradient : public ThemeListener {
public:
    engine::Ref<engine::ParticleSystem> particle;
    std::shared_ptr<const ColorGroup> colorGroup;
    std::shared_ptr<const ColorGroup> colorGroupB;
    void OnChangeTheme(OldTheme theme) override;
};

} // namespace Grainfall::Themes
