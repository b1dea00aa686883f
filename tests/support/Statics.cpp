/*
 * Puts process-wide state back in layers: one function for the engine, one for the game's events,
 * and one that adds settings and progress to the latter. ResetGameStatics leaves scenes, routines
 * and clocks alone, so a full reset calls ResetEngineStatics too.
 */
#include "support/Statics.h"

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

void ResetEngineStatics() {
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    engine::Tweens::Clear();
    // An override left by one test would otherwise set the time the next one reads.
    engine::Clock::ClearOverride();
    engine::sdk::Notifications::Embedded().Reset();
}

// Leaves settings and progress untouched. The events are static, so a handler left subscribed
// would still run when a later test raises them, even if what it captured is gone.
void ResetGameEvents() {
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

void ResetGameStatics() {
    // Progress lives both in the store and in the GameStats instance, so clearing just one would
    // leave the other behind.
    engine::Settings::DeleteAll();
    GameStats::ResetInstance();
    ResetGameEvents();
}
