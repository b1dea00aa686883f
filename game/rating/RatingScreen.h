#pragma once
// The rate-us prompt over the end screen's score: it comes up first after a set number of finished
// games, then every so many games, at most a set number of times, and never again once the player
// has tapped its rate-us button. The three numbers come from the remote values.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"

namespace Lumora::UI {

class RatingScreen : public engine::Component {
public:
    static constexpr const char* FIRST_KEY = "rating_first";
    static constexpr const char* FREQUENCY_KEY = "rating_frequency";
    static constexpr const char* MAX_KEY = "rating_max_show";
    static constexpr const char* TIMES_SHOWN_KEY = "rating_times_shown";
    static constexpr const char* NUMBER_OF_PLAYS = "games_played";
    static constexpr const char* SHOW_RATING_SCREEN = "show_rating_screen";
    // The store page the rate-us button opens.
    static constexpr const char* PREFS_STORE_URL = "store-url";
    static constexpr const char* DEFAULT_STORE_URL = "https://grainfall.game/";
    static constexpr int DEFAULT_FIRST = 2;
    static constexpr int DEFAULT_FREQUENCY = 5;
    static constexpr int DEFAULT_MAX = 5;

    static RatingScreen* Instance;
    // True from the moment the prompt is asked to appear until it is hidden.
    static bool Visible;

    engine::Ref<engine::CanvasGroup> group;
    float fadeTime = 0.25f;
    // The two buttons (for scripts that aim at them).
    engine::Ref<engine::Button> rateButton;
    engine::Ref<engine::Button> exitButton;

    static int First();
    static void First(int value);
    static int Frequency();
    static void Frequency(int value);
    static int Max();
    static void Max(int value);
    static int NumberOfTimesShown();
    static void NumberOfTimesShown(int value);
    static int NumberOfPlays();
    static void NumberOfPlays(int value);
    static bool ShowRatingScreen();
    static void ShowRatingScreen(bool value);

    // Stores the remote values, in this order.
    static void UpdateValues(int first, int frequency, int max);
    // The end screen asks this when it shows the score.
    static void CheckIfToShowScreen();
    // The finished-game counts at which the prompt comes up, given the counters (a Frequency below 1
    // means no appearance after the first).
    static bool IsShowingGame(int plays, int first, int frequency);

    void OnClicked_RateUs();
    void OnClicked_Exit();

    // The opacity the prompt is fading to, and whether a fade runs.
    float FadeTarget() const { return fadeTarget_; }
    bool Fading() const { return static_cast<bool>(fade_); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void ShowScreen();
    void Hide();
    void Fade(float end, bool interactable);
    engine::Routine FadeRoutine(float end, bool interactable);

    engine::RoutineHandle fade_;
    float fadeTarget_ = 0;
};

} // namespace Lumora::UI
