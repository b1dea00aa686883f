/*
 * Plays the assigned source on request and counts only calls that found one.
 */
#include "game/core/SplashScreen.h"

#include "engine/log/Log.h"

void SplashScreen::PlaySFX() {
    engine::AudioSource* s = source.Get();
    if (!s) {
        engine::Log::Warning("SplashScreen: no sound source", this);
        return;
    }
    s->Play();
    ++playCount_;
}
