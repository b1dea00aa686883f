#include "engine/input/Gyroscope.h"

#include <cmath>
#include <utility>

namespace engine {

namespace {
Gyroscope::Source& CurrentSource() {
    static Gyroscope::Source source;
    return source;
}
} // namespace

void Gyroscope::SetSource(Source source) {
    CurrentSource() = std::move(source);
    Poll();
}

void Gyroscope::Poll() {
    Vector3 rate;
    const bool ok = CurrentSource() && CurrentSource()(rate);
    // A sensor that reports garbage counts as none, so nothing downstream turns by NaN.
    if (!ok || !std::isfinite(rate.x) || !std::isfinite(rate.y) || !std::isfinite(rate.z)) {
        enabled_ = false;
        rate_ = Vector3();
        return;
    }
    enabled_ = true;
    rate_ = rate;
}

void Gyroscope::Reset() {
    CurrentSource() = nullptr;
    enabled_ = false;
    rate_ = Vector3();
}

} // namespace engine
