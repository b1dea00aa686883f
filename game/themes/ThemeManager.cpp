/*
 * Holds the active theme in one shared record and tells listeners whenever it is applied. Awake
 * takes the theme from GameStats, looks up its preset and runs the waiting OnInitialize callbacks;
 * Start then raises the first event through ChangeTheme. The table should hold its presets by
 * then, since only Awake and ChangeTheme look the preset up.
 */
#include "game/themes/ThemeManager.h"

#include <utility>

#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "game/core/GameStats.h"

namespace Grainfall::Themes {

namespace {

// Lives apart from any manager, so the initialized flag, theme and preset remain when the instance
// is gone; an OnInitialize callback may therefore run while Instance() is null.
struct SharedState {
    bool initialized = false;
    std::vector<std::function<void()>> onInitialized;
    engine::Ref<ThemeManager> instance;
    Theme currentTheme = Theme::LightWood;
    ThemePresetPtr currentPreset;
};

SharedState& Shared() {
    static SharedState state;
    return state;
}

} // namespace

engine::Event<ThemePresetPtr> ThemeManager::OnThemeChanged;

ThemeManager::ThemeManager() : themeHolder(CreateTable({})) {}

bool ThemeManager::Initialized() { return Shared().initialized; }
ThemeManager* ThemeManager::Instance() { return Shared().instance.Get(); }
Theme ThemeManager::CurrentTheme() { return Shared().currentTheme; }
Theme ThemeManager::ActiveTheme() { return Instance() ? CurrentTheme() : GameStats::Instance().activeTheme; }
const ThemePresetPtr& ThemeManager::CurrentThemePreset() { return Shared().currentPreset; }

void ThemeManager::OnInitialize(std::function<void()> action) {
    if (!action) return;
    if (Shared().initialized)
        action();
    else
        Shared().onInitialized.push_back(std::move(action));
}

void ThemeManager::ChangeTheme(Theme theme) {
    // State and record are written before the event is raised, so listeners that read them see the
    // new theme.
    SharedState& s = Shared();
    s.currentTheme = theme;
    s.currentPreset = FindThemePresetForTheme(theme);
    GameStats::Instance().activeTheme = theme;
    // A copy: a listener may change the theme again while this dispatch runs.
    OnThemeChanged.Invoke(ThemePresetPtr(s.currentPreset));
}

// A matching row ends the search even when its preset is null; the first row stands in only if the
// theme has no row at all.
ThemePresetPtr ThemeManager::FindThemePresetForTheme(Theme theme) const {
    for (const ThemeHolder& row : themeHolder)
        if (row.theme == theme) return row.preset;
    return themeHolder.empty() ? nullptr : themeHolder.front().preset;
}

// The index itself is cast to a theme, which relies on rows in enumeration order. With nine rows
// it goes 7, 8, 0.
void ThemeManager::SetNextTheme() {
    ++currentIndex;
    if (currentIndex >= static_cast<int>(themeHolder.size())) currentIndex = 0;
    ChangeTheme(static_cast<Theme>(currentIndex));
}

std::vector<ThemeManager::ThemeHolder> ThemeManager::CreateTable(const std::vector<ThemePresetPtr>& presets) {
    std::vector<ThemeHolder> rows;
    for (int i = 0; i < ThemeCount; ++i) {
        const Theme theme = static_cast<Theme>(i);
        ThemeHolder row{std::string(ToString(theme)), theme, nullptr};
        // The first match wins when two presets name the same theme; null entries are passed over.
        for (const ThemePresetPtr& preset : presets)
            if (preset && preset->theme == theme) {
                row.preset = preset;
                break;
            }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ThemeManager::OnValidate() {
    for (ThemeHolder& row : themeHolder) row.name = std::string(ToString(row.theme));
}

// Drops waiting callbacks and listeners too, but leaves the theme in GameStats, so the next Awake
// starts from it.
void ThemeManager::ResetStaticState() {
    SharedState& s = Shared();
    s = SharedState{};
    OnThemeChanged.Clear();
}

void ThemeManager::Awake() {
    SharedState& s = Shared();
    s.currentTheme = GameStats::Instance().activeTheme;
    s.currentPreset = FindThemePresetForTheme(s.currentTheme);
    s.instance = this;
    s.initialized = true;
    // Taken out first so the list is empty however the callbacks behave; any callback registered
    // from inside runs at once, since the manager now counts as initialised.
    std::vector<std::function<void()>> pending = std::move(s.onInitialized);
    s.onInitialized.clear();
    for (auto& action : pending) action();
}

void ThemeManager::Start() { ChangeTheme(CurrentTheme()); }

void ThemeManager::Update() {
    if (debugCycleKey && engine::Input::GetKeyDown(engine::KeyCode::T)) SetNextTheme();
}

} // namespace Grainfall::Themes
