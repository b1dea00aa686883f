#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/Texture.h"
#include "engine/render/UIDrawList.h"
#include "engine/ui/Affine2D.h"

namespace engine {

class Canvas;
class RectTransform;

// Where a graphic writes its geometry: positions in the graphic's local space (relative to the
// pivot), mapped to the screen, colours tinted and faded on the way in.
class UIMesh {
public:
    explicit UIMesh(UIDrawList& list) : list_(list) {}

    ui::Affine2D toScreen;
    float alpha = 1; // group alpha
    Color tint = Color::white();
    float grey = 0;

    Color Modulate(const Color& c) const;
    void AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 local[4], const Vector2 uvs[4],
                 const Color& color);
    void AddQuad(const std::shared_ptr<const Texture>& texture, const Vector2 local[4], const Vector2 uvs[4],
                 const Color colors[4]);
    // Vertices in local space, three per triangle, colours not yet modulated.
    void AddTriangles(const std::shared_ptr<const Texture>& texture, std::vector<UIVertex> tris);
    UIDrawList& list() { return list_; }

private:
    UIDrawList& list_;
};

// Anything drawn by the interface. Hit tests use the rect unless a graphic says otherwise.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    // Multipliers owned by the widgets: the selectable state tint and the greyed-out look.
    Color tint = Color::white();
    float grey = 0;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    // color.a times the alpha of the enclosing groups.
    float EffectiveAlpha() const;

    // Local rect given by the layout walk.
    virtual void Populate(UIMesh& mesh, const Rect& rect) = 0;
    virtual bool HitTest(const Vector2& local, const Rect& rect) const { return rect.Contains(local); }
};

// The parts of each side that keep their size when a sprite is stretched (sliced drawing), in
// texture pixels.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
};

// A region of a texture. rect is in texture pixels with rows from the top (as Texture stores them);
// texture coordinates put v = 0 at the top row.
struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;
    SpriteBorder border;
    // Texture pixels per canvas unit (procedural sprites are drawn at 2x for sharp corners).
    float pixelsPerUnit = 1;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect = Rect(),
                                          SpriteBorder border = {}, float pixelsPerUnit = 1);
    // Native size in canvas units.
    Vector2 size() const { return rect.size() / pixelsPerUnit; }
    // Texture coordinates of a point of the sprite given as fractions from its bottom-left corner.
    Vector2 UV(float fx, float fy) const;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // fillOrigin values per method.
    enum OriginHorizontal { Left = 0, Right = 1 };
    enum OriginVertical { Bottom = 0, Top = 1 };
    enum Origin360 { Origin360Bottom = 0, Origin360Right = 1, Origin360Top = 2, Origin360Left = 3 };

    std::shared_ptr<Sprite> sprite; // none: a plain colour rectangle
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool fillCenter = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1;

    // Sizes the rect to the sprite.
    void SetNativeSize();
    void Populate(UIMesh& mesh, const Rect& rect) override;

private:
    Rect DrawRect(const Rect& rect) const;
    void PopulateSimple(UIMesh& mesh, const Rect& r);
    void PopulateSliced(UIMesh& mesh, const Rect& r);
    void PopulateFilled(UIMesh& mesh, const Rect& r);
};

} // namespace engine
