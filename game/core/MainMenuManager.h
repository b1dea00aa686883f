#pragma once
// The main menu's mode carousel: one page per game mode (page index = GameMode), paging buttons
// that grey out at the ends, and a play button that starts the mode on show.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/ScrollRectSnap.h"

class MainMenuManager : public engine::Component {
public:
    engine::Ref<ScrollRectSnap> modeSelection;
    engine::Ref<engine::Button> prevButton;
    engine::Ref<engine::Button> nextButton;
    engine::Ref<engine::Button> playButton;
    // One per mode, by GameMode value; a missing one (a mode without score) is skipped.
    std::vector<engine::Ref<engine::Text>> bestScoreTexts;
    int _prevIndex = -1;

    // Back to the stored mode's page, with the buttons and best scores brought up to date.
    void OnUpdateStats();
    void ChangeButtonVisibility(engine::Button* button, bool condition);
    // Starts a game in the mode of the page on show.
    void PlaySelectedMode();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RefreshButtons(int panel);
    void RefreshBestScores();
};
