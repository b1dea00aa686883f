#pragma once
// The splash logo's sound, played by the logo animation when its blocks land.
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class SplashScreen : public engine::Component {
public:
    engine::Ref<engine::AudioSource> source;

    void PlaySFX();
    // How many times PlaySFX reached a source (a headless run has no sound to listen to).
    int playCount() const { return playCount_; }

private:
    int playCount_ = 0;
};
