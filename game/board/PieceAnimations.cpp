/*
 * Moves and scales a piece either at once or through tweens. One handle tracks position and one
 * tracks scale, and each new request first ends the tween of its own kind, so a glide and a resize
 * can run side by side.
 */
#include "game/board/PieceAnimations.h"

#include <cmath>

#include "engine/time/Time.h"

namespace Grainfall {

void PieceAnimations::SmoothChangePosition(const engine::Vector3& newPosition, float multiplier) {
    engine::Transform* t = transform();
    const engine::Vector3 current = t->position();
    // Exponential decay ties the step to elapsed time, so the follow feels the same at different
    // frame rates. With a damp of 5, a multiplier of 1 and a 0.02 s frame it covers 1 - e^-0.1,
    // about 9.5% of the gap.
    const float fraction = 1.0f - std::exp(-smoothMoveDamp * multiplier * engine::Time::deltaTime());
    t->position(current + (newPosition - current) * fraction);
}

void PieceAnimations::SetChildPosition(engine::Transform* child, const engine::Vector3& position) {
    if (!child) return;
    engine::Tweens::Move(child, position, positionTweenTime).SetEase(positionEase);
}

void PieceAnimations::SetLocalPosition(const engine::Vector3& position, bool immediately) {
    if (immediately) {
        // An older glide would carry the piece off the place it has just been given.
        positionTween.Kill(false);
        transform()->localPosition(position);
        return;
    }
    positionTween.Kill(true);
    positionTween = engine::Tweens::MoveLocal(transform(), position, positionTweenTime).SetEase(positionEase);
}

void PieceAnimations::SetScale(const engine::Vector3& scale, bool immediately) {
    if (immediately) {
        scaleTween.Kill(false);
        transform()->localScale(scale);
        return;
    }
    scaleTween.Kill(false);
    scaleTween = engine::Tweens::Scale(transform(), scale, scaleTweenTime).SetEase(scaleEase);
}

} // namespace Grainfall
