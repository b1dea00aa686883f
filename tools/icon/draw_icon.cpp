// Draws the game's icon as a PNG at any size: a corner of the board on a dark tile, a row of gold
// blocks about to clear and a block falling into the gap, shedding grains. Built and run at build
// time for the desktop icons and the web page's icons, so no image is kept in the repository.
//   grainfall_draw_icon SIZE OUT.png [--maskable]
// --maskable fills the whole square and keeps the drawing inside the middle 80%, the safe zone a
// phone's launcher may cut to a circle or a rounded square.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/PngWriter.h"

namespace {

struct Colour {
    float r, g, b, a;
};

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Source over destination, straight alpha.
void Over(Colour& dst, Colour src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) {
        dst = {0, 0, 0, 0};
        return;
    }
    dst.r = (src.r * src.a + dst.r * dst.a * (1 - src.a)) / a;
    dst.g = (src.g * src.a + dst.g * dst.a * (1 - src.a)) / a;
    dst.b = (src.b * src.a + dst.b * dst.a * (1 - src.a)) / a;
    dst.a = a;
}

// A rectangle with rounded corners, in the unit square (y down).
struct Box {
    float x0, y0, x1, y1, radius;
    bool Holds(float x, float y) const {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const float cx = std::clamp(x, x0 + radius, x1 - radius);
        const float cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    }
};

constexpr Colour kTileTop{0.20f, 0.21f, 0.42f, 1};
constexpr Colour kTileBottom{0.08f, 0.08f, 0.19f, 1};
constexpr Colour kEmptyCell{1, 1, 1, 0.09f};
constexpr Colour kGold{0.96f, 0.72f, 0.19f, 1};
constexpr Colour kGoldDark{0.80f, 0.47f, 0.09f, 1};
constexpr Colour kGoldLight{1.00f, 0.90f, 0.55f, 1};

// The drawing at one point of the unit square.
Colour Shade(float x, float y, bool maskable) {
    Colour out{0, 0, 0, 0};
    const Box tile{0.04f, 0.04f, 0.96f, 0.96f, 0.2f};
    if (maskable || tile.Holds(x, y)) out = Mix(kTileTop, kTileBottom, y);
    if (maskable) {
        // The same drawing, shrunk into the safe zone.
        x = (x - 0.5f) / 0.8f + 0.5f;
        y = (y - 0.5f) / 0.8f + 0.5f;
    }
    // A 3 by 3 corner of the board; the bottom row is full but for its middle cell, where the
    // falling block lands.
    const float origin = 0.17f, cell = 0.22f, gap = 0.02f;
    auto cellBox = [&](float column, float row) {
        const float x0 = origin + column * cell + gap / 2, y0 = origin + row * cell + gap / 2;
        return Box{x0, y0, x0 + cell - gap, y0 + cell - gap, 0.035f};
    };
    auto block = [&](const Box& b) {
        if (!b.Holds(x, y)) return;
        const float t = (y - b.y0) / (b.y1 - b.y0);
        Colour c = Mix(kGold, kGoldDark, t);
        const float inset = (b.x1 - b.x0) * 0.16f;
        const Box face{b.x0 + inset, b.y0 + inset, b.x1 - inset, b.y1 - inset, b.radius * 0.6f};
        if (face.Holds(x, y)) c = Mix(kGoldLight, kGold, (y - face.y0) / (face.y1 - face.y0));
        Over(out, c);
    };
    const bool filled[3][3] = {{false, false, false}, {true, false, false}, {true, false, true}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const Box b = cellBox(float(column), float(row));
            if (filled[row][column])
                block(b);
            else if (b.Holds(x, y))
                Over(out, kEmptyCell);
        }
    // The falling block, half a cell above its place, and the grains it sheds.
    block(cellBox(1, 1.45f));
    const float grains[][3] = {{0.40f, 0.25f, 0.020f}, {0.47f, 0.19f, 0.016f}, {0.56f, 0.23f, 0.018f},
                               {0.61f, 0.15f, 0.013f}, {0.44f, 0.12f, 0.011f}, {0.52f, 0.08f, 0.009f}};
    for (const auto& g : grains)
        if ((x - g[0]) * (x - g[0]) + (y - g[1]) * (y - g[1]) <= g[2] * g[2]) Over(out, kGoldLight);
    return out;
}

std::vector<unsigned char> Draw(int size, bool maskable) {
    constexpr int kSamples = 4; // per axis, for smooth edges
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = Shade((px + (sx + 0.5f) / kSamples) / size, (py + (sy + 0.5f) / kSamples) / size, maskable);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            unsigned char* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            auto byte = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
            p[0] = a > 0 ? byte(r / a) : 0;
            p[1] = a > 0 ? byte(g / a) : 0;
            p[2] = a > 0 ? byte(b / a) : 0;
            p[3] = byte(a / (kSamples * kSamples));
        }
    return rgba;
}

} // namespace

int main(int argc, char** argv) {
    const bool maskable = argc == 4 && std::strcmp(argv[3], "--maskable") == 0;
    char* end = nullptr;
    const long size = argc >= 3 ? std::strtol(argv[1], &end, 10) : 0;
    if ((argc != 3 && !maskable) || !end || *end != '\0' || size < 8 || size > 2048) {
        std::fputs("usage: grainfall_draw_icon SIZE OUT.png [--maskable]   (SIZE 8 to 2048)\n", stderr);
        return 2;
    }
    const std::vector<unsigned char> rgba = Draw(static_cast<int>(size), maskable);
    if (!engine::WritePng(argv[2], static_cast<int>(size), static_cast<int>(size), rgba.data())) {
        std::fprintf(stderr, "grainfall_draw_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
