#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Texture.h"

namespace engine {

// Screen pixels, origin at the bottom left.
struct UIVertex {
    Vector2 position;
    Vector2 uv; // v = 0 is the texture's top row, as Texture stores it
    Color color;
};

// A run of triangles with one texture (none: plain colour) and an optional clip rectangle.
struct UIDrawCommand {
    std::shared_ptr<const Texture> texture;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    bool clip = false;
    Rect clipRect{};
    // Adds its colour to what is behind (glows, sparks) instead of blending over it.
    bool additive = false;
};

// What the interface hands the renderer each frame, drawn in order over the 3D scene.
class UIDrawList {
public:
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UIDrawCommand> commands;

    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
        clipStack_.clear();
        additive_ = false;
    }
    // Corners in screen pixels (bottom-left, bottom-right, top-right, top-left) with their uvs.
    void AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 corners[4], const Vector2 uvs[4],
                 const Color& color) {
        const Color colors[4] = {color, color, color, color};
        AddQuad(texture, corners, uvs, colors);
    }
    void AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 corners[4], const Vector2 uvs[4],
                 const Color colors[4]) {
        Command(texture);
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], colors[i]});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        commands.back().indexCount += 6;
    }
    // Triangles (3 vertices each) with one texture: fans of rounded shapes, fill wedges.
    void AddTriangles(const std::shared_ptr<const Texture>& texture, const std::vector<UIVertex>& tris) {
        Command(texture);
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        vertices.insert(vertices.end(), tris.begin(), tris.end());
        for (uint32_t i = 0; i < tris.size(); ++i) indices.push_back(base + i);
        commands.back().indexCount += static_cast<uint32_t>(tris.size());
    }
    // The blending of everything added from now on.
    void SetAdditive(bool additive) {
        if (additive_ != additive) forceNew_ = true;
        additive_ = additive;
    }
    void PushClip(const Rect& r) {
        clipStack_.push_back(clipStack_.empty() ? r : Intersect(clipStack_.back(), r));
        forceNew_ = true;
    }
    void PopClip() {
        if (!clipStack_.empty()) clipStack_.pop_back();
        forceNew_ = true;
    }

private:
    static Rect Intersect(const Rect& a, const Rect& b) {
        const float x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
        const float x1 = (a.x + a.width) < (b.x + b.width) ? a.x + a.width : b.x + b.width;
        const float y1 = (a.y + a.height) < (b.y + b.height) ? a.y + a.height : b.y + b.height;
        return Rect(x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0);
    }
    void Command(const std::shared_ptr<const Texture>& texture) {
        if (!forceNew_ && !commands.empty() && commands.back().texture == texture) return;
        UIDrawCommand c;
        c.texture = texture;
        c.additive = additive_;
        c.firstIndex = static_cast<uint32_t>(indices.size());
        c.clip = !clipStack_.empty();
        if (c.clip) c.clipRect = clipStack_.back();
        commands.push_back(c);
        forceNew_ = false;
    }
    std::vector<Rect> clipStack_;
    bool forceNew_ = false;
    bool additive_ = false;
};

// The interface registers one builder; the renderer calls it after drawing the 3D scene.
class Overlay {
public:
    using Builder = std::function<void(UIDrawList&, int screenWidth, int screenHeight)>;
    static void SetBuilder(Builder b) { builder_() = std::move(b); }
    static void Build(UIDrawList& list, int w, int h) {
        if (builder_()) builder_()(list, w, h);
    }

private:
    static Builder& builder_() {
        static Builder b;
        return b;
    }
};

} // namespace engine
