#include "app/Launch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <random>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/OpenALAudioBackend.h"
#include "engine/core/Application.h"
#include "engine/core/ObservableState.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/Device.h"
#include "engine/input/Gyroscope.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/RenderSystem.h"
#include "engine/tween/Tween.h"
#include "game/scenes/BuildOrder.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/StartupScene.h"
#include "game/content/ContentCheck.h"
#include "game/themes/ThemeContent.h"
#include "engine/platform/ScriptPlayer.h"
#include "engine/random/Random.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/Settings.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/SqliteEventQueue.h"
#include "engine/sdk/NotificationService.h"
#include "engine/time/Clock.h"
#include "app/Notifications.h"
#include "engine/sdk/SocialNetwork.h"

namespace grainfall {

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

} // namespace

int Launch(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<engine::AppOptions> parsed = engine::ParseCommandLine(args, error);
    if (!parsed) {
        std::fprintf(stderr, "grainfall: %s\n%s", error.c_str(), engine::CommandLineUsage());
        return 2;
    }
    const engine::AppOptions& options = *parsed;
    if (options.showHelp) {
        std::fputs(engine::CommandLineUsage(), stdout);
        return 0;
    }
    // Every date the game reads comes from here on from the one clock.
    if (options.now) engine::Clock::Override(*options.now);
    // Probing the system's sound servers takes a few milliseconds: done on a thread of its own
    // while the content is read and the window opens.
    std::future<std::unique_ptr<engine::OpenALAudioBackend>> soundDevice;
    if (!options.headless) soundDevice = std::async(std::launch::async, [] { return engine::OpenALAudioBackend::Open(); });

    // Design-time content is checked before anything else: a broken file stops the app here, naming
    // the file and the entry, rather than misbehaving in the middle of a game.
    if (!Grainfall::LoadGameContent(error) || !Grainfall::Themes::LoadThemeContent(error) ||
        !Grainfall::CheckContent(error)) {
        std::fprintf(stderr, "grainfall: %s\n", error.c_str());
        return 1;
    }

    std::optional<engine::ScriptPlayer> script;
    if (!options.scriptPath.empty()) {
        script = engine::ScriptPlayer::Load(options.scriptPath, error);
        if (!script) {
            std::fprintf(stderr, "grainfall: %s\n", error.c_str());
            return 2;
        }
    }

    const std::string dataDir = options.dataDir.empty() ? engine::DefaultDataDirectory() : options.dataDir;
    if (dataDir.empty()) {
        std::fprintf(stderr, "grainfall: no data directory: set --data-dir, GRAINFALL_DATA_DIR or HOME\n");
        return 1;
    }
    std::unique_ptr<engine::SettingsStore> store = engine::SettingsStore::Open(dataDir, &error);
    if (!store) {
        std::fprintf(stderr, "grainfall: %s\n", error.c_str());
        return 1;
    }
    engine::Settings::Use(store.get());
    // The end-of-frame commit goes to the disk on a thread of its own: a frame never waits for it.
    store->UseWriterThread(true);

    engine::Random::InitState(options.seed ? *options.seed : std::random_device{}());
    // Ad fill asked for on the command line wins over the stored "ads-fill" for this run only.
    if (!options.serverUrl.empty()) engine::Settings::SetString(engine::sdk::PREFS_SERVER_URL, options.serverUrl);
    if (!options.adsFill.empty())
        engine::sdk::AdNetworks::Embedded().UseFillMode(engine::sdk::ParseAdFillMode(options.adsFill));

    std::unique_ptr<engine::Platform> platform;
    engine::SdlPlatform* window = nullptr;
    if (options.headless) {
        platform = std::make_unique<engine::HeadlessPlatform>(options.fixedDt);
    } else {
        engine::SdlPlatformOptions windowOptions;
        windowOptions.width = options.width;
        windowOptions.height = options.height;
        auto sdl = engine::SdlPlatform::Create(windowOptions, &error);
        if (!sdl) {
            std::fprintf(stderr, "grainfall: cannot open a window: %s\n(--headless runs without one)\n",
                         error.c_str());
            engine::Settings::Use(nullptr);
            return 1;
        }
        window = sdl.get();
        platform = std::move(sdl);
        engine::Device::SetBackend(engine::Device::DesktopBackend());
        engine::Haptics::SetBackend(engine::Haptics::DesktopBackend());
        engine::Gyroscope::SetSource(engine::Gyroscope::DesktopSource());
    }
    if (auto device = soundDevice.valid() ? soundDevice.get() : nullptr)
        engine::Audio::Init(std::move(device));
    else
        engine::Audio::Init(true); // no device: the silent backend
    DesktopReminders reminders(options, dataDir);
    // Events are kept in a file of the player's own in the data directory until the service has them.
    engine::sdk::SqliteEventQueue analytics(dataDir, [] { return engine::sdk::Attribution::AttributionId(); });
    // A frame only hands its events over; the file is written on a thread of its own.
    analytics.UseWriterThread(true);
    engine::sdk::Analytics::Provide(&analytics);
    struct AnalyticsOff {
        ~AnalyticsOff() { engine::sdk::Analytics::Provide(nullptr); }
    } analyticsOff;

    int exitCode = 0;
    {
        engine::Application app(*platform);
        engine::RenderSystem renderer(window ? window->graphics() : nullptr);
        // In a window a still screen is neither drawn nor presented again (headless draws nothing).
        renderer.skipUnchangedFrames = window != nullptr;
        engine::Application::SetEndOfFrameCommit([] { engine::Settings::Commit(); });
        // Sounds hold still while the app is in the background.
        engine::Application::onPause.Subscribe(&app, [](bool paused) { engine::AudioListener::pause(paused); });
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);

        Grainfall::EnableDebugKeys(options.debug);
        Grainfall::RegisterScenes();
        engine::SceneManager::LoadSceneNow(0);

        auto screenshot = [&renderer](const std::string& path, std::string& why) {
            if (!renderer.hasDevice()) {
                why = "no screenshots without a window";
                return false;
            }
            return renderer.CaptureScreenshot(path);
        };
        if (script) {
            script->state = [] { return engine::ObservableState::SnapshotText(); };
            script->screenshot = screenshot;
            if (window) script->resize = [window](int w, int h) { window->ResizeWindow(w, h); };
        }
        // The whole-process benchmarks time start to the first presented frame from outside.
        const bool reportFirstFrame = std::getenv("GRAINFALL_BENCH_FIRST_FRAME") != nullptr;
        for (int frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
            if (g_stop) app.Quit();
            if (script) {
                script->BeforeFrame();
                app.RequestFrameWithin(script->SecondsUntilNextAction());
            }
            if (!app.RunFrame()) break;
            if (frame == 0 && reportFirstFrame) {
                renderer.Finish();
                std::printf("first-frame-ns %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                       std::chrono::steady_clock::now().time_since_epoch())
                                                       .count()));
                std::fflush(stdout);
            }
            if (script) {
                if (!script->AfterFrame()) exitCode = 1;
                if (script->quitRequested() || script->finished()) break;
            }
        }
        if (!options.screenshotPath.empty()) {
            std::string why;
            if (!screenshot(options.screenshotPath, why)) {
                std::fprintf(stderr, "grainfall: %s (%s)\n", why.empty() ? "screenshot failed" : why.c_str(),
                             options.screenshotPath.c_str());
                exitCode = 1;
            }
        }
        // The companion shows what is still pending once the game has gone.
        reminders.HandOff();
        engine::Application::onPause.Unsubscribe(&app);
        engine::Tweens::Clear();
        engine::SceneManager::Reset();
        engine::Application::SetEndOfFrameCommit(nullptr);
    }
    engine::Audio::Shutdown();
    if (!store->Save()) exitCode = 1;
    engine::Settings::Use(nullptr);
    return exitCode;
}

} // namespace grainfall
