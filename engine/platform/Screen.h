#pragma once

namespace engine {

// The drawable area in pixels and its density. Screen space has its origin at the bottom left, as
// the cameras and the interface expect; the platform keeps it current (window resizes).
class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    static float dpi() { return dpi_; }
    // Seconds of inactivity before the device dims; -1 never sleeps, -2 is the system setting.
    static int sleepTimeout() { return sleepTimeout_; }
    static void sleepTimeout(int v) { sleepTimeout_ = v; }

    static void SetSize(int width, int height, float dpi = 160.0f) {
        width_ = width > 0 ? width : 1;
        height_ = height > 0 ? height : 1;
        dpi_ = dpi;
    }

private:
    static inline int width_ = 720;
    static inline int height_ = 1280;
    static inline float dpi_ = 160.0f;
    static inline int sleepTimeout_ = -2;
};

} // namespace engine
