/*
 * Carries one setting between its switch and GameStats in both directions. OnEnable shows the
 * stored value each time the object is enabled, with onEnable raised meanwhile; a change of the
 * switch goes through OnValueChange, which stores it, applies it and saves. Night mode also
 * changes the theme and keeps the replaced one in the engine's settings.
 */
#include "game/ui/SettingsToggle.h"

#include "engine/audio/AudioListener.h"
#include "engine/storage/Settings.h"
#include "game/audio/Haptics.h"
#include "game/audio/SFX.h"
#include "game/core/GameStats.h"
#include "game/notifications/LocalNotificationsManager.h"
#include "game/themes/ThemeManager.h"

namespace Grainfall::UI {

using Themes::Theme;
using Themes::ThemeManager;

void SettingsToggle::Awake() {
    if (!toggle) toggle = gameObject()->GetComponent<engine::Toggle>();
    if (engine::Toggle* t = toggle.Get()) t->onValueChanged.Subscribe(this, [this](bool on) { OnValueChange(on); });
}

void SettingsToggle::OnDestroy() {
    if (engine::Toggle* t = toggle.Get()) t->onValueChanged.Unsubscribe(this);
}

void SettingsToggle::OnEnable() {
    // A change event raised while the stored value is being shown still goes through
    // OnValueChange, but this flag keeps it from clicking and vibrating.
    onEnable = true;
    LoadStateFromGameStats();
    onEnable = false;
}

void SettingsToggle::LoadStateFromGameStats() {
    engine::Toggle* t = toggle.Get();
    if (!t) return;
    const GameStats& stats = GameStats::Instance();
    switch (setting) {
    case Setting::Sounds:
        t->isOn(stats.sfxOn);
        // Sounds and haptics are applied here as well as shown, so enabling the switch brings the
        // engine in line with the record.
        engine::AudioListener::volume(stats.sfxOn ? 1.0f : 0.0f);
        break;
    case Setting::NightMode: t->isOn(stats.darkThemeOn); break;
    case Setting::Haptic:
        ::Haptics::Active(stats.hapticsOn);
        t->isOn(stats.hapticsOn);
        break;
    case Setting::Notifications: t->isOn(stats.notificationsOn); break;
    default: t->isOn(false); break;
    }
}

void SettingsToggle::OnValueChange(bool active) {
    GameStats& stats = GameStats::Instance();
    switch (setting) {
    case Setting::Notifications: stats.ToggleNotification(active); break;
    case Setting::Haptic:
        stats.hapticsOn = active;
        ::Haptics::Active(active);
        break;
    case Setting::Sounds:
        stats.sfxOn = active;
        engine::AudioListener::volume(active ? 1.0f : 0.0f);
        break;
    case Setting::NightMode:
        // Stored, so the switch shows the same on the next visit, and applied.
        if (stats.darkThemeOn != active) {
            // Only a real change gets here: applying night mode twice would store the dark theme
            // as the one to bring back.
            stats.darkThemeOn = active;
            ApplyNightMode(active);
        }
        break;
    case Setting::GooglePlayServices: break;
    }
    // Comes after the setting is applied, so the click plays at the new volume: 1 when sounds were
    // just switched on, 0 when switched off.
    if (!onEnable) {
        SFX::Play("toggle-on");
        ::Haptics::Vibrate(engine::HapticType::Selection);
    }
    GameStats::Save();
}

void SettingsToggle::ApplyNightMode(bool on) {
    ThemeManager* manager = ThemeManager::Instance();
    GameStats& stats = GameStats::Instance();
    if (on) {
        // Must be stored before the theme changes, as activeTheme is overwritten below. From
        // LightWood, switching on stores LightWood and moves to DarkWood, and switching off
        // returns to LightWood.
        engine::Settings::SetInt(PREFS_THEME_BEFORE_NIGHT, static_cast<int>(stats.activeTheme));
        LocalNotificationsManager::DarkThemeUsed();
        if (manager) manager->ChangeTheme(Theme::DarkWood);
        else stats.activeTheme = Theme::DarkWood;
        return;
    }
    int before = engine::Settings::GetInt(PREFS_THEME_BEFORE_NIGHT, static_cast<int>(Theme::LightWood));
    // A stored number outside the theme range falls back to LightWood, so the casts below get a
    // valid theme.
    if (before < 0 || before >= Themes::ThemeCount) before = static_cast<int>(Theme::LightWood);
    // A theme picked while night mode was on stays: the player chose it over the dark one.
    if (stats.activeTheme != Theme::DarkWood) return;
    // Without a theme manager only the record changes.
    if (manager) manager->ChangeTheme(static_cast<Theme>(before));
    else stats.activeTheme = static_cast<Theme>(before);
}

} // namespace Grainfall::UI
