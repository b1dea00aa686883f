/*
 * Keeps one table of 32 layer names for the whole program and turns layer numbers or names into
 * bit masks. The table starts from the built-in names, Register fills free slots, and lookups read
 * it as it stands at the time of the call. A mask built from names therefore needs those names
 * registered first.
 */
#include "engine/physics/Layers.h"

#include <array>

#include "engine/log/Log.h"

namespace engine {

namespace {

// Slot 3 and slots 6 to 31 are empty, which is what leaves them open to Register.
constexpr std::array<std::string_view, LayerMask::kLayerCount> kBuiltIn = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};

std::array<std::string, LayerMask::kLayerCount>& Names() {
    static std::array<std::string, LayerMask::kLayerCount> names = [] {
        std::array<std::string, LayerMask::kLayerCount> n;
        for (int i = 0; i < LayerMask::kLayerCount; ++i) n[i] = std::string(kBuiltIn[i]);
        return n;
    }();
    return names;
}

bool InRange(int layer) { return layer >= 0 && layer < LayerMask::kLayerCount; }

} // namespace

int LayerMask::GetMask(std::initializer_list<int> layers) {
    unsigned mask = 0;
    for (int layer : layers) {
        if (!InRange(layer)) {
            Log::Error("LayerMask: layer " + std::to_string(layer) + " is outside 0..31");
            continue;
        }
        // The shift is unsigned so that layer 31 can use the top bit. Layers 0 and 2 give 1 | 4 =
        // 5, and a repeated layer changes nothing.
        mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    unsigned mask = 0;
    for (std::string_view name : names) {
        const int layer = Layers::NameToLayer(name);
        if (layer < 0) {
            Log::Error("LayerMask: no layer is named '" + std::string(name) + "'");
            continue;
        }
        mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

int Layers::NameToLayer(std::string_view name) {
    // Free slots hold empty strings, so without this an empty name would match the first unnamed
    // layer.
    if (name.empty()) return -1;
    const auto& names = Names();
    for (int i = 0; i < LayerMask::kLayerCount; ++i)
        if (names[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) { return InRange(layer) ? Names()[layer] : std::string(); }

bool Layers::Register(int layer, std::string_view name) {
    const std::string quoted = "'" + std::string(name) + "'";
    if (!InRange(layer)) {
        Log::Error("Layers: cannot name layer " + std::to_string(layer) + " " + quoted + ": outside 0..31");
        return false;
    }
    if (name.empty()) {
        Log::Error("Layers: layer " + std::to_string(layer) + " needs a non-empty name");
        return false;
    }
    auto& names = Names();
    // Tested before the refusals below, so repeating a name on its own layer succeeds, even
    // "Water" on layer 4.
    if (names[layer] == name) return true;
    if (!kBuiltIn[layer].empty()) {
        Log::Error("Layers: layer " + std::to_string(layer) + " is built in as '" + names[layer] + "'");
        return false;
    }
    if (!names[layer].empty()) {
        Log::Error("Layers: layer " + std::to_string(layer) + " is already named '" + names[layer] + "'");
        return false;
    }
    // This layer is still unnamed here, so a match is always another layer. Names stay unique,
    // which NameToLayer needs because it returns the first match.
    if (const int other = NameToLayer(name); other >= 0) {
        Log::Error("Layers: " + quoted + " already names layer " + std::to_string(other));
        return false;
    }
    names[layer] = std::string(name);
    return true;
}

void Layers::ResetToBuiltIns() {
    auto& names = Names();
    for (int i = 0; i < LayerMask::kLayerCount; ++i) names[i] = std::string(kBuiltIn[i]);
}

} // namespace engine
