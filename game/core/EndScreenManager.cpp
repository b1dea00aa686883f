#include "game/core/EndScreenManager.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "game/rating/RatingScreen.h"
#include "engine/time/Time.h"
#include "game/ads/AdsManagerScript.h"
#include "game/audio/SFX.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/services/AnalyticsManager.h"

using engine::Routine;

void EndScreenManager::Awake() {
    if (newGameButton) newGameButton->onClick.Subscribe(this, [this] { OnNewGameButton(); });
    if (reviveButton) reviveButton->onClick.Subscribe(this, [this] { ShowAds(); });
    if (giveUpButton) giveUpButton->onClick.Subscribe(this, [this] { GiveUp(); });
    if (menuButton) menuButton->onClick.Subscribe(this, [this] { OnMenuButton(); });
    GameManager::onStartGame.Subscribe(this, [this] { Hide(); });
    GameManager::onEndGame.Subscribe(this, [this](bool alreadySawAds) { Show(alreadySawAds); });
    // The main switcher hides this screen with the others it does not show; the panels start hidden.
    if (groupTransition) groupTransition->HideAll(true);
}

void EndScreenManager::OnDestroy() {
    GameManager::onStartGame.Unsubscribe(this);
    GameManager::onEndGame.Unsubscribe(this);
    for (engine::Button* b : {newGameButton.Get(), reviveButton.Get(), giveUpButton.Get(), menuButton.Get()})
        if (b) b->onClick.Unsubscribe(this);
}

void EndScreenManager::Show(bool alreadySawAds) {
    const GameStats& stats = GameStats::Instance();
    const GameManager* controller = GameManager::instance;
    if (controller && controller->newBestScore()) {
        if (scoreScreenContainer) scoreScreenContainer->SetActive(false);
        if (newBestContainer) newBestContainer->SetActive(true);
        if (newBestText) newBestText->text = std::to_string(stats.currentScore);
    } else {
        if (newBestContainer) newBestContainer->SetActive(false);
        if (scoreScreenContainer) scoreScreenContainer->SetActive(true);
        if (currentScoreText) currentScoreText->text = std::to_string(stats.currentScore);
        // Relaxing keeps no score of its own; its screen shows the Timed best.
        const int best = stats.gameMode == GameMode::Standard ? stats.bestScoreStandard : stats.bestScoreTimed;
        if (bestScoreText) bestScoreText->text = std::to_string(best);
    }

    if (selfGroupTransition) selfGroupTransition->ShowScreen(ScreenObject()->name);
    SetOthersVisible(false);
    ScreenObject()->SetActive(true);

    // A revive takes moves back; with none to take back it would bring back the same dead game.
    // A timed game stopped by its clock still had moves to play, and the revive gives it time.
    const bool canRevive = controller && (controller->CanUndoMove() || TimeRanOut());
    if (alreadySawAds || !canRevive) {
        ShowScoreScreen();
        return;
    }
    SFX::Play("no-more-moves");
    const bool timeUp = TimeRanOut();
    if (engine::GameObject* title = noMoreMovesTitle.Get()) title->SetActive(!timeUp);
    if (engine::GameObject* title = timesUpTitle.Get()) title->SetActive(timeUp);
    ShowInGroup(adsContainer.Get());
    StopOfferTimer();
    offerRoutine_ = StartCoroutine(OfferTimer());
}

Routine EndScreenManager::OfferTimer() {
    offerCounter_ = 0;
    if (adsTimerImage) adsTimerImage->fillAmount = 0;
    co_await engine::WaitForSeconds(OFFER_DELAY);
    while (true) {
        offerCounter_ += engine::Time::deltaTime();
        const float fill = adsButtonTimer > 0 ? std::clamp(offerCounter_ / adsButtonTimer, 0.0f, 1.0f) : 1.0f;
        if (adsTimerImage) adsTimerImage->fillAmount = fill;
        if (offerCounter_ >= adsButtonTimer) {
            // Finished by itself: nothing to stop any more.
            offerRoutine_ = {};
            ShowScoreScreen();
            co_return;
        }
        co_await engine::NextFrame();
    }
}

bool EndScreenManager::OfferTimerRunning() const { return static_cast<bool>(offerRoutine_); }

void EndScreenManager::StopOfferTimer() {
    if (offerRoutine_) StopCoroutine(offerRoutine_);
    offerRoutine_ = {};
}

bool EndScreenManager::TimeRanOut() {
    const GameStats& stats = GameStats::Instance();
    const float length = GameManager::instance ? GameManager::instance->timedModeTime : 60.0f;
    return stats.gameMode == GameMode::Timed && stats.timedModeCounter >= length;
}

void EndScreenManager::GiveUp() {
    StopOfferTimer();
    ShowScoreScreen();
}

void EndScreenManager::ShowAds() {
    StopOfferTimer();
    // Spent on the press: a video that fails or is skipped does not bring the offer back.
    if (GameManager::instance) GameManager::instance->alreadySawAds = true;

    AnalyticsManager::LogEvent("ads_revive", 0);

    AdsManagerScript* ads = AdsManagerScript::Ensure();
    engine::Ref<EndScreenManager> self = this;
    ads->ShowRewarded(
        [self] {
            if (self) self->OnAdFinished();
        },
        [self](bool sawCompletly) {
            if (self) self->OnAdClosed(sawCompletly);
        },
        [self] {
            if (self) self->OnAdFailed();
        });
}

void EndScreenManager::OnAdFinished() { Hide(); }

void EndScreenManager::OnAdClosed(bool sawCompletly) {
    if (!sawCompletly) {
        ShowScoreScreen();
        return;
    }
    engine::Time::timeScale(1);
    ContinueGame();
}

void EndScreenManager::OnAdFailed() { ShowScoreScreen(); }

void EndScreenManager::ContinueGame() {
    GameStats::Instance().gameState = GameState::Active;
    GameManager* controller = GameManager::instance;
    if (!controller) {
        engine::Log::Error("No game to revive", this);
        return;
    }
    // Undo stops by itself at the first frame, so a short game goes back to its start.
    for (int i = 0; i < REVIVE_UNDO_STEPS; ++i) controller->UndoMove(false);
    // With no move to take back the tray is not rebuilt, and a piece held when the clock ran out
    // is gone with it.
    controller->RestoreMissingTrayPieces();
    // Moves taken back are no use to a clock that has run out: the revive gives time back too,
    // or the game would end again in the next frame. Saved with the stock below.
    GameStats& stats = GameStats::Instance();
    if (stats.gameMode == GameMode::Timed)
        stats.timedModeCounter = std::min(stats.timedModeCounter, controller->timedModeTime - REVIVE_TIMED_SECONDS);
    for (PowerUp p : {PowerUp::Undo, PowerUp::Destroy, PowerUp::Rotate, PowerUp::Swap}) controller->AddPowerUp(p, 1);
    SFX::Play("revive");
    // The offer only stands when a move can be taken back, but a position that still fits
    // nothing must end again rather than sit there.
    controller->EndGameIfNothingPlayable();
}

void EndScreenManager::ShowScoreScreen() {
    StopOfferTimer();
    if (sfxRoutine_) StopCoroutine(sfxRoutine_);
    sfxRoutine_ = StartCoroutine(DelayedSFXRoutine());
    if (groupTransition) groupTransition->HideAll(true);
    ShowInGroup(scoreContainer.Get());
    CheckRatingPrompt();
}

Routine EndScreenManager::DelayedSFXRoutine() {
    co_await engine::WaitForSeconds(SFX_DELAY);
    sfxRoutine_ = {};
    DelayedSFX();
}

void EndScreenManager::DelayedSFX() {
    const bool best = GameManager::instance && GameManager::instance->newBestScore();
    SFX::Play(best ? "end-game-best-score" : "end-game");
}

void EndScreenManager::CheckRatingPrompt() { Lumora::UI::RatingScreen::CheckIfToShowScreen(); }

void EndScreenManager::ShowInGroup(engine::CanvasGroup* panel) {
    if (!panel) return;
    if (groupTransition)
        groupTransition->ShowScreen(panel->gameObject()->name);
    else
        panel->gameObject()->SetActive(true);
}

void EndScreenManager::Hide() {
    if (!ScreenObject()->activeInHierarchy()) return;
    StopOfferTimer();
    if (groupTransition) groupTransition->HideAll();
    // The end screen shares its switcher with the menus and the game: leaving it means going back
    // to the game, unless someone (a new game, the menus) already chose another screen.
    if (CanvasGroupTransition* self = selfGroupTransition.Get())
        if (self->Target() && self->Target()->gameObject() == ScreenObject()) self->ShowScreen(inGameScreen);
    SetOthersVisible(true);
}

void EndScreenManager::OnNewGameButton() {
    if (GameManager::instance) GameManager::instance->StartGame();
}

void EndScreenManager::OnMenuButton() {
    StopOfferTimer();
    if (groupTransition) groupTransition->HideAll(true);
    // The menus replace this screen in the switcher, so Hide will not see it active any more.
    SetOthersVisible(true);
    if (GameManager::instance) GameManager::instance->BackToMenu();
}

void EndScreenManager::SetOthersVisible(bool visible) {
    for (const auto& element : elementsToHide)
        if (engine::GameObject* go = element.Get()) go->SetActive(visible);
}

std::string EndScreenManager::ShownPanel() const {
    if (!ScreenObject()->activeInHierarchy()) return "";
    const engine::CanvasGroup* target = groupTransition ? groupTransition->Target() : nullptr;
    if (target && target == adsContainer.Get()) return "offer";
    if (target && target == scoreContainer.Get()) return "score";
    return "";
}
