#pragma once
// Easing curves for tweens and for any code that wants the same shapes by hand.
#include <cstdint>

namespace engine {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// Eased progress for t in [0, 1] (clamped): exactly 0 at 0 and exactly 1 at 1. Back and Elastic
// overshoot in between.
float Evaluate(Ease ease, float t);

// "OutQuad" and so on, for logs and test names; "?" for a value outside the enum.
const char* EaseName(Ease ease);

} // namespace engine
