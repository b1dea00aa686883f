#pragma once
// Building blocks for the game's own sounds, made at start instead of shipped as files: oscillators,
// noise and filters, envelopes, a few struck-material voices, mixing and the finishing steps.
// Everything is mono float PCM at kSampleRate; generation is deterministic (noise takes a seed).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine::Synth {

constexpr int kSampleRate = 44100;
using Samples = std::vector<float>;

enum class Wave { Sine, Triangle, Square, Saw };

int SampleCount(float seconds);

// A tone whose frequency glides exponentially from startHz to endHz (endHz <= 0: no glide). Every
// wave starts at phase zero, rising through zero like a sine.
Samples Tone(Wave wave, float seconds, float startHz, float endHz = 0, float amplitude = 1);
// White noise in -amplitude..amplitude.
Samples Noise(float seconds, uint32_t seed = 1, float amplitude = 1);

// One-pole filters (6 dB per octave), in place.
void LowPass(Samples& samples, float cutoffHz);
void HighPass(Samples& samples, float cutoffHz);
void BandPass(Samples& samples, float lowHz, float highHz);
// Two-pole resonator at hz whose ringing falls to 1/e in ringSeconds; unity gain at its peak.
void Resonate(Samples& samples, float hz, float ringSeconds);

// Envelopes, in place; both end at exactly zero on the last sample.
struct Adsr {
    float attack = 0.01f;
    float decay = 0.05f;
    float sustain = 0.7f; // level held between decay and release
    float release = 0.1f;
};
// The phases are shrunk proportionally when they do not fit the sound.
void ApplyAdsr(Samples& samples, const Adsr& envelope);
// exp(-t / timeConstant), pulled down so it lands on zero at the end.
void ApplyDecay(Samples& samples, float timeConstant);
// Raised-cosine fades from and to silence, so a sound never starts or stops on a jump.
void Fade(Samples& samples, float inSeconds, float outSeconds);

// Frequency modulation with the brightness falling away with the level: a bell or, with a
// modulator ratio near 1.4 and a small index, a chime.
Samples FmBell(float seconds, float carrierHz, float modulatorRatio = 3.5f, float index = 4.0f);
// Wood: a short noise burst exciting a pitched resonant body.
Samples Knock(float seconds, float pitchHz, uint32_t seed = 1);
// Metal: inharmonic partials with fast decays, the high ones dying first.
Samples Clink(float seconds, float baseHz);
// Marble or plastic: a very short broadband transient.
Samples Click(float seconds = 0.008f, uint32_t seed = 1);

// Adds `add` (times gain) into `into` from atSeconds on, growing `into` as needed.
void MixInto(Samples& into, const Samples& add, float gain = 1, float atSeconds = 0);
float Peak(const Samples& samples);
// Scales so the loudest sample is at `peak`; silence is left alone.
void Normalize(Samples& samples, float peak = 0.89f);
// The last step of every sound: short fades at both ends, then normalized below clipping.
Samples Finish(Samples samples, float fadeInSeconds = 0.001f, float fadeOutSeconds = 0.004f, float peak = 0.89f);
std::shared_ptr<AudioClip> ToClip(std::string name, Samples samples);

} // namespace engine::Synth
