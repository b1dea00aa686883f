/*
 * Decides from counters kept in Settings whether the rate-us prompt is due, then shows, counts and
 * hides it. CheckIfToShowScreen works on the one registered Instance and leads to ShowScreen; both
 * button handlers end in Hide. Showing and hiding share Fade, which keeps one FadeRoutine running
 * at a time. The games-played count has to be current before the check.
 */
#include "game/rating/RatingScreen.h"

#include <algorithm>
#include <string>

#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "game/services/AnalyticsManager.h"

namespace Lumora::UI {

using engine::Settings;

RatingScreen* RatingScreen::Instance = nullptr;
bool RatingScreen::Visible = false;

int RatingScreen::First() { return Settings::GetInt(FIRST_KEY, DEFAULT_FIRST); }
void RatingScreen::First(int value) { Settings::SetInt(FIRST_KEY, value); }
int RatingScreen::Frequency() { return Settings::GetInt(FREQUENCY_KEY, DEFAULT_FREQUENCY); }
void RatingScreen::Frequency(int value) { Settings::SetInt(FREQUENCY_KEY, value); }
int RatingScreen::Max() { return Settings::GetInt(MAX_KEY, DEFAULT_MAX); }
void RatingScreen::Max(int value) { Settings::SetInt(MAX_KEY, value); }
int RatingScreen::NumberOfTimesShown() { return Settings::GetInt(TIMES_SHOWN_KEY, 0); }
void RatingScreen::NumberOfTimesShown(int value) { Settings::SetInt(TIMES_SHOWN_KEY, value); }
int RatingScreen::NumberOfPlays() { return Settings::GetInt(NUMBER_OF_PLAYS, 0); }
void RatingScreen::NumberOfPlays(int value) { Settings::SetInt(NUMBER_OF_PLAYS, value); }
// A missing key reads as 1, so the prompt is allowed until something stores another value.
bool RatingScreen::ShowRatingScreen() { return Settings::GetInt(SHOW_RATING_SCREEN, 1) == 1; }
void RatingScreen::ShowRatingScreen(bool value) { Settings::SetInt(SHOW_RATING_SCREEN, value ? 1 : 0); }

void RatingScreen::UpdateValues(int first, int frequency, int max) {
    First(first);
    Frequency(frequency);
    Max(max);
}

// With first 2 and frequency 5 the prompt is due at 2, 7 and 12 plays: at 7, since is 5 and 5 % 5
// is 0. Counts below first give a negative since and no prompt. The 64-bit subtraction cannot
// overflow on extreme stored values.
bool RatingScreen::IsShowingGame(int plays, int first, int frequency) {
    if (plays == first) return true;
    const long long since = static_cast<long long>(plays) - first;
    // No later appearances without a usable frequency (a remote 0 or a missing key).
    return since > 0 && frequency >= 1 && since % frequency == 0;
}

void RatingScreen::CheckIfToShowScreen() {
    if (!Instance) return;
    if (IsShowingGame(NumberOfPlays(), First(), Frequency())) Instance->ShowScreen();
}

void RatingScreen::Awake() { Instance = this; }

void RatingScreen::OnDestroy() {
    // A newer prompt may already have registered itself in Awake; the old one must then leave
    // Instance and Visible alone.
    if (Instance == this) {
        Instance = nullptr;
        Visible = false;
    }
}

void RatingScreen::ShowScreen() {
    if (!ShowRatingScreen()) return;
    Fade(1, true);
    Visible = true;
    const int shown = NumberOfTimesShown() + 1;
    NumberOfTimesShown(shown);
    // The count includes this appearance, so with a maximum of 5 the fifth still shows and
    // switches off the sixth.
    if (shown >= Max()) ShowRatingScreen(false);
}

void RatingScreen::OnClicked_RateUs() {
    ShowRatingScreen(false);
    const std::string url = Settings::GetString(PREFS_STORE_URL, DEFAULT_STORE_URL);
    // Only a web page: the setting must not be able to start some other handler of the system.
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web) {
        engine::Log::Warning("Rating: the store address is not an http or https address: " + url);
    } else if (!engine::Device::OpenURL(url)) {
        engine::Log::Warning("Rating: the browser did not open " + url);
    }
    AnalyticsManager::LogRateUsClicked();
    Hide();
}

void RatingScreen::OnClicked_Exit() { Hide(); }

void RatingScreen::Hide() {
    Fade(0, false);
    Visible = false;
}

void RatingScreen::Fade(float end, bool interactable) {
    // Two fades at once would both write the alpha, so the earlier one is stopped and the new one
    // starts from the opacity it left.
    if (fade_) StopCoroutine(fade_);
    fadeTarget_ = end;
    fade_ = StartCoroutine(FadeRoutine(end, interactable));
}

engine::Routine RatingScreen::FadeRoutine(float end, bool interactable) {
    co_await engine::WaitForEndOfFrame();
    engine::CanvasGroup* g = group.Get();
    if (!g) {
        fade_ = {};
        co_return;
    }
    g->interactable = interactable;
    g->blocksRaycasts = interactable;
    const float start = g->alpha;
    float t = 0;
    while (t < 1) {
        t += fadeTime > 0 ? engine::Time::deltaTime() / fadeTime : 1.0f;
        // The group is looked up again after each wait, as it may be gone by then; min keeps the
        // last step from overshooting end.
        if (engine::CanvasGroup* live = group.Get()) live->alpha = start + (end - start) * std::min(t, 1.0f);
        co_await engine::WaitForEndOfFrame();
    }
    fade_ = {};
}

} // namespace Lumora::UI
