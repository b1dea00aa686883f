/*
 * Stores colour overrides as a short list of name and value pairs, searched from the front.
 */
#include "engine/render/Material.h"

namespace engine {

void MaterialPropertyBlock::SetColor(std::string_view property, const Color& value) {
    // Overwriting in place keeps each name unique, so the lookups below can stop at their first
    // match.
    for (auto& [name, color] : colors_)
        if (name == property) {
            color = value;
            return;
        }
    colors_.emplace_back(std::string(property), value);
}

Color MaterialPropertyBlock::GetColor(std::string_view property, const Color& fallback) const {
    for (const auto& [name, color] : colors_)
        if (name == property) return color;
    return fallback;
}

bool MaterialPropertyBlock::HasColor(std::string_view property) const {
    for (const auto& entry : colors_)
        if (entry.first == property) return true;
    return false;
}

} // namespace engine
