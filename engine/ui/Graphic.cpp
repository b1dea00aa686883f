/*
 * Turns images into coloured, textured geometry in screen space. Image::Populate picks a shape by
 * type, and the shape's method computes corners in local units with matching texture coordinates
 * from the sprite. UIMesh then moves those corners to the screen and applies tint, greying and
 * group alpha to the colours before they enter the draw list. Positions and texture coordinates
 * are cut at the same fractions throughout, so a partial shape reveals part of the picture and
 * does not squeeze it.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// The order matters: tint first, then greying of the tinted colour, then alpha, which greying
// leaves alone. Full grey turns white into 0.75 in each channel and pure red into about 0.22.
Color UIMesh::Modulate(const Color& c) const {
    Color out = c * tint;
    if (grey > 0) {
        // Greyed look: towards the luminance, a little darker.
        const float l = (0.299f * out.r + 0.587f * out.g + 0.114f * out.b) * 0.75f;
        // Capped at 1, since a larger value would push the channels past the grey and out the
        // other side.
        const float g = std::min(grey, 1.0f);
        out = Color(out.r + (l - out.r) * g, out.g + (l - out.g) * g, out.b + (l - out.b) * g, out.a);
    }
    out.a *= alpha;
    return out;
}

void UIMesh::AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 local[4], const Vector2 uvs[4],
                     const Color& color) {
    const Vector2 p[4] = {toScreen.Apply(local[0]), toScreen.Apply(local[1]), toScreen.Apply(local[2]),
                          toScreen.Apply(local[3])};
    list_.AddQuad(texture, p, uvs, Modulate(color));
}

void UIMesh::AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 local[4], const Vector2 uvs[4],
                     const Color colors[4]) {
    const Vector2 p[4] = {toScreen.Apply(local[0]), toScreen.Apply(local[1]), toScreen.Apply(local[2]),
                          toScreen.Apply(local[3])};
    // Each corner is modulated on its own, so a gradient keeps its shape under tint and alpha.
    const Color c[4] = {Modulate(colors[0]), Modulate(colors[1]), Modulate(colors[2]), Modulate(colors[3])};
    list_.AddQuad(texture, p, uvs, c);
}

// The vertices are taken by value because they are converted in place.
void UIMesh::AddTriangles(const std::shared_ptr<const Texture>& texture, std::vector<UIVertex> tris) {
    for (UIVertex& v : tris) {
        v.position = toScreen.Apply(v.position);
        v.color = Modulate(v.color);
    }
    list_.AddTriangles(texture, tris);
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const {
    Canvas* found = nullptr;
    // Does not stop at the first canvas: with nested ones the last found, the outermost, is the
    // answer. Null when no ancestor has one.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

float Graphic::EffectiveAlpha() const { return color.a * CanvasGroup::EffectiveAlpha(gameObject()); }

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, SpriteBorder border,
                                       float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    // An empty rectangle stands for the whole texture; both sides must be zero or less for that.
    if (texture && rect.width <= 0 && rect.height <= 0)
        rect = Rect(0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height));
    // The name has to be read before the texture pointer is moved away on the next line.
    s->name = texture ? texture->name : std::string();
    s->texture = std::move(texture);
    s->rect = rect;
    s->border = border;
    // Image divides by this value, so zero and negative values are replaced by 1.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    return s;
}

// Takes fractions from the sprite's lower-left corner, while the sprite's rectangle counts y from
// the top of the texture, hence the flip. For a rectangle at y 0, 64 high, in a texture 256 high,
// fy 0 gives 0.25 and fy 1 gives 0.
Vector2 Sprite::UV(float fx, float fy) const {
    if (!texture || texture->width <= 0 || texture->height <= 0) return {fx, 1 - fy};
    return {(rect.x + fx * rect.width) / static_cast<float>(texture->width),
            (rect.y + (1 - fy) * rect.height) / static_cast<float>(texture->height)};
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !sprite) return;
    const Vector2 s = sprite->size() / (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, s.x);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, s.y);
}

Rect Image::DrawRect(const Rect& r) const {
    if (!preserveAspect || !sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0 || r.width <= 0 ||
        r.height <= 0)
        return r;
    // A 200 by 100 sprite in a 100 by 100 rect has aspect 2, so the height becomes 50 and the
    // picture is centred 25 up.
    const float aspect = sprite->rect.width / sprite->rect.height;
    Rect out = r;
    if (r.width / r.height > aspect) {
        out.width = r.height * aspect;
        out.x = r.x + (r.width - out.width) * 0.5f;
    } else {
        out.height = r.width / aspect;
        out.y = r.y + (r.height - out.height) * 0.5f;
    }
    return out;
}

void Image::Populate(UIMesh& mesh, const Rect& rect) {
    if (rect.width <= 0 || rect.height <= 0) return;
    switch (type) {
    case Type::Simple: PopulateSimple(mesh, DrawRect(rect)); break;
    case Type::Sliced:
        // Slicing fills the rect as given and ignores preserveAspect, also when a missing border
        // makes it a plain stretched quad.
        if (sprite && !sprite->border.IsZero()) PopulateSliced(mesh, rect);
        else PopulateSimple(mesh, rect);
        break;
    case Type::Filled: PopulateFilled(mesh, DrawRect(rect)); break;
    }
}

namespace {
std::shared_ptr<const Texture> TextureOf(const std::shared_ptr<Sprite>& s) {
    return s ? std::shared_ptr<const Texture>(s->texture) : nullptr;
}
Vector2 UVOf(const std::shared_ptr<Sprite>& s, float fx, float fy) { return s ? s->UV(fx, fy) : Vector2(fx, 1 - fy); }
} // namespace

void Image::PopulateSimple(UIMesh& mesh, const Rect& r) {
    // Corners run counter-clockwise from the lower left, and the texture coordinates must follow
    // the same order.
    const Vector2 p[4] = {{r.xMin(), r.yMin()}, {r.xMax(), r.yMin()}, {r.xMax(), r.yMax()}, {r.xMin(), r.yMax()}};
    const Vector2 uv[4] = {UVOf(sprite, 0, 0), UVOf(sprite, 1, 0), UVOf(sprite, 1, 1), UVOf(sprite, 0, 1)};
    mesh.AddQuad(TextureOf(sprite), p, uv, color);
}

void Image::PopulateSliced(UIMesh& mesh, const Rect& r) {
    const Sprite& s = *sprite;
    // Sprite pixels per local unit: a border of 20 pixels at 2 pixels per unit is drawn 10 units
    // wide.
    const float unit = s.pixelsPerUnit * (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1);
    float bl = s.border.left / unit, br = s.border.right / unit;
    float bb = s.border.bottom / unit, bt = s.border.top / unit;
    // A rect smaller than its borders shrinks them in proportion, so the corners never overlap.
    if (bl + br > r.width && bl + br > 0) {
        // Borders of 30 and 30 in a width of 40 become 20 each, which leaves the middle column
        // with no width; the loop below skips it.
        const float k = r.width / (bl + br);
        bl *= k;
        br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0) {
        const float k = r.height / (bb + bt);
        bb *= k;
        bt *= k;
    }
    const float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bb, r.yMax() - bt, r.yMax()};
    const float w = s.rect.width > 0 ? s.rect.width : 1, h = s.rect.height > 0 ? s.rect.height : 1;
    // Taken from the full borders and not the shrunken ones, so a squeezed corner still shows its
    // whole picture. Borders of 10 in a sprite 40 wide cut at 0, 0.25, 0.75 and 1.
    const float fx[4] = {0, s.border.left / w, 1 - s.border.right / w, 1};
    const float fy[4] = {0, s.border.bottom / h, 1 - s.border.top / h, 1};
    const auto tex = TextureOf(sprite);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            // Drops cells that have no area, such as those of a side without a border.
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
            const Vector2 p[4] = {{xs[i], ys[j]}, {xs[i + 1], ys[j]}, {xs[i + 1], ys[j + 1]}, {xs[i], ys[j + 1]}};
            const Vector2 uv[4] = {s.UV(fx[i], fy[j]), s.UV(fx[i + 1], fy[j]), s.UV(fx[i + 1], fy[j + 1]),
                                   s.UV(fx[i], fy[j + 1])};
            mesh.AddQuad(tex, p, uv, color);
        }
}

void Image::PopulateFilled(UIMesh& mesh, const Rect& r) {
    const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    const auto tex = TextureOf(sprite);
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        float f0x = 0, f1x = 1, f0y = 0, f1y = 1;
        if (fillMethod == FillMethod::Horizontal) {
            // Filling a quarter from the right keeps the fractions 0.75 to 1; from the left it
            // keeps 0 to 0.25.
            if (fillOrigin == Right) f0x = 1 - amount;
            else f1x = amount;
        } else {
            if (fillOrigin == Top) f0y = 1 - amount;
            else f1y = amount;
        }
        auto at = [&](float fx, float fy) { return Vector2(r.x + fx * r.width, r.y + fy * r.height); };
        const Vector2 p[4] = {at(f0x, f0y), at(f1x, f0y), at(f1x, f1y), at(f0x, f1y)};
        const Vector2 uv[4] = {UVOf(sprite, f0x, f0y), UVOf(sprite, f1x, f0y), UVOf(sprite, f1x, f1y),
                               UVOf(sprite, f0x, f1y)};
        mesh.AddQuad(tex, p, uv, color);
        return;
    }

    // Radial: a fan from the centre over the part of the rect swept from the origin direction.
    // Angles live in the rect mapped to a square, so a quarter of the sweep is a quarter of the area.
    static constexpr float kStart[4] = {270, 0, 90, 180};
    // The origins 0 to 3 start at the bottom, right, top and left. Angles run counter-clockwise
    // from the right, and the clamp keeps an odd origin inside the table.
    const float start = kStart[std::clamp(fillOrigin, 0, 3)];
    const float dir = fillClockwise ? -1.0f : 1.0f;
    const float sweep = amount * 360.0f;
    // Pushes a direction out to the edge of the square from -1 to 1: 0 degrees gives (1,0) and 45
    // degrees gives (1,1). The larger of |cos| and |sin| is at least 0.7, so the division is
    // sound.
    auto boundary = [](float deg) {
        const float a = deg * Mathf::Deg2Rad;
        const float c = std::cos(a), s = std::sin(a);
        const float k = 1.0f / std::max(std::fabs(c), std::fabs(s));
        return Vector2(c * k, s * k);
    };
    std::vector<Vector2> ring;
    ring.push_back(boundary(start));
    // Square corners crossed by the sweep, in sweep order.
    std::vector<float> offsets;
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
        // How far along the sweep the corner lies; the 720 keeps the remainder from going
        // negative. From the top, clockwise, the corner at 45 degrees is 45 along and the one at
        // 315 is 135 along, so a half fill of 180 passes both.
        const float off = std::fmod((corner - start) * dir + 720.0f, 360.0f);
        if (off > 0 && off < sweep) offsets.push_back(off);
    }
    std::sort(offsets.begin(), offsets.end());
    // Without these points a triangle would run straight from edge to edge and cut the corner off.
    for (float off : offsets) ring.push_back(boundary(start + dir * off));
    // At full fill this falls on the start again and closes the fan: six points, five triangles.
    ring.push_back(boundary(start + dir * sweep));

    const Vector2 c = r.center();
    // Maps the square from -1 to 1 onto the rect, and onto the sprite at the same fractions.
    auto vertex = [&](const Vector2& unit) {
        const float fx = (unit.x + 1) * 0.5f, fy = (unit.y + 1) * 0.5f;
        return UIVertex{{r.x + fx * r.width, r.y + fy * r.height}, UVOf(sprite, fx, fy), color};
    };
    const UIVertex centre{c, UVOf(sprite, 0.5f, 0.5f), color};
    std::vector<UIVertex> tris;
    // The ring has at least its start and end, so the subtraction cannot wrap around.
    tris.reserve((ring.size() - 1) * 3);
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        tris.push_back(centre);
        tris.push_back(vertex(ring[i]));
        tris.push_back(vertex(ring[i + 1]));
    }
    mesh.AddTriangles(tex, std::move(tris));
}

} // namespace engine
