// Theme changes on the whole game scene, and the particle system's simulation and batching.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/platform/Screen.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/UIDrawList.h"
#include "engine/storage/Settings.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/GridCells.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/core/GameManager.h"
#include "game/scenes/GameScene.h"
#include "game/themes/ThemeContent.h"
#include "game/themes/ThemeManager.h"
#include "support/FreshEngine.h"

namespace {

using namespace engine;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ThreadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The game scene with a Standard game whose board is full (81 blocks) and a tray of three
// five-block pieces; then every theme in turn: blocks re-materialed, the board object respawned,
// the interface restyled, one frame run.
// `window`: in a real window with the renderer (the software rasterizer under Xvfb), else headless.
void ThemeChangeFullBoardAndTray(benchmark::State& state, bool window) {
    FreshEngine();
    Settings::DeleteAll();
    std::string error;
    if (!Grainfall::LoadGameContent(error) || !Grainfall::Themes::LoadThemeContent(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::unique_ptr<Platform> platform;
    SdlPlatform* sdl = nullptr;
    if (window) {
        SdlPlatformOptions o;
        o.width = 720;
        o.height = 1280;
        o.vsync = false;
        auto made = SdlPlatform::Create(o, &error);
        if (!made) {
            state.SkipWithError(("no window: " + error).c_str());
            return;
        }
        sdl = made.get();
        platform = std::move(made);
    } else {
        platform = std::make_unique<HeadlessPlatform>(1.0 / 60);
    }
    {
        Application app(*platform);
        RenderSystem renderer(sdl ? sdl->graphics() : nullptr);
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        app.RunFrame();
        GameManager* controller = GameManager::instance;
        controller->StartGame();
        app.RunFrame();
        // Fill the board and deal five-block pieces.
        GridCells* grid = controller->grid.Get();
        const auto block = BoardPrefabs::BlockTemplate();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if (!grid->elements(x, y)) {
                    Cell* cell = block.Instantiate(grid->GetCellPosition(x, y), Quaternion::identity());
                    cell->gridPosition = Vector2Int(x, y);
                    grid->elements(x, y) = cell;
                }
        const PieceScheme five({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
        for (int slot = 0; slot < 3; ++slot)
            controller->previewContainer->OverridePiece(controller->CreatePiece(five), slot);
        auto* themes = Grainfall::Themes::ThemeManager::Instance();
        // Every theme once, so its textures are on the device before the timing.
        for (int t = 0; t < Grainfall::Themes::ThemeCount; ++t) {
            themes->ChangeTheme(static_cast<Grainfall::Themes::Theme>(t));
            app.RunFrame();
            renderer.Finish();
        }
        int theme = 0;
        std::vector<double> change, frame;
        for (auto _ : state) {
            theme = (theme + 1) % Grainfall::Themes::ThemeCount;
            const double c0 = ThreadCpuMilliseconds();
            themes->ChangeTheme(static_cast<Grainfall::Themes::Theme>(theme));
            const double c1 = ThreadCpuMilliseconds();
            app.RunFrame();
            renderer.Finish();
            change.push_back(c1 - c0);
            frame.push_back(ThreadCpuMilliseconds() - c0);
        }
        std::vector<double> plain;
        for (int i = 0; i < 20; ++i) {
            const double c0 = ThreadCpuMilliseconds();
            app.RunFrame();
            renderer.Finish();
            plain.push_back(ThreadCpuMilliseconds() - c0);
        }
        state.counters["frame_without_change_cpu_median_ms"] = Median(plain);
        state.counters["change_cpu_median_ms"] = Median(change);
        state.counters["change_and_frame_cpu_median_ms"] = Median(frame);
        state.counters["restyled"] = static_cast<double>(Grainfall::Themes::ThemeManager::OnThemeChanged.ListenerCount());
        SceneManager::Reset();
    }
}

// The game scene with a Standard game whose board is full (81 blocks) and a tray of three
// five-block pieces; then every theme in turn: blocks re-materialed, the board object respawned,
// the interface restyled, and the next frame run.
void BM_ThemeChangeFullBoardAndTray(benchmark::State& state) { ThemeChangeFullBoardAndTray(state, false); }
// The same drawn in a window (needs a display).
void BM_ThemeChangeFullBoardAndTrayDrawn(benchmark::State& state) { ThemeChangeFullBoardAndTray(state, true); }

// 2,000 live particles: one frame's step and the camera-facing quads for a 720 x 1280 frame.
void BM_Particles2000SimulatedAndBatched(benchmark::State& state) {
    FreshEngine();
    HeadlessPlatform platform(1.0 / 60);
    {
        Application app(platform);
        Screen::SetSize(720, 1280);
        GameObject* camObject = GameObject::Create("Main Camera");
        camObject->tag = "MainCamera";
        camObject->transform()->position(Vector3(0, 0, -10));
        auto* camera = camObject->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 6;
        auto* system = GameObject::Create("Sparks")->AddComponent<ParticleSystem>();
        system->maxParticles = 4000;
        system->startLifetime = ParticleSystem::MinMax(1000); // kept alive for the whole run
        system->startSpeed = ParticleSystem::MinMax(0.01f, 0.05f);
        system->startSize = ParticleSystem::MinMax(0.1f, 0.2f);
        system->startRotation = ParticleSystem::MinMax(0, 360);
        system->startColor.SetRandomBetween(Color(1, 0.8f, 0.3f), Color(1, 1, 1));
        system->gravityModifier = 0.0001f;
        system->colorOverLifetime = true;
        system->colorGradient.keys = {{0, Color::white()}, {1, Color(1, 1, 1, 0)}};
        system->blendMode = ParticleSystem::BlendMode::Additive;
        system->shapeRadius = 4;
        system->Emit(2000);
        UIDrawList list;
        std::vector<double> cpu;
        for (auto _ : state) {
            const double c0 = ThreadCpuMilliseconds();
            system->Simulate(1.0f / 60);
            list.Clear();
            ParticleSystem::BuildDrawList(list, *camera, 720, 1280);
            cpu.push_back(ThreadCpuMilliseconds() - c0);
            benchmark::DoNotOptimize(list.vertices.data());
        }
        state.counters["particles"] = system->particleCount();
        state.counters["quads"] = static_cast<double>(list.vertices.size() / 4);
        state.counters["cpu_median_ms"] = Median(cpu);
        SceneManager::Reset();
    }
}

} // namespace

BENCHMARK(BM_ThemeChangeFullBoardAndTray)->Unit(benchmark::kMillisecond)->Iterations(90);
BENCHMARK(BM_ThemeChangeFullBoardAndTrayDrawn)->Unit(benchmark::kMillisecond)->Iterations(45);
BENCHMARK(BM_Particles2000SimulatedAndBatched)->Unit(benchmark::kMillisecond)->Iterations(300);
