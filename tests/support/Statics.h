#pragma once
// The engine's and the game's statics and events back to their start, for tests and benchmark
// worlds alike: nothing one test or world leaves may reach the next.
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/Haptics.h"
#include "engine/routines/Routine.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/ads/AdsManagerScript.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/powerups/PanelPowerUpButton.h"
#include "game/powerups/PowerupButton.h"
#include "game/themes/OldThemeManager.h"
#include "game/themes/ThemeManager.h"

// No scenes, routines, tweens or queued input, the clocks at zero, no notification pending.
inline void ResetEngineStatics() {
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    engine::Tweens::Clear();
    engine::Clock::ClearOverride();
    engine::sdk::Notifications::Embedded().Reset();
}

// Haptics as at start, no recorded analytics, the theme manager's shared state cleared, and no
// subscriber left on any of the game's static events (controller, power-up buttons, theme
// managers, ads).
inline void ResetGameEvents() {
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

// Every static of the game: an empty settings store, no progress record, and the events above.
inline void ResetGameStatics() {
    engine::Settings::DeleteAll();
    GameStats::ResetInstance();
    ResetGameEvents();
}
