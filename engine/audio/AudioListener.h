#pragma once
#include "engine/core/Component.h"

namespace engine {

// The ear of the scene. Its master volume and pause are global, as every sound is heard in 2D.
class AudioListener : public Component {
public:
    // Master volume 0..1, applied on top of every source's volume, live.
    static float volume() { return volume_; }
    static void volume(float v);
    // Holds every sound where it is (and any sound started meanwhile) until released.
    static bool pause() { return pause_; }
    static void pause(bool paused);

private:
    static inline float volume_ = 1;
    static inline bool pause_ = false;
};

} // namespace engine
