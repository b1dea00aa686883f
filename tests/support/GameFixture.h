#pragma once
// A fresh game per test, on top of the fresh engine: an empty settings store, no progress record,
// haptics as at start, and no subscriber left on any of the game's static events (controller,
// power-up buttons, theme managers, ads), before the test and again after it. Tests that build the
// controller scene keep its parts here and get the board helpers with them.
#include <memory>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/AdNetwork.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/scenes/GameScene.h"
#include "support/ControllerScene.h"
#include "support/EngineFixture.h"
#include "support/Statics.h"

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

    // The shipped content and the real game scene, up for one frame (call it under
    // ASSERT_NO_FATAL_FAILURE: a failure here ends the test).
    void LoadGameScene() {
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        engine::SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        engine::SceneManager::LoadSceneNow(0);
        Frames(1);
    }
    static GameStats& Stats() { return GameStats::Instance(); }
    // A finger down and up again on `pixel` as the observable state reports it (from the top of
    // the screen), a frame each.
    void TapPixel(const nlohmann::json& pixel) {
        const engine::Vector2 at(pixel[0].get<float>(), static_cast<float>(engine::Screen::height()) - pixel[1].get<float>());
        engine::Input::QueueTouchDown(0, at);
        Frames(1);
        engine::Input::QueueTouchUp(0, at);
        Frames(1);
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

// The real game scene for a returning player with two of every power-up (no tutorial, no hints),
// the embedded ad network and silent audio; the test loads the scene (LoadGameScene) once it has
// set what it needs.
class ReturningPlayerSceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::sdk::AdNetworks::Provide(&network);
        engine::Audio::Init(std::make_unique<engine::NullAudioBackend>());
        GameStats& stats = GameStats::Instance();
        stats.isFirstPlay = false;
        stats.powerUps = {2, 2, 2, 2};
    }
    void TearDown() override {
        GameTest::TearDown();
        network.Reset();
        engine::sdk::AdNetworks::Provide(nullptr);
        engine::Audio::Shutdown();
    }

    engine::sdk::EmbeddedAdNetwork network;
};
