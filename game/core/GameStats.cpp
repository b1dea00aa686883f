/*
 * Holds the one shared progress record and moves it between memory and the settings store.
 * Instance() loads it on first use, Save() writes it whole, and ResetInstance() drops it without
 * saving, so unsaved changes are lost. A stored text that had to be refused or repaired is copied
 * to a backup key at load, before a later save can overwrite it.
 */
#include "game/core/GameStats.h"

#include <algorithm>
#include <memory>

#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"

namespace {

std::unique_ptr<GameStats>& Shared() {
    static std::unique_ptr<GameStats> instance;
    return instance;
}

// Keeps `text` under the backup key; a different text already kept there gets a numbered key of
// its own rather than being replaced.
std::string KeepUnreadable(const std::string& text) {
    std::string key = GameStats::PREFS_GAME_STATS_UNREADABLE;
    // Stops at a free key or one already holding this same text, so loading the same damaged text
    // again adds no copy. A second, different text goes under the key ending in "-2", a third
    // under "-3".
    for (int n = 2; engine::Settings::HasKey(key) && engine::Settings::GetString(key) != text; ++n)
        key = std::string(GameStats::PREFS_GAME_STATS_UNREADABLE) + "-" + std::to_string(n);
    engine::Settings::SetString(key, text);
    return key;
}

} // namespace

GameStats& GameStats::Instance() {
    auto& shared = Shared();
    if (shared) return *shared;
    shared = std::make_unique<GameStats>();
    if (engine::Settings::HasKey(PREFS_GAME_STATS)) {
        const std::string text = engine::Settings::GetString(PREFS_GAME_STATS);
        std::string error;
        bool repaired = false;
        if (!FromJson(text, *shared, &error, &repaired)) {
            const std::string key = KeepUnreadable(text);
            engine::Log::Error("GameStats: stored record is unreadable (" + error + "); kept under \"" + key +
                               "\", starting from a new record");
            *shared = GameStats();
        } else if (repaired) {
            // The repaired record stays in use, and the next save would replace the damaged values
            // for good.
            const std::string key = KeepUnreadable(text);
            engine::Log::Warning("GameStats: the stored record as it was is kept under \"" + key + "\"");
        }
    }
    return *shared;
}

bool GameStats::HasInstance() {
    return Shared() != nullptr;
}

void GameStats::Save() {
    const auto& shared = Shared();
    if (!shared) {
        engine::Log::Error("GameStats not initiated");
        return;
    }
    if (std::all_of(shared->owedPowerUps.begin(), shared->owedPowerUps.end(), [](int owed) { return owed == 0; })) {
        engine::Settings::SetString(PREFS_GAME_STATS, shared->ToJson());
        return;
    }
    // The owed stock is added to a copy: with 2 in stock and 1 owed, 3 is stored while the game
    // still shows 2. Adding it to the shared record would count it again at each save.
    GameStats stored = *shared;
    for (size_t i = 0; i < stored.powerUps.size(); ++i) stored.powerUps[i] += stored.owedPowerUps[i];
    engine::Settings::SetString(PREFS_GAME_STATS, stored.ToJson());
}

void GameStats::ResetInstance() {
    Shared().reset();
}

bool GameStats::IsOnboardingComplete() const {
    // A stock of 0 counts as introduced; a single -1 is enough to make this false.
    return std::none_of(powerUps.begin(), powerUps.end(), [](int stock) { return stock == -1; });
}

void GameStats::ToggleNotification(bool value) {
    notificationsOn = value;
    if (!value)
        engine::sdk::Notifications::Get().CancelAll();
    else
        engine::sdk::Notifications::Get().RequestPermission();  // a browser asks only once the player chose them
}
