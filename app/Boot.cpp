#include "app/Boot.h"

#include <charconv>
#include <iterator>
#include <random>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/random/Random.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/NotificationService.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/time/Clock.h"
#include "engine/tween/Tween.h"
#include "game/content/ContentCheck.h"
#include "game/scenes/BuildOrder.h"
#include "game/scenes/GameScene.h"
#include "game/themes/ThemeContent.h"

namespace grainfall {

std::optional<int> ParseNotificationId(const std::string& text) {
    int id = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, id);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return id;
}

namespace {

// The design-time content in the order it is read: a broken file names itself and its entry.
using ContentPart = bool (*)(std::string& error);
constexpr ContentPart kContentParts[] = {
    [](std::string& error) { return Grainfall::LoadGameContent(error); },
    [](std::string& error) { return Grainfall::Themes::LoadThemeContent(error); },
    [](std::string& error) { return Grainfall::CheckContent(error); },
};
constexpr size_t kContentPartCount = std::size(kContentParts);

} // namespace

BootedGame::~BootedGame() { Shutdown(); }

bool BootedGame::ContentPending() const { return contentRead_ < kContentPartCount; }

bool BootedGame::ReadContent(BootHost& host) {
    if (!ContentPending()) return true;
    std::string error;
    if (kContentParts[contentRead_++](error)) return true;
    contentRead_ = kContentPartCount;
    host.Fail(BootStep::Content, error);
    return false;
}

bool BootedGame::Shutdown() {
    if (down_) return saved_;
    down_ = true;
    if (started_) {
        engine::Application::onPause.Unsubscribe(app_.get());
        engine::Tweens::Clear();
        engine::SceneManager::Reset();
        engine::Application::SetEndOfFrameCommit(nullptr);
    }
    renderer_.reset();
    app_.reset();
    if (audio_) engine::Audio::Shutdown();
    // Only a game that ran saves on the way out; a start-up that failed leaves the store as it was.
    if (started_) saved_ = store_->Save();
    if (store_) engine::Settings::Use(nullptr);
    return saved_;
}

std::unique_ptr<BootedGame> Boot(const engine::AppOptions& options, BootHost& host) {
    // Every date the game reads comes from here on from the one clock.
    if (options.now) engine::Clock::Override(*options.now);

    // Design-time content is checked before anything else: a broken file stops the app here, naming
    // the file and the entry, rather than misbehaving in the middle of a game.
    std::string error;
    const bool contentLater = host.ContentAfterFirstFrame();
    if (!contentLater)
        for (const ContentPart part : kContentParts)
            if (!part(error)) {
                host.Fail(BootStep::Content, error);
                return nullptr;
            }
    if (!host.AfterContent(error)) {
        host.Fail(BootStep::AfterContent, error);
        return nullptr;
    }

    std::unique_ptr<BootedGame> game(new BootedGame());
    game->contentRead_ = contentLater ? 0 : kContentPartCount;
    game->store_ = host.OpenStore(error);
    if (!game->store_) {
        host.Fail(BootStep::Store, error);
        return nullptr;
    }
    engine::Settings::Use(game->store_.get());

    // The game was opened from a reminder notification.
    if (options.notificationGiven) {
        if (const std::optional<int> id = ParseNotificationId(options.notification))
            engine::sdk::Notifications::Embedded().SetLaunchNotification(*id);
        else
            engine::Log::Warning("Notifications: '" + options.notification + "' is not a notification id; ignored");
    }
    engine::Random::InitState(options.seed ? *options.seed : std::random_device{}());
    if (!options.serverUrl.empty()) engine::Settings::SetString(engine::sdk::PREFS_SERVER_URL, options.serverUrl);
    // Ad fill asked for at launch wins over the stored "ads-fill" for this run only.
    if (!options.adsFill.empty())
        engine::sdk::AdNetworks::Embedded().UseFillMode(engine::sdk::ParseAdFillMode(options.adsFill));

    game->platform_ = host.OpenPlatform(error);
    if (!game->platform_) {
        host.Fail(BootStep::Platform, error);
        return nullptr;
    }
    host.StartSound();
    game->audio_ = true;
    host.BeforeApp();

    game->app_ = std::make_unique<engine::Application>(*game->platform_);
    game->renderer_ = host.MakeRenderer(*game->platform_, error);
    if (!game->renderer_) {
        host.Fail(BootStep::Renderer, error);
        return nullptr;
    }
    engine::Application::SetEndOfFrameCommit([] { engine::Settings::Commit(); });
    // Sounds hold still while the app is in the background.
    engine::Application::onPause.Subscribe(game->app_.get(), [](bool paused) { engine::AudioListener::pause(paused); });

    host.BeforeScenes(*game->app_);
    Grainfall::RegisterScenes();
    engine::SceneManager::LoadSceneNow(0);
    game->started_ = true;
    return game;
}

} // namespace grainfall
