#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// CPU-side RGBA8 image; rows run from the top. The renderer uploads it on first use and again
// whenever `version` changes, so code that edits pixels bumps the version.
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4
    bool linearFilter = true;
    uint32_t version = 1;

    static std::shared_ptr<Texture> Create(std::string name, int width, int height) {
        auto t = std::make_shared<Texture>();
        t->name = std::move(name);
        t->width = width;
        t->height = height;
        t->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        return t;
    }
};

} // namespace engine
