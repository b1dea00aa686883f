/*
 * Turns linear progress into eased progress, one formula per curve. Evaluate settles the ends of
 * the range first, so the formulas see only values strictly between 0 and 1. The power and bounce
 * families share helpers, in which an Out shape is the In shape turned round and an InOut shape
 * joins two half-size copies at the middle. Nothing is stored between calls.
 */
#include "engine/tween/Ease.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace engine {

namespace {
constexpr float kBack = 1.70158f;
// Each half of the in-out curve is drawn at half height, so it needs a larger factor for the same
// overshoot: both curves dip to about -0.1.
constexpr float kBackInOut = kBack * 1.525f;
constexpr float kElasticPeriod = 2.0f * Mathf::PI / 3.0f;
constexpr float kElasticInOutPeriod = 2.0f * Mathf::PI / 4.5f;

// Four arcs of one parabola, shifted to meet at height 1: the first ends at t = 1 / 2.75, where
// 7.5625 * t * t is 1. The added constants are the low points of the later arcs. Expects t in
// 0..1.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float Power(float t, int n) {
    float r = t;
    for (int i = 1; i < n; ++i)
        r *= t;
    return r;
}
float InPow(float t, int n) {
    return Power(t, n);
}
float OutPow(float t, int n) {
    return 1.0f - Power(1.0f - t, n);
}
float InOutPow(float t, int n) {
    // The factor makes the halves meet at 0.5: for n = 3, 4 * 0.125 on the left and 1 - 1 / 2 on
    // the right.
    return t < 0.5f ? Power(2.0f, n - 1) * Power(t, n) : 1.0f - Power(-2.0f * t + 2.0f, n) / 2.0f;
}
} // namespace

// The negated first test also sends NaN to 0.
float Evaluate(Ease ease, float t) {
    // The curves below only come close to their end points; callers rely on landing exactly.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float pi = Mathf::PI;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InSine:
        return 1.0f - std::cos(t * pi / 2.0f);
    case Ease::OutSine:
        return std::sin(t * pi / 2.0f);
    case Ease::InOutSine:
        return -(std::cos(pi * t) - 1.0f) / 2.0f;
    case Ease::InQuad:
        return InPow(t, 2);
    case Ease::OutQuad:
        return OutPow(t, 2);
    case Ease::InOutQuad:
        return InOutPow(t, 2);
    case Ease::InCubic:
        return InPow(t, 3);
    case Ease::OutCubic:
        return OutPow(t, 3);
    case Ease::InOutCubic:
        return InOutPow(t, 3);
    case Ease::InQuart:
        return InPow(t, 4);
    case Ease::OutQuart:
        return OutPow(t, 4);
    case Ease::InOutQuart:
        return InOutPow(t, 4);
    case Ease::InQuint:
        return InPow(t, 5);
    case Ease::OutQuint:
        return OutPow(t, 5);
    case Ease::InOutQuint:
        return InOutPow(t, 5);
    case Ease::InExpo:
        return std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo:
        return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
        return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f : (2.0f - std::exp2(-20.0f * t + 10.0f)) / 2.0f;
    case Ease::InCirc:
        return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc:
        return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc: {
        const float u = 2.0f * t;
        return t < 0.5f ? (1.0f - std::sqrt(1.0f - u * u)) / 2.0f
                        : (std::sqrt(1.0f - (u - 2.0f) * (u - 2.0f)) + 1.0f) / 2.0f;
    }
    case Ease::InBack:
        // Goes below 0 early on: at t = 0.5 it is about -0.088.
        return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
        const float u = t - 1.0f;
        return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
        const float u = 2.0f * t;
        return t < 0.5f ? u * u * ((kBackInOut + 1.0f) * u - kBackInOut) / 2.0f
                        : ((u - 2.0f) * (u - 2.0f) * ((kBackInOut + 1.0f) * (u - 2.0f) + kBackInOut) + 2.0f) /
                              2.0f;
    }
    case Ease::InElastic:
        // The power of two is the growing envelope and the sine swings inside it; as t nears 1 the
        // sine nears -1, so the product nears 1.
        return -std::exp2(10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * kElasticPeriod);
    case Ease::OutElastic:
        return std::exp2(-10.0f * t) * std::sin((t * 10.0f - 0.75f) * kElasticPeriod) + 1.0f;
    case Ease::InOutElastic: {
        const float s = std::sin((20.0f * t - 11.125f) * kElasticInOutPeriod);
        return t < 0.5f ? -(std::exp2(20.0f * t - 10.0f) * s) / 2.0f
                        : std::exp2(-20.0f * t + 10.0f) * s / 2.0f + 1.0f;
    }
    case Ease::InBounce:
        return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce:
        return OutBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f
                        : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only by a value outside the enum, which is treated as linear.
    return t;
}

const char* EaseName(Ease ease) {
    // Indexed by the enum's value, so the names must keep the enum's order.
    static constexpr const char* kNames[kEaseCount] = {
        "Linear",    "InSine",     "OutSine",    "InOutSine", "InQuad",    "OutQuad",    "InOutQuad",
        "InCubic",   "OutCubic",   "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",
        "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",   "InOutExpo", "InCirc",     "OutCirc",
        "InOutCirc", "InBack",     "OutBack",    "InOutBack", "InElastic", "OutElastic", "InOutElastic",
        "InBounce",  "OutBounce",  "InOutBounce"};
    const int i = static_cast<int>(ease);
    return i >= 0 && i < kEaseCount ? kNames[i] : "?";
}

} // namespace engine
