#include "engine/render/RenderDevice.h"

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
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) return false;
    // The back buffer's alpha is whatever blending left; a screenshot is opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    if (!WritePng(path, w, h, rgba.data())) {
        Log::Error("Renderer: could not write screenshot " + path);
        return false;
    }
    return true;
}

} // namespace engine
