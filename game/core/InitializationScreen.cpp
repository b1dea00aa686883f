/*
 * Runs the start-up: it begins loading the next scene, then holds back its activation until a
 * minimum time has passed, consent is settled and the important processes have finished. Awake
 * notes whether this is the first launch, Start may then write the launch marker, and the Sequence
 * coroutine does the waiting. The first-launch theme is picked after the waits, so a default theme
 * stored during them still counts.
 */
#include "game/core/InitializationScreen.h"

#include "game/services/AnalyticsManager.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/audio/AudioListener.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "game/core/GameStats.h"
#include "game/themes/ThemePreset.h"

using Grainfall::Themes::Theme;

InitializationScreen* InitializationScreen::instance = nullptr;

namespace {

// The result is a view into the caller's text, so it must not outlive that text. Text of blanks
// alone comes back empty.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

// Tries the text as a theme name first, then as a decimal number below ThemeCount. Blank, unknown
// or out-of-range text gives nullopt.
std::optional<Theme> InitializationScreen::ParseTheme(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return std::nullopt;
    if (const std::optional<Theme> named = Grainfall::Themes::ThemeFromName(text)) return named;
    std::string_view digits = text;
    // std::from_chars does not accept a leading plus, so "+1" is read as "1". A lone "+" leaves no
    // digits and fails below.
    if (digits.front() == '+') digits.remove_prefix(1);
    long long value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end must be reached as well: "1x" parses as 1 but stops at the x, and is refused.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value < 0 || value >= Grainfall::Themes::ThemeCount) return std::nullopt;
    return static_cast<Theme>(value);
}

// Changes the theme in the shared record without saving it. A missing or unreadable default falls
// through to LightWood, so a theme is set on either path.
void InitializationScreen::ChooseFirstLaunchTheme() {
    GameStats& stats = GameStats::Instance();
    if (!engine::Settings::HasKey(PREFS_DEFAULT_THEME)) {
        engine::Log::Warning(std::string(LOG_ID) + "Default theme - prefs not setted");
    } else if (const std::optional<Theme> theme =
                   ParseTheme(engine::Settings::GetString(PREFS_DEFAULT_THEME))) {
        stats.activeTheme = *theme;
        return;
    } else {
        engine::Log::Warning(std::string(LOG_ID) + "Default theme - failed to parse enum");
    }
    stats.activeTheme = Theme::LightWood;
    engine::Log::Info("Not able to get theme from firebase");
}

// Null entries are dropped here, which lets WaitForImportantProcesses use each pointer unchecked.
// A process added after that wait has ended no longer holds anything up.
void InitializationScreen::SubscribeProcess(const std::vector<ProcessPtr>& process) {
    for (const ProcessPtr& p : process)
        if (p) processes.push_back(p);
}

// Does not wait itself: it answers true once no important process is unfinished, and Sequence
// polls it. With no processes at all it is true at once.
bool InitializationScreen::WaitForImportantProcesses() const {
    return std::none_of(processes.begin(), processes.end(),
                        [](const ProcessPtr& p) { return p->important && !p->finished(); });
}

void InitializationScreen::Awake() {
    if (instance && instance != this && !instance->IsDestroyed())
        engine::Log::Warning(std::string(LOG_ID) + "a second start-up screen takes over", this);
    instance = this;
    // Must be read before Start, which may write this very key; afterwards a first launch would
    // look like a later one.
    firstOpen = !engine::Settings::HasKey(PREFS_FIRST_TIME_OPEN);
}

void InitializationScreen::Start() {
    // The launch marker is the analytics component's to write (with the install report); a start-up
    // without one writes it, or every launch would count as the first and reset the player's theme.
    if (!AnalyticsManager::instance && !engine::Settings::HasKey(PREFS_FIRST_TIME_OPEN))
        engine::Settings::SetInt(PREFS_FIRST_TIME_OPEN, 1);
    StartCoroutine(Sequence());
}

void InitializationScreen::OnDestroy() {
    // A screen that has been replaced must not clear the pointer to its successor when it is
    // destroyed.
    if (instance == this) instance = nullptr;
}

bool InitializationScreen::ConsentSettled() const {
    const ConsentManager* consent = consentManager.Get();
    // Without a consent component there is nobody to ask: the start-up must not hang on it.
    return !consent || consent->ConsentGiven;
}

engine::Routine InitializationScreen::Sequence() {
    engine::AudioListener::volume(GameStats::Instance().sfxOn ? 1.0f : 0.0f);
    co_await engine::WaitForFixedUpdate();

    LoadSceneAsync* loader = loadScene.Get();
    if (!loader) {
        engine::Log::Error(std::string(LOG_ID) + "no scene loader, the start-up cannot go on", this);
        co_return;
    }
    loader->StartLoadingNextScene(LoadSceneAsync::NextScene());
    loadStartedAt_ = engine::Time::timeSinceStartScaled();
    // Loading has already been started, so it can go on during this time. A negative setting
    // counts as no wait.
    co_await engine::WaitForSeconds(std::max(0.0f, timeAlloted));

    // Checked before waiting, so a question settled early costs no extra frame.
    if (!ConsentSettled()) co_await engine::WaitUntil([this] { return ConsentSettled(); });
    if (!WaitForImportantProcesses())
        co_await engine::WaitUntil([this] { return WaitForImportantProcesses(); });

    if (firstOpen) {
        ChooseFirstLaunchTheme();
    } else {
        engine::Log::Info(std::string(LOG_ID) + "keeping the stored theme " +
                          std::string(Grainfall::Themes::ToString(GameStats::Instance().activeTheme)));
    }
    // The loader is looked up again because it may have gone during the waits. The flag below is
    // set either way.
    if (LoadSceneAsync* l = loadScene.Get()) l->AllowSceneActivation();
    activationAllowed_ = true;
}
