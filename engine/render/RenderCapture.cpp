#include "engine/render/RenderDevice.h"

#include <algorithm>
#include <cstring>

#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/PngWriter.h"

namespace engine {

using namespace gpu;

void RenderSystem::Finish() {
    if (device_) device_->gl.Finish();
}

bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!device_) return false;
    width = lastWidth_ > 0 ? lastWidth_ : Screen::width();
    height = lastHeight_ > 0 ? lastHeight_ : Screen::height();
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * height);
    device_->gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    device_->gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL hands rows from the bottom; files and Texture want them from the top.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + row * y;
        uint8_t* b = rgba.data() + row * (height - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    device_->CheckErrors();
    return true;
}

Color RenderSystem::ReadPixel(int x, int y) {
    if (!device_) return Color::clear();
    uint8_t px[4] = {};
    device_->gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

bool RenderSystem::CaptureScreenshot(const std::string& path) {
    if (!device_) {
        Log::Error("Renderer: no screenshot without a graphics device: " + path);
        return false;
    }
    Render();
    const int w = lastWidth_ > 0 ? lastWidth_ : Screen::width();
    const int h = lastHeight_ > 0 ? lastHeight_ : Screen::height();
    // Read back and compress about 64 KB of rows at a time: a whole read-back would hold the
    // picture a second time (a window's worth of megabytes) just to write it out.
    const size_t row = static_cast<size_t>(std::max(w, 1)) * 4;
    const int band = std::max(1, static_cast<int>(65536 / row));
    std::vector<uint8_t> rgba(row * static_cast<size_t>(std::min(band, std::max(h, 1))));
    PngWriter png;
    bool ok = png.Open(path, w, h);
    device_->gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int top = 0; ok && top < h; top += band) {
        const int n = std::min(band, h - top);
        // GL counts rows from the bottom; the file wants them from the top.
        device_->gl.ReadPixels(0, h - top - n, w, n, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int r = n - 1; ok && r >= 0; --r) {
            uint8_t* px = rgba.data() + row * r;
            // The back buffer's alpha is whatever blending left; a screenshot is opaque.
            for (size_t i = 3; i < row; i += 4) px[i] = 255;
            ok = png.AddRows(px, 1);
        }
    }
    device_->CheckErrors();
    if (!png.Close() || !ok) {
        Log::Error("Renderer: could not write screenshot " + path);
        return false;
    }
    return true;
}

} // namespace engine
