#pragma once
// The device's rotation sensor as the platform reports it: a phone's gyroscope through SDL's
// sensor interface or the browser's device-motion events; none on a desktop, where it stays off.
#include <functional>

#include "engine/math/Vector3.h"

namespace engine {

class Gyroscope {
public:
    // True while a sensor is there and reporting.
    static bool enabled() { return enabled_; }
    // Radians per second about the device's x, y and z axes, as of this frame.
    static Vector3 rotationRate() { return rate_; }

    // The platform's sensor: asked once per frame for the rate; it answers false when it has none.
    using Source = std::function<bool(Vector3& rate)>;
    static void SetSource(Source source);
    // The first gyroscope SDL finds (a phone's, a controller's); null when there is none.
    static Source DesktopSource();
    // Once per frame, by the frame loop.
    static void Poll();
    // Back to no sensor (tests).
    static void Reset();

private:
    static inline bool enabled_ = false;
    static inline Vector3 rate_{};
};

} // namespace engine
