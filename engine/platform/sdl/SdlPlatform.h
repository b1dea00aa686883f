#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/render/GraphicsContext.h"

struct SDL_Window;
union SDL_Event;
struct _SDL_GameController;

namespace engine {

// The key a game controller's button (an SDL_GameControllerButton value) plays as: the d-pad as
// the arrows, A as Enter, B and Back as Escape, Start as Enter, the shoulders as themselves.
std::optional<KeyCode> ControllerButtonKey(int button);

struct SdlPlatformOptions {
    int width = 720; // window size in screen points; the drawable may be larger on high-DPI screens
    int height = 1280;
    std::string title = "Grainfall";
    bool vsync = true;
    bool resizable = true;
    bool hidden = false; // drawn but not shown (tests, benchmarks)
    // When no display can be opened, try SDL's offscreen driver (no window, still a GL context).
    bool allowOffscreen = false;
    // Skips the ES attempt (to exercise the desktop path on machines that have both).
    bool desktopGLOnly = false;
    // Run on the main thread when the connection to the display is lost (the X server went away),
    // to make what must survive durable. The process then ends at once with exit code 1: the frame
    // that met the loss cannot go on, and the C library's exit would tear down statics under it
    // and under the other threads.
    std::function<void()> displayLost;
};

// A desktop window with a GL context: OpenGL ES 2.0 (or later) first, else desktop GL 3.3 core.
// Each frame it turns SDL's events into engine input, screen sizes and pause changes, and it
// presents the drawn frame in EndFrame.
class SdlPlatform : public Platform {
public:
    // Null when no window or GL context can be made; `error` then says why, with SDL's own words.
    static std::unique_ptr<SdlPlatform> Create(const SdlPlatformOptions& options = {}, std::string* error = nullptr);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Waits for the frame's turn first: the target frame rate's next tick (Time::targetFrameRate,
    // 60 when unset), or, after an idle frame, the first input or the app's next timed event.
    bool BeginFrame() override;
    double FrameSeconds() override;
    void EndFrame() override;
    const char* Name() const override { return "sdl"; }

    // For RenderSystem; stays valid while the platform lives.
    const GraphicsContext* graphics() const { return &graphics_; }
    // "OpenGL ES 3.2 Mesa 22.3.6" and the like.
    const std::string& contextVersion() const { return contextVersion_; }
    const char* videoDriver() const;
    SDL_Window* window() const { return window_; }
    // As if the player dragged the window to this size (scripts); the screen follows at once.
    void ResizeWindow(int width, int height);

private:
    SdlPlatform() = default;
    void HandleEvent(const SDL_Event& e);
    void WaitForFrameTurn();
    void UpdateScreenSize();
    void StartControllers();
    void OpenController(int deviceIndex);
    void CloseController(int instanceId);

    SDL_Window* window_ = nullptr;
    bool controllersTried_ = false;
    bool controllersStarted_ = false;
    int framesEnded_ = 0;
    std::vector<_SDL_GameController*> controllers_;
    std::vector<KeyCode> padHeld_; // controller buttons down now, as keys
    void* glContext_ = nullptr;
    GraphicsContext graphics_;
    std::string contextVersion_;
    uint64_t lastCounter_ = 0;
    uint64_t nextFrameCounter_ = 0; // when the paced frame after this one may start
    // Seconds of frames drawn since the heap was last trimmed (see WaitForFrameTurn).
    static constexpr double kBusySecondsBeforeTrim = 1.0;
    double busySecondsSinceTrim_ = 0;
    bool vsync_ = false;
    bool quit_ = false;
    bool minimized_ = false;
    bool screenKeptAwake_ = false;
    bool ownsClock_ = false;
    int drawableWidth_ = 0, drawableHeight_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
};

} // namespace engine
