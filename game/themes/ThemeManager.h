#pragma once
// The active theme. A manager holds the table from theme to preset; the active theme and its
// preset are program-wide state that outlives scenes, and every (re)application raises
// OnThemeChanged so restyling components never poll. The active theme is kept in the progress
// record in memory; whoever changes it saves the record.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "game/core/GameEnums.h"
#include "game/themes/ThemePreset.h"

namespace Grainfall::Themes {

class ThemeManager : public engine::Component {
public:
    struct ThemeHolder {
        std::string name; // always the name of `theme`
        Theme theme = Theme::LightWood;
        ThemePresetPtr preset;
    };

    // One row per theme in enumeration order, without presets, as a new manager starts.
    ThemeManager();

    std::vector<ThemeHolder> themeHolder;
    // Where the debug key stands; independent of the active theme.
    int currentIndex = 0;
    // Key T cycles the themes; builds for players may switch it off.
    bool debugCycleKey = true;

    static bool Initialized();
    // The most recently created manager; null once it is gone.
    static ThemeManager* Instance();
    static Theme CurrentTheme();
    // The theme in play: the scene's manager knows it; without one the progress record does.
    static Theme ActiveTheme();
    static const ThemePresetPtr& CurrentThemePreset();
    static engine::Event<ThemePresetPtr> OnThemeChanged;

    // At once when a manager has been created, else when the next one is. An empty action is ignored.
    static void OnInitialize(std::function<void()> action);

    // Also when `theme` is already active, so listeners can be re-styled on demand. Writes the
    // record in memory only.
    void ChangeTheme(Theme theme);
    // The first matching row's preset, or the first row's when none matches.
    ThemePresetPtr FindThemePresetForTheme(Theme theme) const;
    void SetNextTheme();

    // The rows for these presets, one per theme in enumeration order; a theme without a preset
    // gets a row without one.
    static std::vector<ThemeHolder> CreateTable(const std::vector<ThemePresetPtr>& presets);
    // After the table was edited: every row is labelled with its theme's name again.
    void OnValidate();

    // Back to the state before any manager existed (tests, full reset).
    static void ResetStaticState();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};

} // namespace Grainfall::Themes
