// One round of a board power-up in the game scene, headless at 60 frames a second: the Rotate
// button is tapped (the overlay fades in over the HUD), the power-up is used on a tray piece (the
// overlay fades out again) and the frames run until the button and the fades are at rest. Each
// frame's time includes the call that started it, so the figures are the game's own cost per frame.
// Run: grainfall_bench --benchmark_filter=Powerup --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/routines/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/core/GameManager.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PowerupFeebackUI.h"
#include "game/scenes/GameScene.h"
#include "support/FreshEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames until a faded overlay, a risen button and a finished turn of the piece are all at rest.
constexpr int kSettleFrames = 45;

class GameScene {
public:
    GameScene() {
        FreshEngine();
        engine::Settings::DeleteAll();
        nlohmann::json stats;
        stats["powerUps"] = {1000000, 1000000, 1000000, 1000000};
        stats["isFirstPlay"] = false;
        engine::Settings::SetString(GameStats::PREFS_GAME_STATS, stats.dump());
        app = std::make_unique<engine::Application>(platform);
        std::string error;
        ok = Grainfall::LoadGameContent(error);
        engine::SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        engine::SceneManager::LoadSceneNow(0);
        app->RunFrame();
        if (!GameManager::instance) ok = false;
        if (!ok) return;
        GameManager::instance->StartGame();
        for (int i = 0; i < 60; ++i) app->RunFrame();
        for (auto* b : engine::FindObjectsOfType<Grainfall::UI::PowerupButton>(true))
            if (b->powerUp == PowerUp::Rotate) rotate = b->button.Get();
        ok = rotate != nullptr;
    }
    ~GameScene() { EndWorld(app); }

    // Runs `action` (if any) and one frame; returns the milliseconds both took.
    double Frame(const std::function<void()>& action = nullptr) {
        const auto t0 = Clock::now();
        if (action) action();
        app->RunFrame();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }

    Piece* FirstTrayPiece() const {
        for (const engine::Ref<Piece>& ref : GameManager::instance->previewContainer->pieces)
            if (Piece* piece = ref.Get(); piece && !piece->locked) return piece;
        return nullptr;
    }

    engine::HeadlessPlatform platform{1.0 / 60.0};
    std::unique_ptr<engine::Application> app;
    Grainfall::UI::BoardButton* rotate = nullptr;
    bool ok = false;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PowerupSelectUseHideFrames(benchmark::State& state) {
    GameScene scene;
    if (!scene.ok) {
        state.SkipWithError("the game scene did not start");
        return;
    }
    std::vector<double> frames;
    double selectMax = 0, useMax = 0;
    bool used = true;
    for (auto _ : state) {
        frames.push_back(scene.Frame([&] { scene.rotate->OnTap(); }));
        selectMax = std::max(selectMax, frames.back());
        for (int i = 0; i < 5; ++i) frames.push_back(scene.Frame());
        used = used && GameManager::instance->selectedPowerUp() == PowerUp::Rotate;
        frames.push_back(scene.Frame([&] {
            if (Piece* piece = scene.FirstTrayPiece()) GameManager::instance->TryPickPieceFromContainer(piece);
        }));
        useMax = std::max(useMax, frames.back());
        for (int i = 0; i < kSettleFrames; ++i) frames.push_back(scene.Frame());
        used = used && GameManager::instance->selectedPowerUp() == PowerUp::None &&
               Grainfall::UI::PowerupFeebackUI::Instance->Shown() == PowerUp::None;
    }
    if (!used) state.SkipWithError("a round did not select, use and hide the power-up");
    state.counters["frame_median_ms"] = Median(frames);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    // The frames that start the selection and the use, on their own.
    state.counters["select_frame_max_ms"] = selectMax;
    state.counters["use_frame_max_ms"] = useMax;
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_PowerupSelectUseHideFrames)->Unit(benchmark::kMillisecond);

} // namespace
