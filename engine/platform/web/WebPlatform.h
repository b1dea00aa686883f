#pragma once
// The browser as a platform: a canvas with a WebGL 1 context, the page's touch, mouse and keyboard
// events as engine input, the device pixel ratio and resizes as the screen size, the page being
// hidden as the app's pause, and the browser's clock. The browser drives the frames
// (requestAnimationFrame); BeginFrame only hands over what the event callbacks queued since.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/math/Vector3.h"
#include "engine/platform/Device.h"
#include "engine/platform/Haptics.h"
#include "engine/render/GraphicsContext.h"

namespace engine {

struct WebPlatformOptions {
    std::string canvas = "#canvas"; // CSS selector of the canvas to draw in
    // Off, as in the desktop window (which asks for no multisampling): a multisampled buffer the
    // size of a phone's screen costs memory, fill rate and start-up time.
    bool antialias = false;
};

class WebPlatform : public Platform {
public:
    // Null when the canvas has no WebGL context; `error` then says why.
    static std::unique_ptr<WebPlatform> Create(const WebPlatformOptions& options = {}, std::string* error = nullptr);
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    bool BeginFrame() override;
    double FrameSeconds() override;
    // The browser shows the canvas once the frame callback returns; nothing to swap.
    void EndFrame() override {}
    const char* Name() const override { return "web"; }

    const GraphicsContext* graphics() const { return &graphics_; }
    // Drawable pixels and how many of them one CSS pixel holds.
    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }
    double pixelRatio() const { return pixelRatio_; }
    bool hidden() const { return hidden_; }

    // Reads the canvas's CSS size and the pixel ratio again and resizes the drawing buffer.
    void UpdateScreenSize();
    // The page went to the background or came back.
    void SetHidden(bool hidden);

    // Addresses open in a new tab; the languages are the browser's.
    static DeviceBackend BrowserDeviceBackend();
    // The vibration API where the browser has it; nothing otherwise.
    static std::function<void(const HapticPulse&)> BrowserHapticsBackend();
    static bool CanVibrate();
    // The device-motion rotation rate in radians per second; null without device-motion events.
    static std::function<bool(Vector3&)> BrowserGyroscopeSource();

    // Canvas CSS pixels (top-left origin) to drawable pixels (bottom-left origin).
    struct Mapping {
        double cssWidth = 0, cssHeight = 0;
        int drawableWidth = 0, drawableHeight = 0;
    };
    static void CssToScreen(const Mapping& m, double x, double y, float& outX, float& outY);
    // The page changed size since the last frame looked.
    bool sizeChangePending() const { return sizeChanged_; }

private:
    WebPlatform() = default;
    void RegisterCallbacks();
    void UnregisterCallbacks();

    WebPlatformOptions options_;
    GraphicsContext graphics_;
    intptr_t context_ = 0;
    double cssWidth_ = 0, cssHeight_ = 0;
    int drawableWidth_ = 0, drawableHeight_ = 0;
    double pixelRatio_ = 1;
    double lastFrameMs_ = 0;
    bool hidden_ = false;
    bool mouseDown_[3] = {false, false, false};
    static constexpr int kFramesPerSizeCheck = 30;
    bool sizeChanged_ = false;
    int framesSinceSizeCheck_ = 0;

    friend struct WebCallbacks;
};

} // namespace engine
