#include "app/Launch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/Boot.h"
#include "app/Notifications.h"
#include "engine/audio/Audio.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Gyroscope.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/ScriptPlayer.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/SqliteEventQueue.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/Settings.h"
#include "game/scenes/GameScene.h"

namespace grainfall {

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// The desktop's side of the start-up: a store in the data directory, a window (or none), the input
// script, the reminders' companion and the analytics queue on disk.
class DesktopHost final : public BootHost {
public:
    explicit DesktopHost(const engine::AppOptions& options) : options_(options) {}

    int exitCode = 0;
    std::optional<engine::ScriptPlayer> script;
    engine::SdlPlatform* window = nullptr;

    void Fail(BootStep step, const std::string& error) override {
        exitCode = step == BootStep::AfterContent ? 2 : 1;
        if (step == BootStep::Platform)
            std::fprintf(stderr, "grainfall: cannot open a window: %s\n(--headless runs without one)\n", error.c_str());
        else
            std::fprintf(stderr, "grainfall: %s\n", error.c_str());
    }

    bool AfterContent(std::string& error) override {
        if (options_.scriptPath.empty()) return true;
        script = engine::ScriptPlayer::Load(options_.scriptPath, error);
        return script.has_value();
    }

    std::unique_ptr<engine::SettingsStore> OpenStore(std::string& error) override {
        dataDir_ = options_.dataDir.empty() ? engine::DefaultDataDirectory() : options_.dataDir;
        if (dataDir_.empty()) {
            error = "no data directory: set --data-dir, GRAINFALL_DATA_DIR or HOME";
            return nullptr;
        }
        std::unique_ptr<engine::SettingsStore> store = engine::SettingsStore::Open(dataDir_, &error);
        // The end-of-frame commit goes to the disk on a thread of its own: a frame never waits for it.
        if (store) store->UseWriterThread(true);
        return store;
    }

    std::unique_ptr<engine::Platform> OpenPlatform(std::string& error) override {
        if (options_.headless) return std::make_unique<engine::HeadlessPlatform>(options_.fixedDt);
        engine::SdlPlatformOptions windowOptions;
        windowOptions.width = options_.width;
        windowOptions.height = options_.height;
        // The frame under way when the display went away cannot finish; everything the game had
        // changed until then is written before the process ends.
        windowOptions.displayLost = [] { engine::Settings::Save(); };
        std::unique_ptr<engine::SdlPlatform> sdl = engine::SdlPlatform::Create(windowOptions, &error);
        if (!sdl) return nullptr;
        window = sdl.get();
        engine::Device::SetBackend(engine::Device::DesktopBackend());
        engine::Haptics::SetBackend(engine::Haptics::DesktopBackend());
        engine::Gyroscope::SetSource(engine::Gyroscope::DesktopSource());
        return sdl;
    }

    void StartSound() override {
        // Probing the system's sound servers takes a few milliseconds of CPU, which the window
        // opening competes for: it is done on a thread of its own once the first frame is up.
        if (options_.headless)
            engine::Audio::Init(true); // the silent backend
        else
            engine::Audio::InitAfterFirstFrameInBackground();
    }

    void BeforeApp() override {
        reminders_.emplace(options_, dataDir_);
        // Events are kept in a file of the player's own in the data directory until the service has them.
        analytics_.emplace(dataDir_, [] { return engine::sdk::Attribution::AttributionId(); });
        // A frame only hands its events over; the file is written on a thread of its own.
        analytics_->UseWriterThread(true);
        engine::sdk::Analytics::Provide(&*analytics_);
    }

    std::unique_ptr<engine::RenderSystem> MakeRenderer(engine::Platform&, std::string&) override {
        auto renderer = std::make_unique<engine::RenderSystem>(window ? window->graphics() : nullptr);
        // In a window a still screen is neither drawn nor presented again (headless draws nothing).
        renderer->skipUnchangedFrames = window != nullptr;
        return renderer;
    }

    void BeforeScenes(engine::Application&) override {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        Grainfall::EnableDebugKeys(options_.debug);
    }

    // The companion shows what is still pending once the game has gone.
    void HandOff() {
        if (reminders_) reminders_->HandOff();
    }
    // Analytics and reminders go, last first.
    void Release() {
        if (analytics_) engine::sdk::Analytics::Provide(nullptr);
        analytics_.reset();
        reminders_.reset();
    }
    ~DesktopHost() override { Release(); }

private:
    const engine::AppOptions& options_;
    std::string dataDir_;
    std::optional<DesktopReminders> reminders_;
    std::optional<engine::sdk::SqliteEventQueue> analytics_;
};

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

    DesktopHost host(options);
    std::unique_ptr<BootedGame> game = Boot(options, host);
    if (!game) return host.exitCode;
    engine::Application& app = game->app();
    engine::RenderSystem& renderer = game->renderer();
    engine::SdlPlatform* window = host.window;
    std::optional<engine::ScriptPlayer>& script = host.script;

    int exitCode = 0;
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
    host.HandOff();
    if (!game->Shutdown()) exitCode = 1;
    host.Release();
    return exitCode;
}

} // namespace grainfall
