/*
 * Builds white UI shapes from signed distance formulas and hands them out as shared sprites. Each
 * getter turns its arguments into a whole-number key, looks the key up in one process-wide cache
 * and, on a miss, creates a sprite whose texture carries a drawing callback instead of finished
 * pixels. When the callback runs, it evaluates the distance at pixel centres and turns it into
 * alpha. Icons are combinations of circles, boxes, strokes and polygons, joined with a minimum and
 * cut with a maximum.
 */
#include "engine/ui/Sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/math/Mathf.h"

namespace engine {

namespace {
// Signed distances (negative inside) in the icon space [-1, 1]^2, y up.
float Len(float x, float y) { return std::sqrt(x * x + y * y); }

float SdCircle(Vector2 p, Vector2 c, float r) { return Len(p.x - c.x, p.y - c.y) - r; }

// The half extents include the rounding, so the radius must not exceed either of them. With half
// 0.5 and radius 0.1, a point on the right edge gives qx = 0.1, and 0.1 - 0.1 = 0, exactly on the
// outline.
float SdBox(Vector2 p, Vector2 c, Vector2 half, float radius) {
    const float qx = std::fabs(p.x - c.x) - (half.x - radius);
    const float qy = std::fabs(p.y - c.y) - (half.y - radius);
    return Len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Projects p onto the line and clamps to the ends, which gives the stroke round caps. thick is
// half the stroke's width, and a and b must differ or the projection divides by zero.
float SdSegment(Vector2 p, Vector2 a, Vector2 b, float thick) {
    const Vector2 pa = p - a, ba = b - a;
    const float h = std::clamp(Vector2::Dot(pa, ba) / Vector2::Dot(ba, ba), 0.0f, 1.0f);
    return (pa - ba * h).magnitude() - thick;
}

// Takes the nearest edge for the size of the distance and an even-odd crossing count for its sign,
// so either winding works. The list must not be empty, and neighbouring points must differ.
float SdPolygon(Vector2 p, const std::vector<Vector2>& v) {
    float d = Vector2::Dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const Vector2 e = v[j] - v[i], w = p - v[i];
        const Vector2 b = w - e * std::clamp(Vector2::Dot(w, e) / Vector2::Dot(e, e), 0.0f, 1.0f);
        d = std::min(d, Vector2::Dot(b, b));
        // The edge's height range is half-open (>= at one end, < at the other), so a vertex level
        // with p is not counted for both of its edges, which would flip the sign twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Arc of a circle from a0 to a1 degrees counter-clockwise, as a stroke of half-width thick.
float SdArc(Vector2 p, Vector2 c, float r, float thick, float a0, float a1) {
    const Vector2 q = p - c;
    // atan2 gives -180 to 180, so the angle is moved into the full turn that starts at a0 before
    // it is compared with a1. For an arc from 30 to 320, a point at -10 becomes 350 and falls in
    // the gap.
    float ang = std::atan2(q.y, q.x) * Mathf::Rad2Deg;
    while (ang < a0) ang += 360;
    while (ang >= a0 + 360) ang -= 360;
    if (ang <= a1) return std::fabs(q.magnitude() - r) - thick;
    // In the gap the nearest part of the stroke is one of its two ends, so the distance to those
    // points gives round caps.
    const Vector2 e0 = c + Vector2(std::cos(a0 * Mathf::Deg2Rad), std::sin(a0 * Mathf::Deg2Rad)) * r;
    const Vector2 e1 = c + Vector2(std::cos(a1 * Mathf::Deg2Rad), std::sin(a1 * Mathf::Deg2Rad)) * r;
    return std::min((p - e0).magnitude(), (p - e1).magnitude()) - thick;
}

Vector2 Rotate(Vector2 p, float deg) {
    const float a = deg * Mathf::Deg2Rad, c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Arrow head at angle a on a circle of radius r, pointing along the clockwise (-1) or
// counter-clockwise (+1) tangent.
float SdArcHead(Vector2 p, Vector2 c, float r, float a, float turn) {
    // n points outward from the centre and t along the direction of travel. The tip lies 0.3 ahead
    // of the arc's end, and the base reaches 0.26 to either side of the stroke's middle line.
    const Vector2 n(std::cos(a * Mathf::Deg2Rad), std::sin(a * Mathf::Deg2Rad));
    const Vector2 t = Vector2(-n.y, n.x) * turn;
    const Vector2 at = c + n * r;
    return SdPolygon(p, {at + t * 0.3f, at + n * 0.26f - t * 0.04f, at - n * 0.26f - t * 0.04f});
}

// Ten points, 36 degrees apart, start at the top and alternate between the outer and inner radius,
// which makes five spikes.
std::vector<Vector2> StarPoints(Vector2 c, float outer, float inner) {
    std::vector<Vector2> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = (90.0f + 36.0f * static_cast<float>(i)) * Mathf::Deg2Rad;
        const float r = i % 2 == 0 ? outer : inner;
        pts.push_back(c + Vector2(std::cos(a), std::sin(a)) * r);
    }
    // Counter-clockwise order is what the polygon distance expects either way; keep it simple.
    return pts;
}

float U(float a, float b) { return std::min(a, b); }
// Removes b from a: inside b the negated distance is positive, so the maximum puts that point
// outside the result.
float Cut(float a, float b) { return std::max(a, -b); }

float IconDistance(IconKind kind, Vector2 p) {
    switch (kind) {
    // Subtracting a constant from a distance grows the shape by that much and rounds its corners.
    case IconKind::Play: return SdPolygon(p, {{-0.42f, -0.62f}, {0.68f, 0.0f}, {-0.42f, 0.62f}}) - 0.04f;
    case IconKind::Pause:
        return U(SdBox(p, {-0.3f, 0}, {0.14f, 0.6f}, 0.06f), SdBox(p, {0.3f, 0}, {0.14f, 0.6f}, 0.06f));
    case IconKind::Close:
        return U(SdSegment(p, {-0.55f, -0.55f}, {0.55f, 0.55f}, 0.13f),
                 SdSegment(p, {-0.55f, 0.55f}, {0.55f, -0.55f}, 0.13f));
    case IconKind::Check:
        return U(SdSegment(p, {-0.62f, 0.02f}, {-0.2f, -0.42f}, 0.13f),
                 SdSegment(p, {-0.2f, -0.42f}, {0.65f, 0.48f}, 0.13f));
    // Mirroring the sample point mirrors the picture, so the right arrow falls through to the left
    // arrow's strokes.
    case IconKind::ArrowRight: p.x = -p.x; [[fallthrough]];
    case IconKind::ArrowLeft:
        return U(SdSegment(p, {-0.6f, 0}, {0.62f, 0}, 0.12f),
                 U(SdSegment(p, {-0.6f, 0}, {-0.12f, 0.48f}, 0.12f), SdSegment(p, {-0.6f, 0}, {-0.12f, -0.48f}, 0.12f)));
    case IconKind::Star: return SdPolygon(p, StarPoints({0, -0.04f}, 0.9f, 0.38f)) - 0.02f;
    case IconKind::Gear: {
        float d = SdCircle(p, {0, 0}, 0.56f);
        // Turning the point by -45k degrees is the same as turning the tooth by +45k, so one box
        // on the x axis serves all eight. It starts at x = 0.48, inside the 0.56 disc, so no gap
        // shows.
        for (int k = 0; k < 8; ++k) d = U(d, SdBox(Rotate(p, -45.0f * static_cast<float>(k)), {0.68f, 0}, {0.2f, 0.15f}, 0.04f));
        return Cut(d, SdCircle(p, {0, 0}, 0.24f));
    }
    case IconKind::Refresh:
        return U(SdArc(p, {0, 0}, 0.55f, 0.11f, 30, 320), SdArcHead(p, {0, 0}, 0.55f, 30, -1));
    case IconKind::Rotate:
        return U(SdArc(p, {0, 0}, 0.55f, 0.11f, 0, 250), SdArcHead(p, {0, 0}, 0.55f, 250, 1));
    case IconKind::Undo: {
        const Vector2 c{0.05f, -0.05f};
        // The right half circle ends at y = -0.05 + 0.42 = 0.37 and -0.05 - 0.42 = -0.47, where
        // the two straight strokes begin. Moving the centre or radius means moving those too.
        float d = SdArc(p, c, 0.42f, 0.11f, -90, 90);
        d = U(d, SdSegment(p, {0.05f, 0.37f}, {-0.32f, 0.37f}, 0.11f));
        d = U(d, SdSegment(p, {0.05f, -0.47f}, {-0.45f, -0.47f}, 0.11f));
        return U(d, SdPolygon(p, {{-0.72f, 0.37f}, {-0.3f, 0.7f}, {-0.3f, 0.04f}}));
    }
    case IconKind::Trophy: {
        // The lower half of a disc, cut off at y = 0.25, meets a box that spans 0.25 to 0.69.
        float bowl = std::max(SdCircle(p, {0, 0.25f}, 0.45f), p.y - 0.25f);
        bowl = U(bowl, SdBox(p, {0, 0.47f}, {0.45f, 0.22f}, 0.03f));
        const float handles = U(SdArc(p, {0.45f, 0.38f}, 0.18f, 0.06f, -100, 90),
                                SdArc(p, {-0.45f, 0.38f}, 0.18f, 0.06f, 90, 280));
        const float stem = SdBox(p, {0, -0.3f}, {0.08f, 0.16f}, 0);
        const float base = SdBox(p, {0, -0.58f}, {0.34f, 0.09f}, 0.04f);
        return U(U(bowl, handles), U(stem, base));
    }
    case IconKind::Bomb: {
        float d = SdCircle(p, {-0.1f, -0.14f}, 0.52f);
        d = U(d, SdBox(Rotate(p - Vector2(0.26f, 0.24f), -45), {0, 0}, {0.12f, 0.1f}, 0.02f));
        d = U(d, SdSegment(p, {0.32f, 0.32f}, {0.48f, 0.56f}, 0.045f));
        return U(d, SdPolygon(p, StarPoints({0.6f, 0.72f}, 0.2f, 0.08f)));
    }
    case IconKind::Swap: {
        float d = SdSegment(p, {-0.62f, 0.32f}, {0.58f, 0.32f}, 0.1f);
        d = U(d, U(SdSegment(p, {0.6f, 0.32f}, {0.28f, 0.62f}, 0.1f), SdSegment(p, {0.6f, 0.32f}, {0.28f, 0.02f}, 0.1f)));
        d = U(d, SdSegment(p, {0.62f, -0.32f}, {-0.58f, -0.32f}, 0.1f));
        return U(d, U(SdSegment(p, {-0.6f, -0.32f}, {-0.28f, -0.02f}, 0.1f),
                      SdSegment(p, {-0.6f, -0.32f}, {-0.28f, -0.62f}, 0.1f)));
    }
    case IconKind::Plus:
        return U(SdSegment(p, {-0.6f, 0}, {0.6f, 0}, 0.13f), SdSegment(p, {0, -0.6f}, {0, 0.6f}, 0.13f));
    case IconKind::Lock: {
        float d = SdBox(p, {0, -0.25f}, {0.5f, 0.38f}, 0.08f);
        // The shackle's legs run down to y = 0, below the body's top edge at -0.25 + 0.38 = 0.13,
        // so the parts join.
        d = U(d, SdArc(p, {0, 0.2f}, 0.3f, 0.09f, 0, 180));
        d = U(d, U(SdSegment(p, {-0.3f, 0.2f}, {-0.3f, 0.0f}, 0.09f), SdSegment(p, {0.3f, 0.2f}, {0.3f, 0.0f}, 0.09f)));
        return Cut(d, U(SdCircle(p, {0, -0.18f}, 0.1f), SdBox(p, {0, -0.34f}, {0.04f, 0.14f}, 0.02f)));
    }
    }
    // A value without a case gets a positive distance everywhere, which draws an empty texture.
    return 1;
}

// Coverage from a distance in pixels: a one-pixel ramp across the edge.
uint8_t Coverage(float dPixels) {
    // An edge through the pixel's centre (distance 0) gives 128; half a pixel inside gives 255 and
    // half a pixel outside gives 0.
    return static_cast<uint8_t>(std::lround(std::clamp(0.5f - dPixels, 0.0f, 1.0f) * 255.0f));
}

// Draws a shape given in icon space into a white-on-transparent square texture (its coverage;
// drawn when a device first needs it, and again whenever one needs the pixels back).
std::shared_ptr<Texture> Rasterize(const std::string& name, int n, std::function<float(Vector2)> sd) {
    // The callback can run again long after this call returns, so it owns its copy of the shape
    // function.
    return Texture::DrawnOnFirstUse(name, n, n, TextureFormat::Alpha8, [sd = std::move(sd)](Texture& tex) {
        const int n = tex.width;
        const float pixel = 2.0f / static_cast<float>(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Samples pixel centres. Row 0 is the top of the picture while icon space has y
                // up, hence the flipped sign.
                const Vector2 p((static_cast<float>(x) + 0.5f) * pixel - 1.0f,
                                1.0f - (static_cast<float>(y) + 0.5f) * pixel);
                tex.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
                    Coverage(sd(p) / pixel);
            }
    });
}

// Keys are the rounded values the shapes are drawn from: radius and outline in texels, ring
// thickness in percent, and the icon's enum value.
struct Cache {
    std::map<std::pair<int, int>, std::shared_ptr<Sprite>> rounded;
    std::map<int, std::shared_ptr<Sprite>> rings;
    std::map<int, std::shared_ptr<Sprite>> icons;
    std::shared_ptr<Sprite> circle;
};
Cache& C() {
    static Cache c;
    return c;
}
constexpr float kPanelPixelsPerUnit = 2;
} // namespace

std::shared_ptr<Sprite> Sprites::RoundedRect(float radius, float outline) {
    // Rounding comes before the lookup, so nearly equal radii share one texture. A radius of 12
    // gives 24 texels, and anything up to 0.5 gives 1.
    const int rp = std::max(1, static_cast<int>(std::lround(std::max(radius, 0.5f) * kPanelPixelsPerUnit)));
    // Zero marks a filled panel; a positive outline is kept at least one texel wide so it does not
    // round away.
    const int op = outline > 0 ? std::max(1, static_cast<int>(std::lround(outline * kPanelPixelsPerUnit))) : 0;
    auto& slot = C().rounded[{rp, op}];
    if (slot) return slot;
    // Two corners plus four texels: 24 gives a side of 52. The side is even for any radius, which
    // the mirroring below relies on.
    const int n = 2 * rp + 4;
    std::string name = "RoundedRect";
    name += std::to_string(rp);
    if (op) {
        name += 'o';
        name += std::to_string(op);
    }
    auto tex = Texture::DrawnOnFirstUse(name, n, n, TextureFormat::Alpha8, [rp, op](Texture& t) {
        const int n = t.width;
        const float half = static_cast<float>(n) * 0.5f;
        // The shape is the same in all four quarters (n is even, so mirrored texel centres are
        // exactly as far from the middle): one quarter is worked out and written to all four.
        const int m = n / 2;
        auto at = [&](int x, int y) -> uint8_t& {
            return t.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)];
        };
        for (int y = 0; y < m; ++y)
            for (int x = 0; x < m; ++x) {
                const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                float d = SdBox(p, {half, half}, {half - 0.5f, half - 0.5f}, static_cast<float>(rp));
                // Keeps the band from the edge to op texels inside. With op = 4, a distance of -6
                // becomes 2 (hollow) and -3 becomes -1 (frame).
                if (op) d = std::max(d, -(d + static_cast<float>(op)));
                const uint8_t alpha = Coverage(d);
                at(x, y) = at(n - 1 - x, y) = at(x, n - 1 - y) = at(n - 1 - x, n - 1 - y) = alpha;
            }
    });
    // The border must hold the whole corner, since the slices between the borders are stretched.
    // Radius 24 gives 25 a side, leaving 2 of the 52 texels as the middle.
    const float b = static_cast<float>(std::max(rp, op) + 1);
    slot = Sprite::Create(tex, Rect(), SpriteBorder{b, b, b, b}, kPanelPixelsPerUnit);
    return slot;
}

std::shared_ptr<Sprite> Sprites::Circle() {
    auto& slot = C().circle;
    if (!slot) {
        // One icon unit is 64 pixels here, so this pulls the edge in by half a pixel and the soft
        // ramp ends at the texture's border instead of being clipped.
        const float edge = 1.0f - 1.0f / kShapeSize;
        slot = Sprite::Create(Rasterize("Circle", kShapeSize, [edge](Vector2 p) { return SdCircle(p, {0, 0}, edge); }));
    }
    return slot;
}

std::shared_ptr<Sprite> Sprites::Ring(float thickness) {
    // Whole percents from 1 to 100 limit how many textures can exist. The default 0.2 gives 20 and
    // an inner radius of 0.8 of the outer; 100 gives a full disc.
    const int key = static_cast<int>(std::lround(std::clamp(thickness, 0.01f, 1.0f) * 100));
    auto& slot = C().rings[key];
    if (!slot) {
        const float outer = 1.0f - 1.0f / kShapeSize;
        const float inner = outer * (1.0f - static_cast<float>(key) / 100.0f);
        std::string name = "Ring";
        name += std::to_string(key);
        slot = Sprite::Create(Rasterize(name, kShapeSize, [=](Vector2 p) {
            return Cut(SdCircle(p, {0, 0}, outer), SdCircle(p, {0, 0}, inner));
        }));
    }
    return slot;
}

std::shared_ptr<Sprite> Sprites::Icon(IconKind kind) {
    auto& slot = C().icons[static_cast<int>(kind)];
    if (!slot) {
        std::string name = "Icon";
        name += std::to_string(static_cast<int>(kind));
        slot = Sprite::Create(Rasterize(name, kShapeSize, [kind](Vector2 p) { return IconDistance(kind, p); }));
    }
    return slot;
}

// Drops the cache's own references. Sprites still held elsewhere live on, and the next request for
// the same shape makes a new one.
void Sprites::ClearCache() { C() = Cache{}; }

} // namespace engine
