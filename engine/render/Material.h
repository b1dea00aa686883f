#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Texture.h"

namespace engine {

enum class ShaderKind {
    Lit,   // Lambert diffuse with ambient and the lights, plus a highlight that sharpens with smoothness
    Unlit, // the colour (times the texture) as is
};

// How a surface is drawn. Renderers share materials through shared_ptr; a renderer's material()
// makes it an own copy first, so changing that copy leaves the other renderers alone.
class Material {
public:
    Material() = default;
    explicit Material(std::string name_, const Color& color_ = Color::white(), ShaderKind shader_ = ShaderKind::Lit)
        : name(std::move(name_)), color(color_), shader(shader_) {}

    static std::shared_ptr<Material> Create(std::string name, const Color& color = Color::white(),
                                            ShaderKind shader = ShaderKind::Lit) {
        return std::make_shared<Material>(std::move(name), color, shader);
    }

    std::string name;
    Color color = Color::white();
    std::shared_ptr<Texture> texture; // none: plain colour
    ShaderKind shader = ShaderKind::Lit;
    // Drawn after the opaque surfaces, back to front, blended by alpha. Alpha below 1 (from the
    // material or a property block) blends even without this.
    bool transparent = false;
    float smoothness = 0.2f; // 0 matte .. 1 sharp highlight
    float metallic = 0.0f;   // 0: white highlight; 1: highlight tinted by the colour, less diffuse
};

// Per-renderer overrides of material values; "_Color" replaces the material colour (its alpha too).
class MaterialPropertyBlock {
public:
    void SetColor(std::string_view property, const Color& value);
    // The value set for the property, or the fallback when none is.
    Color GetColor(std::string_view property, const Color& fallback = Color::white()) const;
    bool HasColor(std::string_view property) const;
    bool isEmpty() const { return colors_.empty(); }
    void Clear() { colors_.clear(); }

private:
    std::vector<std::pair<std::string, Color>> colors_;
};

} // namespace engine
