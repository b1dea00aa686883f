#pragma once
// The start-up the desktop and the web entries share, written once so the two cannot drift: the
// clock, the content, the settings store, the launch notification, the seed, the score service's
// address and the ad fill, the platform with its device backends, the sound, the renderer, the
// end-of-frame commit, sound pausing with the app, and the scenes. Each entry says through a
// BootHost what is its own (where the store lives, which platform and renderer, its extra steps)
// and how a failure is told to the player.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/platform/CommandLine.h"
#include "engine/render/RenderSystem.h"
#include "engine/storage/Settings.h"

namespace grainfall {

enum class BootStep { Content, AfterContent, Store, Platform, Renderer };

class BootHost {
public:
    virtual ~BootHost() = default;

    // A step could not be done: `error` says why; the entry reports it its own way.
    virtual void Fail(BootStep step, const std::string& error) = 0;
    // Right after the content is checked, or first when it is read after the first frame (the
    // desktop reads its input script here).
    virtual bool AfterContent(std::string& /*error*/) { return true; }
    // The design-time content is read and checked after the first frame instead of before anything
    // else: the entry then calls BootedGame::ReadContent on the frames that follow, one part a
    // frame, until nothing is pending. For a bundle whose content is fixed when it is built (the
    // page's), reading it first only keeps the first picture waiting; the start-up scene shows none
    // of it, and the game scene, which does, is built seconds later.
    virtual bool ContentAfterFirstFrame() const { return false; }
    // Null with `error` set when there is no store.
    virtual std::unique_ptr<engine::SettingsStore> OpenStore(std::string& error) = 0;
    // The platform, with the device, haptics and gyroscope backends it brings set; null with
    // `error` set when it cannot start.
    virtual std::unique_ptr<engine::Platform> OpenPlatform(std::string& error) = 0;
    // Starts the sound (engine::Audio::Init with the device the entry has, or a silent one).
    virtual void StartSound() = 0;
    // After the sound starts and before the app exists (the notification delivery, analytics).
    virtual void BeforeApp() {}
    // Null with `error` set when the game cannot be drawn.
    virtual std::unique_ptr<engine::RenderSystem> MakeRenderer(engine::Platform& platform, std::string& error) = 0;
    // Everything is wired; the first scene loads right after.
    virtual void BeforeScenes(engine::Application& /*app*/) {}
};

// "67492" → 67492; nothing for text that is not a whole number in the int range.
std::optional<int> ParseNotificationId(const std::string& text);

// What a finished start-up leaves running. Shutdown (or the destructor) takes it down in order.
class BootedGame {
public:
    ~BootedGame();
    BootedGame(const BootedGame&) = delete;
    BootedGame& operator=(const BootedGame&) = delete;

    engine::SettingsStore& store() { return *store_; }
    engine::Platform& platform() { return *platform_; }
    engine::Application& app() { return *app_; }
    engine::RenderSystem& renderer() { return *renderer_; }

    // Content left to read after the first frame (see BootHost::ContentAfterFirstFrame).
    bool ContentPending() const;
    // Reads the next part of the pending content. False after telling the host that it is broken,
    // with nothing left pending: the game cannot go on.
    bool ReadContent(BootHost& host);

    // Scenes, renderer, app and sound go; the store is saved and let go. False when the save
    // failed. The store and platform objects themselves stay until the destructor.
    bool Shutdown();

private:
    friend std::unique_ptr<BootedGame> Boot(const engine::AppOptions& options, BootHost& host);
    BootedGame() = default;

    std::unique_ptr<engine::SettingsStore> store_;
    std::unique_ptr<engine::Platform> platform_;
    std::unique_ptr<engine::Application> app_;
    std::unique_ptr<engine::RenderSystem> renderer_;
    size_t contentRead_ = 0; // parts of the content read and checked
    bool audio_ = false;
    bool started_ = false;
    bool down_ = false;
    bool saved_ = true;
};

// Runs the start-up; null after telling the host which step failed (what was started is taken
// down again).
std::unique_ptr<BootedGame> Boot(const engine::AppOptions& options, BootHost& host);

} // namespace grainfall
