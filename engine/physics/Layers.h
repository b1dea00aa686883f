#pragma once
// Physics layers: every GameObject sits on one layer (0..31) and queries filter by a bit mask.
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
    static constexpr int kLayerCount = 32;
    static constexpr int Everything = ~0;
    static constexpr int Nothing = 0;

    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }

    // Mask of the given layer numbers; numbers outside 0..31 are logged and left out.
    static int GetMask(std::initializer_list<int> layers);
    // Mask of the given layer names; unknown names are logged and left out.
    static int GetMask(std::initializer_list<std::string_view> names);
    // False for layers outside 0..31, so a bad layer never matches by accident of the shift.
    static constexpr bool Contains(int mask, int layer) {
        return layer >= 0 && layer < kLayerCount && ((static_cast<unsigned>(mask) >> layer) & 1u) != 0;
    }
};

// Names of layers. The built-in ones are fixed; the game names its own (any other layer number)
// once at start-up.
class Layers {
public:
    static constexpr int Default = 0;
    static constexpr int TransparentFX = 1;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int UI = 5;

    // -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    // Empty when the layer has no name or is out of range.
    static std::string LayerToName(int layer);
    // Names a layer. Refused (logged, false) for an out-of-range layer, an empty name, a built-in
    // layer, a layer that already has another name, or a name another layer already uses.
    // Registering the same name on the same layer again is fine.
    static bool Register(int layer, std::string_view name);
    // Back to the built-in names only (tests start from here).
    static void ResetToBuiltIns();
};

} // namespace engine
