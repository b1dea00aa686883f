/*
 * Keeps the carousel page and the stored game mode in step. Enabling the menu moves the carousel
 * to the mode in GameStats; after that Update polls the carousel and writes a changed page back.
 * The button handlers are subscribed in Awake with this object as their owner, and OnDestroy
 * removes them by the same owner.
 */
#include "game/core/MainMenuManager.h"

#include <string>

#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/localization/TranslationManager.h"

using namespace engine;

void MainMenuManager::Awake() {
    if (Button* b = prevButton.Get())
        b->onClick.Subscribe(this, [this] {
            if (modeSelection) modeSelection->PreviousElement();
        });
    if (Button* b = nextButton.Get())
        b->onClick.Subscribe(this, [this] {
            if (modeSelection) modeSelection->NextElement();
        });
    if (Button* b = playButton.Get()) b->onClick.Subscribe(this, [this] { PlaySelectedMode(); });
}

void MainMenuManager::OnDestroy() {
    for (Button* b : {prevButton.Get(), nextButton.Get(), playButton.Get()})
        if (b) b->onClick.Unsubscribe(this);
}

void MainMenuManager::OnEnable() { OnUpdateStats(); }

void MainMenuManager::OnUpdateStats() {
    const int mode = static_cast<int>(GameStats::Instance().gameMode);
    if (modeSelection) modeSelection->currentElement(mode);
    // Called directly because Update refreshes the buttons only when the page differs from
    // _prevIndex.
    RefreshButtons(mode);
    RefreshBestScores();
}

void MainMenuManager::Update() {
    if (!modeSelection) return;
    const int target = modeSelection->currentElement();
    // The range test keeps an index that is no GameMode out of the stats. _prevIndex starts at -1,
    // so the first valid page counts as a change.
    if (target != _prevIndex && target >= 0 && target < GameModeCount) {
        GameStats::Instance().gameMode = static_cast<GameMode>(target);
        RefreshButtons(target);
    }
    _prevIndex = target;
}

void MainMenuManager::RefreshButtons(int panel) {
    ChangeButtonVisibility(prevButton.Get(), panel != 0);
    ChangeButtonVisibility(nextButton.Get(), panel != GameModeCount - 1);
}

void MainMenuManager::ChangeButtonVisibility(Button* button, bool condition) {
    if (button) button->interactable(condition);
}

void MainMenuManager::RefreshBestScores() {
    const GameStats& stats = GameStats::Instance();
    const std::string label = Grainfall::TranslationManager::TextOr("menu-best-score", "Best");
    // The list index is the mode value; a text for a mode other than Standard or Timed shows 0.
    for (size_t i = 0; i < bestScoreTexts.size(); ++i) {
        Text* text = bestScoreTexts[i].Get();
        if (!text) continue;
        const GameMode mode = static_cast<GameMode>(i);
        const int best = mode == GameMode::Standard ? stats.bestScoreStandard
                         : mode == GameMode::Timed  ? stats.bestScoreTimed
                                                    : 0;
        text->text = label + ": " + std::to_string(best);
    }
}

void MainMenuManager::PlaySelectedMode() {
    GameManager* controller = GameManager::instance;
    if (!controller) return;
    // Reads the page itself, since a page turned after the last Update is not yet in GameStats.
    if (modeSelection) controller->SetGameMode(modeSelection->currentElement());
    controller->StartGame();
}
