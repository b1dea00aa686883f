#pragma once
// Every benchmark world starts from an engine with nothing left of the world before it: no scenes,
// routines, tweens or queued input, the clocks at zero, no progress record, and quiet logs. The
// settings are the caller's to clear: some worlds keep what they stored for the next one.
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/core/GameStats.h"

inline void FreshEngine() {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    engine::Routines::Clear();
    engine::SceneManager::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    engine::Tweens::Clear();
    GameStats::ResetInstance();
}
