#pragma once
#include <memory>

#include "engine/ui/Graphic.h"

namespace engine {

enum class IconKind {
    Play, Pause, Close, Check, ArrowLeft, ArrowRight, Star, Gear, Refresh, Undo, Trophy, Rotate, Bomb, Swap,
    Plus, Lock,
};

// Sprites drawn by code: white shapes on transparent, anti-aliased, so an Image's colour tints
// them. Each is made once and shared.
class Sprites {
public:
    // Panel with round corners, sliced so it stretches to any size; radius in canvas units. With an
    // outline width only the frame is drawn (lay it over a filled panel for a bordered look).
    static std::shared_ptr<Sprite> RoundedRect(float radius, float outline = 0);
    static std::shared_ptr<Sprite> Circle();
    // Ring whose thickness is a fraction of the radius (a countdown ring with a radial fill).
    static std::shared_ptr<Sprite> Ring(float thickness = 0.2f);
    static std::shared_ptr<Sprite> Icon(IconKind kind);

    // Side of the square textures icons, circles and rings are drawn at.
    static constexpr int kShapeSize = 128;

    static void ClearCache();
};

} // namespace engine
