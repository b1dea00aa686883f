#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextureFormat : uint8_t {
    Rgba8,
    // Coverage only: one byte a texel, drawn as white with that alpha (glyphs, code-drawn shapes),
    // a quarter of the memory of the same picture in RGBA.
    Alpha8,
};

// CPU-side image; rows run from the top. The renderer uploads it on first use and again
// whenever `version` changes, so code that edits pixels bumps the version.
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::Rgba8;
    // width * height * BytesPerTexel(). Mutable because a device may let go of pixels it can draw
    // again (see remake) once it holds its own copy.
    mutable std::vector<uint8_t> pixels;
    bool linearFilter = true;
    uint32_t version = 1;
    // Draws the pixels again from their source. A texture that has one keeps no pixels once a
    // device holds them: a new device, or a context that was lost, has them drawn again.
    std::function<void(Texture&)> remake;

    static int BytesPerTexel(TextureFormat f) { return f == TextureFormat::Alpha8 ? 1 : 4; }
    int BytesPerTexel() const { return BytesPerTexel(format); }
    size_t ByteSize() const {
        return static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) *
               static_cast<size_t>(BytesPerTexel());
    }
    // The pixels, drawn again first if they were let go; false when there are none to draw.
    bool HasPixels() const {
        if (pixels.empty() && remake) remake(const_cast<Texture&>(*this));
        return pixels.size() >= ByteSize() && ByteSize() > 0;
    }
    // Lets the pixels go when they can be drawn again.
    void ReleasePixels() const {
        if (remake) std::vector<uint8_t>().swap(pixels);
    }

    static std::shared_ptr<Texture> Create(std::string name, int width, int height,
                                           TextureFormat format = TextureFormat::Rgba8) {
        auto t = std::make_shared<Texture>();
        t->name = std::move(name);
        t->width = width;
        t->height = height;
        t->format = format;
        t->pixels.assign(t->ByteSize(), 0);
        return t;
    }
    // A texture whose pixels come from `draw`, run now and again whenever a device needs them
    // after they were let go. `draw` must only write the texture's pixels.
    static std::shared_ptr<Texture> Drawn(std::string name, int width, int height, TextureFormat format,
                                          std::function<void(Texture&)> draw) {
        auto t = DrawnOnFirstUse(std::move(name), width, height, format, std::move(draw));
        t->HasPixels();
        return t;
    }
    // The same, but drawn only when a device first needs the pixels (or HasPixels is asked): a
    // shape made for a panel that is not shown yet costs nothing until it is.
    static std::shared_ptr<Texture> DrawnOnFirstUse(std::string name, int width, int height, TextureFormat format,
                                                    std::function<void(Texture&)> draw) {
        auto t = std::make_shared<Texture>();
        t->name = std::move(name);
        t->width = width;
        t->height = height;
        t->format = format;
        t->remake = [draw = std::move(draw)](Texture& tex) {
            tex.pixels.assign(tex.ByteSize(), 0);
            draw(tex);
        };
        return t;
    }
};

} // namespace engine
