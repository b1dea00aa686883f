/*
 * Turns a press into a theme change and a saved record, and keeps the button's mark in step with
 * the active theme. A press does not set the mark itself: that comes through OnThemeChanged, or
 * from the progress record on enable. The click handler stays from Awake to OnDestroy, the theme
 * handler only while the button is enabled.
 */
#include "game/themes/ThemeButton.h"

#include "engine/log/Log.h"
#include "game/core/GameStats.h"
#include "game/themes/ThemeManager.h"

namespace Grainfall::Themes {

void ThemeButton::SetSelected(bool selected) {
    isSelected = selected;
    if (engine::GameObject* text = SelectedText.Get()) text->SetActive(selected);
    if (engine::GameObject* outline = Outline.Get()) outline->SetActive(selected);
}

void ThemeButton::LoadState() { SetSelected(theme == GameStats::Instance().activeTheme); }

void ThemeButton::OnUpdateTheme(const ThemePresetPtr& /*preset*/) { SetSelected(theme == ThemeManager::CurrentTheme()); }

void ThemeButton::OnClick() {
    if (isSelected) return;
    ThemeManager* manager = ThemeManager::Instance();
    if (!manager) {
        engine::Log::Error("Theme button: no theme manager in the scene", this);
        return;
    }
    manager->ChangeTheme(theme);
    // The choice must outlive the run, and the record never saves itself.
    GameStats::Save();
}

void ThemeButton::Awake() {
    if (engine::Button* b = button.Get()) b->onClick.Subscribe(this, [this] { OnClick(); });
}

void ThemeButton::OnEnable() {
    // Catches up on a theme change that came while this button was disabled and unsubscribed.
    LoadState();
    ThemeManager::OnThemeChanged.Subscribe(this, [this](ThemePresetPtr preset) { OnUpdateTheme(preset); });
}

void ThemeButton::OnDisable() { ThemeManager::OnThemeChanged.Unsubscribe(this); }

void ThemeButton::OnDestroy() {
    if (engine::Button* b = button.Get()) b->onClick.Unsubscribe(this);
}

} // namespace Grainfall::Themes
