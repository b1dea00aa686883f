// Grainfall in a web page: the same set-up as the desktop app over the browser platform. The page
// (web/index.html) passes its query as arguments ("?seed=7" is "--seed 7"); the browser then calls
// one frame per animation frame.
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/core/ObservableState.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/Device.h"
#include "engine/input/Gyroscope.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/Screen.h"
#include "engine/platform/web/WebNotifications.h"
#include "engine/platform/web/WebPlatform.h"
#include "engine/platform/web/WebStorageEventStore.h"
#include "engine/platform/web/WebStorageSettingsBackend.h"
#include "engine/random/Random.h"
#include "engine/render/RenderSystem.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/EventQueue.h"
#include "engine/sdk/NotificationService.h"
#include "engine/time/Clock.h"
#include "engine/storage/Settings.h"
#include "game/scenes/BuildOrder.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/StartupScene.h"
#include "game/content/ContentCheck.h"
#include "game/themes/ThemeContent.h"

EM_JS(void, grainfall_page_failed, (const char* message), {
    if (Module.onGrainfallFailed) Module.onGrainfallFailed(UTF8ToString(message));
});
EM_JS(void, grainfall_page_first_frame, (), {
    if (Module.onGrainfallFirstFrame) Module.onGrainfallFirstFrame();
});

namespace grainfall::web {

namespace {

// Milliseconds a frame spends in the game's own work and in drawing, over the last frames: the
// browser's figure for comparing with the native frame benchmarks.
class FrameTimes {
public:
    static constexpr size_t kFrames = 240;
    void Add(double logicMs, double renderMs) {
        if (logic_.size() == kFrames) {
            logic_.erase(logic_.begin());
            render_.erase(render_.begin());
        }
        logic_.push_back(logicMs);
        render_.push_back(renderMs);
    }
    void Clear() {
        logic_.clear();
        render_.clear();
    }
    nlohmann::json Json() const {
        return {{"frames", logic_.size()},
                {"logicMedianMs", Median(logic_)},
                {"logicMaxMs", logic_.empty() ? 0.0 : *std::max_element(logic_.begin(), logic_.end())},
                {"renderMedianMs", Median(render_)}};
    }

private:
    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> logic_, render_;
};

// The renderer, timed: what it takes is drawing, the rest of the frame is the game.
class TimedRenderSystem final : public engine::RenderSystem {
public:
    using RenderSystem::RenderSystem;
    void OnLateUpdate() override {
        const double start = emscripten_get_now();
        RenderSystem::OnLateUpdate();
        lastMs += emscripten_get_now() - start;
    }
    double lastMs = 0;
};

// Lives for the whole visit: the browser calls Frame until the tab goes.
struct Game {
    std::unique_ptr<engine::SettingsStore> store;
    engine::WebStorageSettingsBackend* storage = nullptr;
    // The events not yet acknowledged by the service, kept in the page's storage across reloads.
    std::unique_ptr<engine::sdk::EventQueue> events;
    engine::WebStorageEventStore* eventStore = nullptr;
    std::unique_ptr<engine::WebPlatform> platform;
    std::unique_ptr<engine::Application> app;
    std::unique_ptr<TimedRenderSystem> renderer;
    FrameTimes times;
    int frames = 0;
    double idleUntilMs = 0; // no frame is needed before then
};
Game* g_game = nullptr;

void Fail(const std::string& message) {
    engine::Log::Error(message);
    grainfall_page_failed(message.c_str());
}

void Frame() {
    Game& game = *g_game;
    // A still screen runs no frame on this animation frame: the browser keeps showing the last
    // picture until input arrives, the page changes size or the game's next timed event is due.
    const double now = emscripten_get_now();
    if (now < game.idleUntilMs && !engine::Input::Busy() && !game.platform->sizeChangePending()) return;
    game.renderer->lastMs = 0;
    const double start = now;
    game.app->RunFrame();
    const double end = emscripten_get_now();
    const double total = end - start;
    game.times.Add(total - game.renderer->lastMs, game.renderer->lastMs);
    if (++game.frames == 1) grainfall_page_first_frame();
    const double idle = game.app->idleSeconds();
    game.idleUntilMs = idle > 0 ? end + idle * 1000.0 : 0;
}

nlohmann::json PageState(const Game& game) {
    return {
        {"screen", {engine::Screen::width(), engine::Screen::height()}},
        {"pixelRatio", game.platform->pixelRatio()},
        {"paused", game.app->paused()},
        {"storage", game.storage->persistent() ? "browser" : "memory"},
        {"events", {{"stored", game.events->Stored()}, {"storage", game.eventStore->persistent() ? "browser" : "memory"}}},
        {"audio", engine::Audio::backend().Name()},
        {"locale", engine::Device::locale().language},
        {"vibration", engine::WebPlatform::CanVibrate()},
        {"frames", game.frames},
        {"frameTimes", game.times.Json()},
    };
}

int Start(const std::vector<std::string>& args) {
    std::string error;
    std::optional<engine::AppOptions> options = engine::ParseCommandLine(args, error);
    if (!options) {
        // A mistyped address still plays: the query is only for tests and trials.
        engine::Log::Warning("Page options ignored: " + error);
        options = engine::AppOptions{};
    }

    if (!Grainfall::LoadGameContent(error) || !Grainfall::Themes::LoadThemeContent(error) ||
        !Grainfall::CheckContent(error)) {
        Fail("The game content could not be read: " + error);
        return 1;
    }

    auto game = std::make_unique<Game>();
    auto storage = std::make_unique<engine::WebStorageSettingsBackend>();
    game->storage = storage.get();
    game->store = std::make_unique<engine::SettingsStore>(std::move(storage));
    engine::Settings::Use(game->store.get());
    auto eventStore = std::make_unique<engine::WebStorageEventStore>();
    game->eventStore = eventStore.get();
    game->events = std::make_unique<engine::sdk::EventQueue>(std::move(eventStore),
                                                             [] { return engine::sdk::Attribution::AttributionId(); });
    engine::sdk::Analytics::Provide(game->events.get());

    // ?now=2027-03-14T10:00:00Z: the game's clock starts at that instant, as --now does.
    if (options->now) engine::Clock::Override(*options->now);
    // ?notification=ID: the page was opened from a notification.
    if (options->notificationGiven) {
        char* end = nullptr;
        const long id = std::strtol(options->notification.c_str(), &end, 10);
        if (!options->notification.empty() && end && *end == '\0' && id >= INT32_MIN && id <= INT32_MAX)
            engine::sdk::Notifications::Embedded().SetLaunchNotification(static_cast<int>(id));
        else
            engine::Log::Warning("Notifications: '" + options->notification + "' is not a notification id; ignored");
    }
    static engine::WebNotificationDelivery browserNotifications;
    engine::sdk::Notifications::Embedded().SetDelivery(&browserNotifications);
    engine::Random::InitState(options->seed ? *options->seed : std::random_device{}());
    if (!options->adsFill.empty())
        engine::sdk::AdNetworks::Embedded().UseFillMode(engine::sdk::ParseAdFillMode(options->adsFill));

    game->platform = engine::WebPlatform::Create({}, &error);
    if (!game->platform) {
        Fail("This browser cannot show the game: " + error);
        engine::Settings::Use(nullptr);
        return 1;
    }
    engine::Device::SetBackend(engine::WebPlatform::BrowserDeviceBackend());
    engine::Haptics::SetBackend(engine::WebPlatform::BrowserHapticsBackend());
    engine::Gyroscope::SetSource(engine::WebPlatform::BrowserGyroscopeSource());
    // The browser starts sound suspended until the first touch or key; it resumes by itself then.
    // Making the page's audio context takes a few hundred milliseconds: the first picture does not
    // wait for it (no sound is heard before the player's first touch anyway).
    engine::Audio::InitAfterFirstFrame();

    game->app = std::make_unique<engine::Application>(*game->platform);
    game->renderer = std::make_unique<TimedRenderSystem>(game->platform->graphics());
    game->renderer->skipUnchangedFrames = true;
    if (!game->renderer->hasDevice()) {
        Fail("The game cannot draw in this browser (WebGL)");
        engine::Settings::Use(nullptr);
        game.reset();
        engine::Audio::Shutdown();
        return 1;
    }
    engine::Application::SetEndOfFrameCommit([] { engine::Settings::Commit(); });
    engine::Application::onPause.Subscribe(game->app.get(), [](bool paused) { engine::AudioListener::pause(paused); });
    // A page opened in the background starts paused, as an app started behind another would.
    if (game->platform->hidden()) game->app->SetPaused(true);

    Game* live = game.get();
    engine::ObservableState::Register("web", [live] { return PageState(*live); });
    Grainfall::RegisterScenes();
    engine::SceneManager::LoadSceneNow(0);

    g_game = game.release();
    emscripten_set_main_loop(&Frame, 0, 0);
    return 0;
}

} // namespace

} // namespace grainfall::web

// For the page's script: the same observable state as the input script's `state` command.
extern "C" EMSCRIPTEN_KEEPALIVE const char* grainfall_state() {
    static std::string text;
    text = engine::ObservableState::SnapshotText();
    return text.c_str();
}

// Starts the frame-time figures afresh (tests measure a stretch of play).
extern "C" EMSCRIPTEN_KEEPALIVE void grainfall_clear_frame_times() {
    if (grainfall::web::g_game) grainfall::web::g_game->times.Clear();
}

int main(int argc, char** argv) {
    return grainfall::web::Start(std::vector<std::string>(argv + 1, argv + argc));
}
