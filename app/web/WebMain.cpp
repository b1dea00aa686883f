// Grainfall in a web page: the same start-up as the desktop app (app/Boot.h) over the browser
// platform. The page (web/index.html) passes its query as arguments ("?seed=7" is "--seed 7"); the
// browser then calls one frame per animation frame.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "engine/audio/Audio.h"
#include "engine/core/Application.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Gyroscope.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/Screen.h"
#include "engine/platform/web/WebNotifications.h"
#include "engine/platform/web/WebPage.h"
#include "engine/platform/web/WebPlatform.h"
#include "engine/platform/web/WebStorageEventStore.h"
#include "engine/platform/web/WebStorageSettingsBackend.h"
#include "engine/render/RenderSystem.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/EventQueue.h"
#include "engine/sdk/NotificationService.h"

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
        const double start = engine::web::NowMs();
        RenderSystem::OnLateUpdate();
        lastMs += engine::web::NowMs() - start;
    }
    double lastMs = 0;
};

// Lives for the whole visit: the browser calls Frame until the tab goes.
struct Game {
    std::unique_ptr<grainfall::BootHost> host; // the page's side of the start-up, still asked after it
    std::unique_ptr<grainfall::BootedGame> booted;
    engine::WebStorageSettingsBackend* storage = nullptr;
    // The events not yet acknowledged by the service, kept in the page's storage across reloads.
    std::unique_ptr<engine::sdk::EventQueue> events;
    engine::WebStorageEventStore* eventStore = nullptr;
    engine::WebPlatform* platform = nullptr;
    engine::Application* app = nullptr;
    TimedRenderSystem* renderer = nullptr;
    FrameTimes times;
    int frames = 0;
    double idleUntilMs = 0; // no frame is needed before then
};
Game* g_game = nullptr;

void Fail(const std::string& message) {
    engine::Log::Error(message);
    engine::web::CallPageHook("onGrainfallFailed", message);
}

void Frame() {
    Game& game = *g_game;
    // The content is read after the first picture, a part on each animation frame (drawn or not),
    // long before the game scene that uses it is built.
    if (game.frames > 0 && game.booted->ContentPending() && !game.booted->ReadContent(*game.host)) {
        engine::web::StopMainLoop();
        return;
    }
    // A still screen runs no frame on this animation frame: the browser keeps showing the last
    // picture until input arrives, the page changes size or the game's next timed event is due.
    const double now = engine::web::NowMs();
    if (now < game.idleUntilMs && !engine::Input::Busy() && !game.platform->sizeChangePending()) return;
    game.renderer->lastMs = 0;
    const double start = now;
    game.app->RunFrame();
    const double end = engine::web::NowMs();
    const double total = end - start;
    game.times.Add(total - game.renderer->lastMs, game.renderer->lastMs);
    if (++game.frames == 1) engine::web::CallPageHook("onGrainfallFirstFrame");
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

// The page's side of the start-up: the browser's storage and canvas, its notifications, and
// failures told to the page.
class PageHost final : public grainfall::BootHost {
public:
    explicit PageHost(Game& game) : game_(game) {}

    // The page's content is packed with the bundle when it is built, and checked by the native tests.
    bool ContentAfterFirstFrame() const override { return true; }

    void Fail(grainfall::BootStep step, const std::string& error) override {
        switch (step) {
        case grainfall::BootStep::Platform: web::Fail("This browser cannot show the game: " + error); break;
        case grainfall::BootStep::Renderer: web::Fail(error); break;
        default: web::Fail("The game content could not be read: " + error); break;
        }
    }

    std::unique_ptr<engine::SettingsStore> OpenStore(std::string&) override {
        auto storage = std::make_unique<engine::WebStorageSettingsBackend>();
        game_.storage = storage.get();
        return std::make_unique<engine::SettingsStore>(std::move(storage));
    }

    std::unique_ptr<engine::Platform> OpenPlatform(std::string& error) override {
        std::unique_ptr<engine::WebPlatform> platform = engine::WebPlatform::Create({}, &error);
        if (!platform) return nullptr;
        game_.platform = platform.get();
        engine::Device::SetBackend(engine::WebPlatform::BrowserDeviceBackend());
        engine::Haptics::SetBackend(engine::WebPlatform::BrowserHapticsBackend());
        engine::Gyroscope::SetSource(engine::WebPlatform::BrowserGyroscopeSource());
        return platform;
    }

    // The browser starts sound suspended until the first touch or key; it resumes by itself then.
    // Making the page's audio context takes a few hundred milliseconds: the first picture does not
    // wait for it (no sound is heard before the player's first touch anyway).
    void StartSound() override { engine::Audio::InitAfterFirstFrame(); }

    void BeforeApp() override {
        static engine::WebNotificationDelivery browserNotifications;
        engine::sdk::Notifications::Embedded().SetDelivery(&browserNotifications);
        auto eventStore = std::make_unique<engine::WebStorageEventStore>();
        game_.eventStore = eventStore.get();
        game_.events = std::make_unique<engine::sdk::EventQueue>(std::move(eventStore),
                                                                 [] { return engine::sdk::Attribution::AttributionId(); });
        engine::sdk::Analytics::Provide(game_.events.get());
    }

    std::unique_ptr<engine::RenderSystem> MakeRenderer(engine::Platform&, std::string& error) override {
        auto renderer = std::make_unique<TimedRenderSystem>(game_.platform->graphics());
        renderer->skipUnchangedFrames = true;
        if (!renderer->hasDevice()) {
            error = "The game cannot draw in this browser (WebGL)";
            return nullptr;
        }
        game_.renderer = renderer.get();
        return renderer;
    }

    void BeforeScenes(engine::Application& app) override {
        game_.app = &app;
        // A page opened in the background starts paused, as an app started behind another would.
        if (game_.platform->hidden()) app.SetPaused(true);
        Game* live = &game_;
        engine::ObservableState::Register("web", [live] { return PageState(*live); });
    }

private:
    Game& game_;
};

int Start(const std::vector<std::string>& args) {
    engine::web::UsePageConsole();
    std::string error;
    std::optional<engine::AppOptions> options = engine::ParseCommandLine(args, error);
    if (!options) {
        // A mistyped address still plays: the query is only for tests and trials.
        engine::Log::Warning("Page options ignored: " + error);
        options = engine::AppOptions{};
    }
    // A link must not point the player's logins at another score service.
    options->serverUrl.clear();

    auto game = std::make_unique<Game>();
    game->host = std::make_unique<PageHost>(*game);
    game->booted = grainfall::Boot(*options, *game->host);
    if (!game->booted) {
        // The page's event queue goes with the failed start: nothing may log to it afterwards.
        if (game->events) engine::sdk::Analytics::Provide(nullptr);
        return 1;
    }

    g_game = game.release();
    engine::web::RunMainLoop(&Frame);
    return 0;
}

} // namespace

} // namespace grainfall::web

// For the page's script: the same observable state as the input script's `state` command.
ENGINE_WEB_EXPORT const char* grainfall_state() {
    static std::string text;
    text = engine::ObservableState::SnapshotText();
    return text.c_str();
}

// Starts the frame-time figures afresh (tests measure a stretch of play).
ENGINE_WEB_EXPORT void grainfall_clear_frame_times() {
    if (grainfall::web::g_game) grainfall::web::g_game->times.Clear();
}

int main(int argc, char** argv) {
    return grainfall::web::Start(std::vector<std::string>(argv + 1, argv + argc));
}
