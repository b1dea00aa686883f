/*
 * Each Start remembers the object and begins a tween held in the base class; a null object starts
 * nothing and leaves the held tween alone.
 */
#include "game/ui/TweenAnimations.h"

#include "engine/random/Random.h"

namespace Grainfall::Animations {

void PunchRotation::Start(engine::GameObject* obj, int loops) {
    gameObject = obj;
    if (!obj) return;
    engine::Transform* t = obj->transform();
    const float sign = engine::Random::value() >= 0.5f ? 1.0f : -1.0f;
    // The punch axis follows the object's current orientation, and the random sign makes it kick
    // either way.
    const engine::Vector3 punch = (t->rotation() * rotation) * sign;
    tween = engine::Tweens::PunchRotation(t, punch, time, vibrato, elastic).SetLoops(loops);
}

void RotationAnimation::Start(engine::GameObject* obj, const engine::Vector3& eulerAngles) {
    gameObject = obj;
    if (!obj) return;
    tween = engine::Tweens::Rotate(obj->transform(), eulerAngles, time);
}

void SizeAnimation::Start(engine::GameObject* obj) {
    gameObject = obj;
    if (!obj) return;
    engine::Transform* t = obj->transform();
    // The factor applies to the current scale: from 2 with factor 1.5 it goes to 3, and a second
    // Start there would aim at 4.5.
    tween = engine::Tweens::Scale(t, t->localScale() * factor, time).SetEase(ease).SetAutoKill(false);
}

} // namespace Grainfall::Animations
