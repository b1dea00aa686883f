/*
 * Gives a test its own application on a headless platform and lets it step time by hand: with the
 * default 0.1 s frame, Frames(10) advances about one second. A derived fixture that overrides
 * SetUp must call this one before using app, which is null until then.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/routines/Routine.h"
#include "engine/sdk/NotificationService.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "support/Statics.h"

// A fresh engine per test: no scenes, no routines, clocks at zero, frames of a fixed length.
class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(double frameSeconds = 0.1) : platform(frameSeconds) {}

    void SetUp() override {
        ResetEngineStatics();
        app = std::make_unique<engine::Application>(platform);
    }
    // Tweens, routines and scenes are dropped while the application still exists; app goes last.
    void TearDown() override {
        engine::Tweens::Clear();
        engine::Routines::Clear();
        engine::SceneManager::Reset();
        engine::sdk::Notifications::Embedded().Reset();
        app.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->RunFrame();
    }

    engine::HeadlessPlatform platform;
    std::unique_ptr<engine::Application> app;
};
