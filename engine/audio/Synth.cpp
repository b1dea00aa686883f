/*
 * Generates sounds as vectors of mono samples and shapes them in place. Tone and Noise make raw
 * material, the filters and envelopes rework it, and MixInto layers the results. Knock, Clink and
 * Click are recipes over these steps and end in Finish, which fades and normalizes; FmBell returns
 * its samples without that step. Durations become sample counts through SampleCount, so a length
 * of zero or less gives an empty sound. No state outlives a call, so the same arguments give the
 * same samples.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace engine::Synth {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;

// Takes the phase in cycles, from 0 up to but not including 1. The triangle reaches 1 at 0.25,
// crosses 0 at 0.5 and reaches -1 at 0.75; the saw climbs towards 1, jumps to -1 at 0.5 and climbs
// back to 0.
float WaveAt(Wave wave, double phase) {
    switch (wave) {
    case Wave::Sine: return static_cast<float>(std::sin(kTwoPi * phase));
    case Wave::Triangle:
        if (phase < 0.25) return static_cast<float>(4 * phase);
        if (phase < 0.75) return static_cast<float>(2 - 4 * phase);
        return static_cast<float>(4 * phase - 4);
    case Wave::Square: return phase < 0.5 ? 1.0f : -1.0f;
    case Wave::Saw: return static_cast<float>(phase < 0.5 ? 2 * phase : 2 * phase - 2);
    }
    return 0;
}

// Small and seedable, so a sound comes out the same on every run and platform.
struct NoiseSource {
    uint32_t state;
    // A state of 0 would stay 0 through every shift and xor, so seed 0 is swapped for a fixed
    // nonzero value.
    explicit NoiseSource(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing the 32-bit state by 2^31 gives 0..2, and taking off 1 centres it on zero.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// One-pole low pass in trapezoidal form: true to its cutoff right up to the top of the band, and
// its complement is the matching high pass.
class OnePole {
public:
    explicit OnePole(float cutoffHz) {
        // The tangent below runs to infinity at half the sample rate, so the cutoff stops at 0.49
        // of the rate, 21609 Hz.
        const double hz = std::clamp(static_cast<double>(cutoffHz), 1.0, kRate * 0.49);
        const double g = std::tan(std::numbers::pi * hz / kRate);
        a_ = g / (1 + g);
    }
    double Low(double x) {
        // v is half of the state's change for this sample: low lies midway between the old and the
        // new state. For a steady input v shrinks to 0 and low settles on the input.
        const double v = (x - state_) * a_;
        const double low = v + state_;
        state_ = low + v;
        return low;
    }

private:
    double a_;
    double state_ = 0;
};
} // namespace

// Rounds to the nearest sample: 0.008 s is 352.8 samples and gives 353.
int SampleCount(float seconds) { return seconds > 0 ? static_cast<int>(std::lround(seconds * kRate)) : 0; }

Samples Tone(Wave wave, float seconds, float startHz, float endHz, float amplitude) {
    const int n = SampleCount(seconds);
    Samples out(static_cast<size_t>(n));
    if (endHz <= 0) endHz = startHz;
    const double f0 = std::max(startHz, 0.0f);
    // A start of 0 or below cannot glide by a ratio, so the frequency then stays at 0 and the
    // phase never moves.
    const double ratio = f0 > 0 && endHz > 0 ? static_cast<double>(endHz) / f0 : 1.0;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = amplitude * WaveAt(wave, phase);
        // Equal times give equal ratios: a glide from 440 to 880 Hz is at about 622 Hz halfway,
        // not 660.
        const double hz = f0 * std::pow(ratio, n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
        // Adding up the phase step by step keeps the wave continuous while the frequency changes;
        // the wrap below keeps it in WaveAt's range.
        phase += hz / kRate;
        phase -= std::floor(phase);
    }
    return out;
}

Samples Noise(float seconds, uint32_t seed, float amplitude) {
    NoiseSource noise(seed);
    Samples out(static_cast<size_t>(SampleCount(seconds)));
    for (float& s : out) s = amplitude * noise.Next();
    return out;
}

void LowPass(Samples& samples, float cutoffHz) {
    OnePole filter(cutoffHz);
    for (float& s : samples) s = static_cast<float>(filter.Low(s));
}

void HighPass(Samples& samples, float cutoffHz) {
    OnePole filter(cutoffHz);
    for (float& s : samples) s = static_cast<float>(s - filter.Low(s));
}

void BandPass(Samples& samples, float lowHz, float highHz) {
    HighPass(samples, lowHz);
    LowPass(samples, highHz);
}

void Resonate(Samples& samples, float hz, float ringSeconds) {
    const double w = kTwoPi * std::clamp(static_cast<double>(hz), 1.0, kRate / 2 - 1) / kRate;
    // The pole radius, always below 1, so the ringing dies out. For 0.1 s it is exp(-1/4410),
    // which after 4410 samples has multiplied up to 1/e.
    const double r = std::exp(-1.0 / (std::max(ringSeconds, 1e-4f) * kRate));
    const double a1 = 2 * r * std::cos(w);
    const double a2 = -r * r;
    // The inverse of the response at the centre, so a tone on pitch comes through at its level.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const double gain = std::abs(1.0 - a1 * z1 - a2 * z1 * z1);
    double y1 = 0, y2 = 0;
    for (float& s : samples) {
        const double y = gain * s + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        s = static_cast<float>(y);
    }
}

// Sets a level per sample from attack, decay and sustain, then multiplies the release on top. The
// release is at least one sample long, so that the last sample is always brought to zero.
void ApplyAdsr(Samples& samples, const Adsr& e) {
    const int n = static_cast<int>(samples.size());
    if (n == 0) return;
    int attack = SampleCount(std::max(e.attack, 0.0f));
    int decay = SampleCount(std::max(e.decay, 0.0f));
    int release = std::max(SampleCount(std::max(e.release, 0.0f)), 1);
    if (attack + decay + release > n) {
        // With the default envelope on 4410 samples, the phases want 441 + 2205 + 4410 = 7056. The
        // factor 0.625 leaves 275 and 1378, and the release takes the remaining 2757, so rounding
        // loses no sample.
        const double shrink = static_cast<double>(n) / (attack + decay + release);
        attack = static_cast<int>(attack * shrink);
        decay = static_cast<int>(decay * shrink);
        release = std::max(n - attack - decay, 1);
    }
    const double sustain = std::clamp(e.sustain, 0.0f, 1.0f);
    const int releaseStart = n - release;
    for (int i = 0; i < n; ++i) {
        double level;
        if (i < attack)
            level = static_cast<double>(i) / attack;
        else if (i < attack + decay)
            level = 1 - (1 - sustain) * (i - attack) / decay;
        else
            level = sustain;
        if (i >= releaseStart) {
            // Falls from wherever the earlier phases got to, landing on zero at the last sample.
            const double left = release > 1 ? static_cast<double>(n - 1 - i) / (release - 1) : 0.0;
            level *= left;
        }
        samples[i] *= static_cast<float>(level);
    }
}

void ApplyDecay(Samples& samples, float timeConstant) {
    const int n = static_cast<int>(samples.size());
    if (n == 0) return;
    const double k = 1.0 / (std::max(timeConstant, 1e-5f) * kRate);
    // The value the plain exponential would have at the last sample. Subtracting it and dividing
    // by 1 - end keeps the first factor at 1 and makes the last 0. With a single sample end is 1,
    // so the scale is set to 0 instead of dividing by zero.
    const double end = std::exp(-k * (n - 1));
    const double scale = end < 1 ? 1.0 / (1 - end) : 0.0;
    for (int i = 0; i < n; ++i) samples[i] *= static_cast<float>((std::exp(-k * i) - end) * scale);
    samples[n - 1] = 0;
}

void Fade(Samples& samples, float inSeconds, float outSeconds) {
    const int n = static_cast<int>(samples.size());
    // Each fade gets at most half of the sound, so the two never overlap. At i = 0 the factor is
    // 0, which silences the outermost sample.
    const int fadeIn = std::min(SampleCount(inSeconds), n / 2);
    const int fadeOut = std::min(SampleCount(outSeconds), n / 2);
    for (int i = 0; i < fadeIn; ++i)
        samples[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / fadeIn));
    for (int i = 0; i < fadeOut; ++i)
        samples[n - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / fadeOut));
}

Samples FmBell(float seconds, float carrierHz, float modulatorRatio, float index) {
    const int n = SampleCount(seconds);
    Samples envelope(static_cast<size_t>(n), 1.0f);
    ApplyDecay(envelope, seconds / 4);
    Samples out(static_cast<size_t>(n));
    const double wc = kTwoPi * carrierHz / kRate;
    const double wm = wc * modulatorRatio;
    for (int i = 0; i < n; ++i) {
        const double env = envelope[i];
        // The envelope scales both the loudness and the depth of modulation, so overtones fade
        // along with the level. A 440 Hz carrier at ratio 3.5 is modulated at 1540 Hz.
        out[i] = static_cast<float>(env * std::sin(wc * i + index * env * std::sin(wm * i)));
    }
    return out;
}

Samples Knock(float seconds, float pitchHz, uint32_t seed) {
    const int n = SampleCount(seconds);
    // The burst lasts at most 4 ms, but the resonators work in place and need the full length to
    // ring out in.
    Samples excitation(static_cast<size_t>(n), 0.0f);
    Samples burst = Noise(std::min(0.004f, seconds), seed);
    ApplyDecay(burst, 0.001f);
    std::copy(burst.begin(), burst.end(), excitation.begin());
    Samples body = excitation;
    Resonate(body, pitchHz, seconds * 0.2f);
    Samples overtone = excitation;
    Resonate(overtone, pitchHz * 2.3f, seconds * 0.08f);
    MixInto(body, overtone, 0.5f);
    Samples thump = Tone(Wave::Sine, seconds, pitchHz * 1.5f, pitchHz);
    ApplyDecay(thump, seconds * 0.12f);
    // Brings the body to a peak of 1 first, so the thump's 0.4 is a fixed share whatever level the
    // resonators gave.
    Normalize(body, 1.0f);
    MixInto(body, thump, 0.4f);
    LowPass(body, pitchHz * 8);
    ApplyDecay(body, seconds * 0.3f);
    return Finish(std::move(body), 0.0005f, 0.004f);
}

Samples Clink(float seconds, float baseHz) {
    // Partials of a free metal bar, far from a harmonic series.
    static constexpr float kRatios[] = {1.0f, 2.756f, 5.404f, 8.933f, 13.34f};
    static constexpr float kLevels[] = {1.0f, 0.6f, 0.4f, 0.25f, 0.15f};
    Samples out(static_cast<size_t>(SampleCount(seconds)), 0.0f);
    for (int k = 0; k < 5; ++k) {
        const float hz = baseHz * kRatios[k];
        // The ratios rise, so once one partial reaches half the sample rate the rest would too,
        // and would fold back as false tones. At a base of 2000 Hz the fourth, 17866 Hz, is kept
        // and the fifth, 26680 Hz, is dropped.
        if (hz >= kRate / 2) break;
        Samples partial = Tone(Wave::Sine, seconds, hz);
        // The time constant falls from 0.25 of the length for the first partial to about 0.06 for
        // the fifth.
        ApplyDecay(partial, seconds * 0.25f / (1 + 0.8f * k));
        MixInto(out, partial, kLevels[k]);
    }
    MixInto(out, Click(std::min(0.003f, seconds), 7), 0.15f);
    return Finish(std::move(out), 0.0003f, 0.004f);
}

Samples Click(float seconds, uint32_t seed) {
    Samples out = Noise(seconds, seed);
    ApplyDecay(out, seconds / 5);
    // Takes the weight out below 1500 Hz, leaving the bright part of the burst.
    HighPass(out, 1500);
    return Finish(std::move(out), 0.0002f, 0.001f);
}

void MixInto(Samples& into, const Samples& add, float gain, float atSeconds) {
    const size_t offset = static_cast<size_t>(SampleCount(std::max(atSeconds, 0.0f)));
    // Grows only when the added sound runs past the end: 1000 samples placed at 0.5 s start at
    // 22050 and need 23050. A longer `into` keeps its length.
    if (into.size() < offset + add.size()) into.resize(offset + add.size(), 0.0f);
    for (size_t i = 0; i < add.size(); ++i) into[offset + i] += gain * add[i];
}

float Peak(const Samples& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

void Normalize(Samples& samples, float peak) {
    const float current = Peak(samples);
    // Near-silence would be blown up by a huge factor, and an infinite peak would scale finite
    // samples to 0, so both are left as they are.
    if (current < 1e-9f || !std::isfinite(current)) return;
    const float scale = peak / current;
    for (float& s : samples) s *= scale;
}

Samples Finish(Samples samples, float fadeInSeconds, float fadeOutSeconds, float peak) {
    // The fades come first because they may lower the loudest sample; normalizing afterwards makes
    // the result truly reach `peak`.
    Fade(samples, fadeInSeconds, fadeOutSeconds);
    Normalize(samples, peak);
    return samples;
}

std::shared_ptr<AudioClip> ToClip(std::string name, Samples samples) {
    return AudioClip::Create(std::move(name), std::move(samples), kSampleRate);
}

} // namespace engine::Synth
