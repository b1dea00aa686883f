#pragma once
// The drag handle: an invisible object that moves by the fingers' screen movement each frame; the
// dragged piece follows it.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"

class DragHandler : public engine::Component {
public:
    static constexpr const char* PREFS_DRAG_SENSITIVITY = "drag_sensitivity";
    // A stored value above this would fling the piece off the screen in one frame.
    static constexpr float kMaxSensitivity = 20.0f;

    engine::FingerFilter Use;
    float sensitivity = 1;
    // Negative: no smoothing.
    float Dampening = -1;
    engine::Vector3 remainingTranslation;
    engine::Ref<engine::Camera> camera;
    // False while the keys carry the piece: fingers then leave the handle (and the piece) alone.
    bool followFingers = true;

    engine::Vector2 DeltaMovement() const { return deltaMovement_; }
    // The stored "drag_sensitivity" when it is a usable number, else `sensitivity`.
    float Sensitivity() const;

    // Once per frame during a drag.
    void Drag();
    void Translate(const engine::Vector2& screenDelta);

private:
    engine::Vector2 deltaMovement_;
    // The bits of the last unusable stored value, so that it is reported once, not every frame.
    mutable std::uint32_t warnedBits_ = 0;
    mutable bool warned_ = false;
};
