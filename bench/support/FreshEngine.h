#pragma once
// Every benchmark world starts from an engine and a game with nothing left of the world before it
// (the tests' resets: no scenes, routines, tweens or queued input, the clocks at zero, no progress
// record, no event subscribers) and quiet logs, and ends with EndWorld. The settings are the
// caller's to clear at the start: some worlds keep what they stored for the next one.
#include <memory>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/tween/Tween.h"
#include "game/core/GameStats.h"
#include "support/Statics.h"

inline void FreshEngine() {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    ResetEngineStatics();
    GameStats::ResetInstance();
    ResetGameEvents();
}

// The end of a world: its scene, routines and tweens, its app, its progress record and settings.
inline void EndWorld(std::unique_ptr<engine::Application>& app) {
    engine::Tweens::Clear();
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    app.reset();
    GameStats::ResetInstance();
    engine::Settings::DeleteAll();
}
