#pragma once
// Runs the real app binary (built beside the tests) and collects what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/storage/SettingsStore.h"
#include "game/ads/ConsentScreen.h"
#include "game/core/GameStats.h"
#include "game/core/InitializationScreen.h"

struct AppRun {
    int exitCode = -1;
    std::string output;
};

// `prefix` goes before the program (environment assignments for the shell).
// Runs stay off the desktop's notification service unless the prefix names a bus.
inline AppRun RunApp(const std::string& args, const std::string& prefix = "") {
    const std::string bus = prefix.find("DBUS_SESSION_BUS_ADDRESS=") == std::string::npos ? "DBUS_SESSION_BUS_ADDRESS= " : "";
    const std::string command = bus + prefix + std::string(GRAINFALL_APP_PATH) + " " + args + " 2>&1";
    AppRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Script lines that wait out the start-up scene (splash, then the switch to the game scene 5 s
// after it began) for a player who answered the consent question at an earlier launch.
inline constexpr const char* kWaitForStartup = "wait 5.3\n";
inline std::string AfterStartup(const std::string& script) { return kWaitForStartup + script; }

// Makes `dataDir` the store of a player who answered the consent question at an earlier launch,
// with `stats` as the progress record (null: none yet, so the tutorial starts).
inline bool SeedPlayer(const std::string& dataDir, const GameStats* stats) {
    std::string error;
    std::unique_ptr<engine::SettingsStore> store = engine::SettingsStore::Open(dataDir, &error);
    if (!store) return false;
    if (stats) store->SetString(GameStats::PREFS_GAME_STATS, stats->ToJson());
    store->SetInt(Lumora::UI::ConsentScreen::CONSENT_PREF_KEY, 1);
    store->SetInt(InitializationScreen::PREFS_FIRST_TIME_OPEN, 1);
    return store->Commit();
}

// The same; with `pastFirstPlay` the progress record is past its first play too, so the app goes
// straight from the splash to the menus (without it, a fresh record still starts the tutorial).
inline bool SeedAnsweredConsent(const std::string& dataDir, bool pastFirstPlay = false) {
    if (!pastFirstPlay) return SeedPlayer(dataDir, nullptr);
    GameStats stats;
    stats.isFirstPlay = false;
    return SeedPlayer(dataDir, &stats);
}

inline bool SeedReturningPlayer(const std::string& dataDir) { return SeedAnsweredConsent(dataDir, true); }
