#pragma once
// Small reusable animations that shake, turn and resize one object. They are plain values held as
// fields by the components that use them, with their parameters set at design time.
#include "engine/core/GameObject.h"
#include "engine/math/Vector3.h"
#include "engine/tween/Tween.h"

namespace Grainfall::Animations {

class BaseTweenAnimation {
public:
    virtual ~BaseTweenAnimation() = default;

    engine::Ref<engine::GameObject> gameObject; // animated by the last Start
    engine::Tween tween;                        // started last

    bool Running() const { return tween.IsActive(); }
    virtual void Start(engine::GameObject* /*obj*/) {}
    // Acts on the last tween only; with complete it jumps to its end state first.
    void Kill(bool complete) { tween.Kill(complete); }
};

class PunchRotation : public BaseTweenAnimation {
public:
    engine::Vector3 rotation;
    float time = 0;
    int vibrato = 10;
    float elastic = 1;

    void Start(engine::GameObject* obj) override { Start(obj, 1); }
    // loops -1 shakes until killed.
    void Start(engine::GameObject* obj, int loops);
};

class RotationAnimation : public BaseTweenAnimation {
public:
    engine::Vector3 rotation;
    float time = 0;

    void Start(engine::GameObject* obj) override { Start(obj, rotation); }
    void Start(engine::GameObject* obj, const engine::Vector3& eulerAngles);
};

class SizeAnimation : public BaseTweenAnimation {
public:
    float factor = 1;
    float time = 0;
    engine::Ease ease = engine::Ease::Linear;

    // The tween outlives its completion so the swell can be played back and forth.
    void Start(engine::GameObject* obj) override;
    void PlayForward() { tween.PlayForward(); }
    void PlayBackward() { tween.PlayBackwards(); }
};

} // namespace Grainfall::Animations
