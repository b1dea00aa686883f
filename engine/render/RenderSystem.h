#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/math/Color.h"
#include "engine/render/GraphicsContext.h"

namespace engine {

// Draws every frame (in the after-frame phase): each active camera by depth (clear, opaque
// surfaces, then transparent ones back to front), then the interface overlay on top. Without a GL
// context (headless) it has no device and draws nothing; cameras and components work the same.
// Create it after the platform's context and destroy it before the platform.
class RenderSystem : public FrameSystem {
public:
    // Null (or a context whose entry points cannot be found) gives no device.
    explicit RenderSystem(const GraphicsContext* context = nullptr);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The live render system, if any.
    static RenderSystem* Current();

    bool hasDevice() const;
    // "OpenGL ES 3.2 Mesa ..." as the driver names itself; empty without a device.
    const std::string& deviceName() const { return deviceName_; }

    void OnLateUpdate() override { Render(skipUnchangedFrames); }
    // Draws the scene and the overlay into the back buffer now. With `skipIfUnchanged`, a frame
    // that would look exactly like the last one drawn is not drawn again: nothing is sent to the
    // device and the frame tells the application so (the platform then presents nothing).
    void Render(bool skipIfUnchanged = false);
    // The next frame is drawn in full (the window's pixels were lost, or a test wants it).
    void Invalidate() { lastSignature_.clear(); }

    // A real-time app sets this so a still screen costs no drawing; tests draw every frame.
    bool skipUnchangedFrames = false;
    // Waits until the device has finished every command sent.
    void Finish();

    // Draws the current scene and writes it to a PNG file; false (logged) on failure.
    bool CaptureScreenshot(const std::string& path);
    // The back buffer as drawn by the last Render, RGBA rows from the top; false without a device.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // One back-buffer pixel, bottom-left origin; clear colour when there is no device.
    Color ReadPixel(int x, int y);

    struct FrameStats {
        int cameras = 0;
        int drawCalls = 0;     // meshes and overlay commands together
        int triangles = 0;
        int overlayCommands = 0;
        int uploads = 0; // meshes and textures sent to the device this frame
    };
    const FrameStats& lastFrame() const { return stats_; }

    struct Device;

private:
    std::unique_ptr<Device> device_;
    std::string deviceName_;
    FrameStats stats_;
    int framesRendered_ = 0;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    // Everything the last drawn frame was made from; equal bytes mean an equal picture.
    std::string signature_, lastSignature_;
};

namespace detail {
// Frees a mesh's device buffers if the device that made them still runs.
void ReleaseMeshBuffers(uint32_t deviceId, uint32_t vertexBuffer, uint32_t indexBuffer);
} // namespace detail

} // namespace engine
