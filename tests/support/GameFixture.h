#pragma once
// A fresh game per test, on top of the fresh engine: an empty settings store, no progress record,
// haptics as at start, and no subscriber left on any of the game's static events (controller,
// power-up buttons, theme managers, ads), before the test and again after it. Tests that build the
// controller scene keep its parts here and get the board helpers with them.
#include <utility>
#include <vector>

#include "engine/platform/Haptics.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/storage/Settings.h"
#include "game/ads/AdsManagerScript.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/powerups/PanelPowerUpButton.h"
#include "game/powerups/PowerupButton.h"
#include "game/themes/OldThemeManager.h"
#include "game/themes/ThemeManager.h"
#include "support/ControllerScene.h"
#include "support/EngineFixture.h"

// Every static of the game back to its start; the engine's are EngineTest's.
inline void ResetGameStatics() {
    engine::Settings::DeleteAll();
    GameStats::ResetInstance();
    engine::Haptics::Reset();
    engine::sdk::Analytics::Embedded().ClearRecorded();
    GameManager::onStartGame.Clear();
    GameManager::onEndGame.Clear();
    GameManager::onMatch.Clear();
    GameManager::onUsePowerUp.Clear();
    GameManager::onAddPowerUp.Clear();
    GameManager::onFinishTutorial.Clear();
    GameManager::onScoreChanged.Clear();
    Grainfall::UI::PowerupButton::OnClickedPowerup.Clear();
    Grainfall::UI::PowerUpButton::onOpenButton.Clear();
    Grainfall::UI::PowerUpButton::onCloseButton.Clear();
    AdsManagerScript::onRewardedLoaded.Clear();
    AdsManagerScript::onRewardedFailedToLoad.Clear();
    Grainfall::Themes::ThemeManager::ResetStaticState();
    Grainfall::Themes::OldThemeManager::onChangeTheme.Clear();
}

class GameTest : public EngineTest {
protected:
    explicit GameTest(double frameSeconds = 0.1) : EngineTest(frameSeconds) {}

    void SetUp() override {
        EngineTest::SetUp();
        ResetGameStatics();
    }
    void TearDown() override {
        EngineTest::TearDown();
        ResetGameStatics();
    }

    // Builds the controller scene (BuildControllerScene) and keeps its parts.
    void BuildScene(std::vector<Pieces> sets) {
        const ControllerScene scene = BuildControllerScene(std::move(sets));
        grid = scene.grid;
        tray = scene.tray;
        controller = scene.controller;
    }
    // A block in board slot (x, y), as a placement leaves one.
    Cell* Put(int x, int y) { return PutBlock(*grid, x, y); }
    Piece* Deal(const PieceScheme& shape, int slot, bool locked = false) {
        return DealPiece(*controller, shape, slot, locked);
    }
    int FirstUnlockedSlot() const { return FirstUnlockedSlotOf(*tray); }

    GridCells* grid = nullptr;
    PiecePreviewContainer* tray = nullptr;
    GameManager* controller = nullptr;
};
