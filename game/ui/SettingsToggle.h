#pragma once
// Binds a switch of the settings screen to a flag of the progress record: shown from the record,
// stored, applied and saved when the player flips it, with a click sound and a selection haptic.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameEnums.h"

namespace Grainfall::UI {

class SettingsToggle : public engine::Component {
public:
    enum class Setting : std::int32_t { Sounds = 0, NightMode = 1, Haptic = 2, Notifications = 3, GooglePlayServices = 4 };

    // Settings keys: night mode was switched on at least once (the reminders read it), and the
    // theme chosen before night mode, brought back when it goes off.
    static constexpr const char* PREFS_DARK_THEME_USED = "DarkThemeUsed";
    static constexpr const char* PREFS_THEME_BEFORE_NIGHT = "theme-before-night-mode";

    Setting setting = Setting::Sounds;
    engine::Ref<engine::Toggle> toggle;
    // True only while the stored value is being shown.
    bool onEnable = false;

    void LoadStateFromGameStats();
    void OnValueChange(bool active);

    // Night mode on: the dark theme, remembering the one it replaces; off: that theme again.
    static void ApplyNightMode(bool on);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
};

} // namespace Grainfall::UI
