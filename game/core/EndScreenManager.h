#pragma once
// The end of a game: the first end of each game offers a revive (a rewarded video that takes back up
// to five moves and adds one of each power-up) on a shrinking timer; declining, running out of time,
// a video not watched through, or a second end leads to the score screen with its new-game button.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/CanvasGroupTransition.h"

class EndScreenManager : public engine::Component {
public:
    // Seconds the revive offer runs after its first half second: long enough to read the offer and
    // reach the button, short enough that a player who does not want it is not kept waiting.
    static constexpr float DESIGN_ADS_BUTTON_TIMER = 5.0f;
    // The offer timer waits this long before it starts to fill, and the score screen's sound this
    // long after the screen.
    static constexpr float OFFER_DELAY = 0.5f;
    static constexpr float SFX_DELAY = 0.5f;
    static constexpr int REVIVE_UNDO_STEPS = 5;
    // A timed game revived after its clock ran out goes on with at least this many seconds.
    static constexpr float REVIVE_TIMED_SECONDS = 20;

    // Design-time references.
    // The end screen, a screen of selfGroupTransition; this component's object when not set. The
    // switcher keeps its screens switched off until shown, so this component lives beside it.
    engine::Ref<engine::GameObject> screenObject;
    engine::Ref<engine::CanvasGroup> adsContainer;
    // The offer's two titles: the tray is stuck, or the timed clock ran out.
    engine::Ref<engine::GameObject> noMoreMovesTitle;
    engine::Ref<engine::GameObject> timesUpTitle;
    engine::Ref<engine::CanvasGroup> scoreContainer;
    engine::Ref<engine::GameObject> newBestContainer;
    engine::Ref<engine::Text> newBestText;
    engine::Ref<engine::GameObject> scoreScreenContainer;
    engine::Ref<engine::Text> bestScoreText;
    engine::Ref<engine::Text> currentScoreText;
    engine::Ref<engine::Button> reviveButton;
    engine::Ref<engine::Image> adsTimerImage;
    engine::Ref<engine::Button> giveUpButton;
    engine::Ref<engine::Button> newGameButton;
    // Optional: back to the menus from the score screen.
    engine::Ref<engine::Button> menuButton;
    float adsButtonTimer = 0;
    engine::Ref<CanvasGroupTransition> selfGroupTransition;
    engine::Ref<CanvasGroupTransition> groupTransition;
    std::vector<engine::Ref<engine::GameObject>> elementsToHide;
    // The screen the game is played on, brought back after a revive.
    std::string inGameScreen = "In Game";

    void Show(bool alreadySawAds);
    void Hide();
    void ShowAds();
    void GiveUp();
    void OnNewGameButton();
    void OnMenuButton();
    void OnAdFinished();
    void OnAdClosed(bool sawCompletly);
    void OnAdFailed();
    void ContinueGame();
    void ShowScoreScreen();
    void SetOthersVisible(bool visible);
    void DelayedSFX();
    // The rate-us prompt's check, over the score screen.
    void CheckRatingPrompt();

    bool OfferTimerRunning() const;
    // Seconds counted by the offer timer (0 during its first half second).
    float OfferCounter() const { return offerCounter_; }
    // "offer", "score" or "" when neither panel is up.
    std::string ShownPanel() const;
    // The game on the end screen is a timed one whose clock ran out (not a stuck tray).
    static bool TimeRanOut();
    engine::GameObject* ScreenObject() const { return screenObject ? screenObject.Get() : gameObject(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine OfferTimer();
    engine::Routine DelayedSFXRoutine();
    void StopOfferTimer();
    void ShowInGroup(engine::CanvasGroup* panel);

    engine::RoutineHandle offerRoutine_;
    engine::RoutineHandle sfxRoutine_;
    float offerCounter_ = 0;
};
