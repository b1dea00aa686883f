/*
 * Keeps single components in step with the legacy theme. While a listener is enabled it is
 * subscribed to OldThemeManager's event, and both that event and OnEnable end in OnChangeTheme,
 * which picks the table entry at the theme's numeric value. A table too short for the theme leaves
 * the component looking as it did. Sprites, image colours and particle colours are set at once;
 * the colour property fades unless it is being enabled or its object is inactive.
 */
#include "game/themes/ThemeListeners.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"

namespace Grainfall::Themes {

namespace {
// A table of two entries covers theme values 0 and 1 and an empty one covers none, so callers may
// index right after a true result.
bool Covers(size_t size, OldTheme theme) {
    const int index = static_cast<int>(theme);
    return index >= 0 && static_cast<size_t>(index) < size;
}
} // namespace

// The callback holds a bare pointer to this component, so StopListening must run before the
// component is destroyed.
void ThemeListener::StartListening() {
    OldThemeManager::onChangeTheme.Subscribe(this, [this](OldTheme theme) { OnChangeTheme(theme); });
    isListening = true;
}

void ThemeListener::StopListening() {
    OldThemeManager::onChangeTheme.Unsubscribe(this);
    isListening = false;
}

void ThemeListener::OnEnable() {
    StartListening();
    // Set only around this call, so a listener can tell being enabled from a later change and skip
    // its fade.
    isOnEnable = true;
    OnChangeTheme(OldThemeManager::ActiveTheme());
    isOnEnable = false;
}

void ThemeListener::OnDisable() { StopListening(); }

void ThemeListenerColorProperty::Awake() {
    typeIndex = GetTypeIndex();
    if (typeIndex == -1) engine::Log::Warning("Type not supported", this);
}

// Cameras, sprite renderers and particle systems must match exactly, while the cast also accepts
// classes derived from Graphic. The result picks the static_cast in both Color methods, so
// typeIndex must be computed again if component is set to another kind after Awake.
int ThemeListenerColorProperty::GetTypeIndex() const {
    const engine::Component* c = component.Get();
    if (!c) return -1;
    if (typeid(*c) == typeid(engine::Camera)) return 0;
    if (dynamic_cast<const engine::Graphic*>(c)) return 1;
    if (typeid(*c) == typeid(SpriteRenderer)) return 2;
    if (typeid(*c) == typeid(engine::ParticleSystem)) return 3;
    return -1;
}

engine::Color ThemeListenerColorProperty::Color() const {
    engine::Component* c = component.Get();
    if (!c) return engine::Color(0, 0, 0, 0);
    switch (typeIndex) {
    case 0: return static_cast<engine::Camera*>(c)->backgroundColor;
    case 1: return static_cast<engine::Graphic*>(c)->color;
    case 2: return static_cast<SpriteRenderer*>(c)->color;
    case 3: return static_cast<engine::ParticleSystem*>(c)->startColor.a;
    default: return engine::Color(0, 0, 0, 0);
    }
}

void ThemeListenerColorProperty::Color(const engine::Color& value) {
    engine::Component* c = component.Get();
    if (!c) return;
    switch (typeIndex) {
    case 0: static_cast<engine::Camera*>(c)->backgroundColor = value; break;
    case 1: static_cast<engine::Graphic*>(c)->color = value; break;
    case 2: static_cast<SpriteRenderer*>(c)->color = value; break;
    case 3: static_cast<engine::ParticleSystem*>(c)->startColor.SetColor(value); break;
    default: break;
    }
}

void ThemeListenerColorProperty::OnChangeTheme(OldTheme theme) {
    if (!colorGroup || !Covers(colorGroup->colors.size(), theme)) {
        engine::Log::Warning("The color group does not suport this theme", this);
        return;
    }
    if (!component) return;
    const engine::Color target = colorGroup->colors[static_cast<size_t>(theme)];
    if (gameObject()->activeInHierarchy() && !isOnEnable) {
        // Ends a fade still running, which would otherwise go on writing its own colour; the new
        // one starts from whatever blend is showing.
        StopAllCoroutines();
        StartCoroutine(ChangeColor(target));
    } else {
        Color(target);
    }
}

engine::Routine ThemeListenerColorProperty::ChangeColor(engine::Color newColor) {
    const engine::Color start = Color();
    float counter = 0;
    // Time is added before the colour is set, so the last pass goes beyond 0.15 and the clamp
    // lands it on newColor: frames of 0.06 s give 0.4, 0.8, then 1.2 cut to 1.
    while (counter <= 0.15f) {
        counter += engine::Time::deltaTime();
        Color(engine::Color::Lerp(start, newColor, std::clamp(counter / 0.15f, 0.0f, 1.0f)));
        co_await engine::NextFrame();
    }
}

void ThemeListenerImage::OnChangeTheme(OldTheme theme) {
    if (!Covers(themeSprites.size(), theme)) {
        engine::Log::Warning("The image does not suport this theme", this);
        return;
    }
    if (engine::Image* i = image.Get()) i->sprite = themeSprites[static_cast<size_t>(theme)];
}

void ThemeListenerImageColor::OnChangeTheme(OldTheme theme) {
    if (!Covers(themeColors.size(), theme)) {
        engine::Log::Warning("The image does not suport this theme", this);
        return;
    }
    if (engine::Image* i = image.Get()) i->color = themeColors[static_cast<size_t>(theme)];
}

void ThemeListenerSpriteRenderer::OnChangeTheme(OldTheme theme) {
    if (!Covers(themeSprites.size(), theme)) {
        engine::Log::Warning("The image does not suport this theme", this);
        return;
    }
    if (SpriteRenderer* s = image.Get()) s->sprite = themeSprites[static_cast<size_t>(theme)];
}

void ThemeListenerParticleGradient::OnChangeTheme(OldTheme theme) {
    engine::ParticleSystem* p = particle.Get();
    // The groups hold an entry for every legacy theme in use; a shorter one is a content fault
    // that must not read past its end.
    if (!p || !colorGroup || !colorGroupB || !Covers(colorGroup->colors.size(), theme) ||
        !Covers(colorGroupB->colors.size(), theme))
        return;
    // Both groups passed the range check, so one index serves both.
    const auto i = static_cast<size_t>(theme);
    p->startColor.SetRandomBetween(colorGroup->colors[i], colorGroupB->colors[i]);
}

} // namespace Grainfall::Themes
