// Blocks landing and breaking: wood knocks, metal clinks, marble clicks and plastic taps. A
// clearing is a scatter of the same hits over a low thump, so it reads as the placed material
// breaking apart, and a square clearing is a bigger version of a line clearing.
#include <algorithm>

#include "game/audio/SoundRecipes.h"

namespace Grainfall::Sounds {

namespace Synth = engine::Synth;

Samples MarbleHit(float seconds, float hz, uint32_t seed) {
    const Samples click = Synth::Click(0.006f, seed);
    Samples ring = click;
    ring.resize(static_cast<size_t>(Synth::SampleCount(seconds)), 0.0f);
    Synth::Resonate(ring, hz, seconds * 0.12f);
    Synth::Normalize(ring, 1.0f);
    Synth::MixInto(ring, click, 0.7f);
    Synth::ApplyDecay(ring, seconds * 0.25f);
    return Synth::Finish(std::move(ring), 0.0003f, 0.003f);
}

Samples PlasticTap(float seconds, float hz, uint32_t seed) {
    Samples burst = Synth::Noise(0.003f, seed);
    Synth::ApplyDecay(burst, 0.0008f);
    burst.resize(static_cast<size_t>(Synth::SampleCount(seconds)), 0.0f);
    Samples body = burst;
    Synth::Resonate(body, hz, seconds * 0.15f);
    Samples shell = burst;
    Synth::Resonate(shell, hz * 3.1f, seconds * 0.05f);
    Synth::Normalize(body, 1.0f);
    Synth::Normalize(shell, 0.4f);
    Synth::MixInto(body, shell);
    Synth::LowPass(body, 5000);
    Synth::ApplyDecay(body, seconds * 0.3f);
    return Synth::Finish(std::move(body), 0.0003f, 0.003f);
}

namespace {

enum class Material { Wood, Metal, Marble, Plastic };

Samples Hit(Material m, float seconds, float hz, uint32_t seed) {
    switch (m) {
    case Material::Wood: return Synth::Knock(seconds, hz, seed);
    case Material::Metal: return Synth::Clink(seconds, hz);
    case Material::Marble: return MarbleHit(seconds, hz, seed);
    case Material::Plastic: return PlasticTap(seconds, hz, seed);
    }
    return {};
}

struct Voice {
    float hitSeconds;
    float hz;
};
// Wood and plastic are low and short, metal rings longest, marble is high and hard.
Voice VoiceOf(Material m) {
    switch (m) {
    case Material::Wood: return {0.16f, 330};
    case Material::Metal: return {0.28f, 1150};
    case Material::Marble: return {0.12f, 2300};
    case Material::Plastic: return {0.10f, 720};
    }
    return {0.1f, 500};
}

// Deterministic, so every run ships the same sounds.
struct Dice {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// Reads the hit back faster or slower: higher and shorter, or lower and longer, like a smaller or
// bigger block. Far cheaper than striking a fresh voice for every fragment.
Samples Resample(const Samples& in, float ratio) {
    const size_t n = in.size() > 1 ? static_cast<size_t>(static_cast<float>(in.size() - 1) / ratio) + 1 : 0;
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        const float at = static_cast<float>(i) * ratio;
        const size_t k = std::min(static_cast<size_t>(at), in.size() - 1);
        const float frac = at - static_cast<float>(k);
        out[i] = k + 1 < in.size() ? in[k] + (in[k + 1] - in[k]) * frac : in[k];
    }
    return out;
}

Samples Place(Material m) {
    const Voice v = VoiceOf(m);
    Samples out = Hit(m, v.hitSeconds, v.hz, 3);
    // The piece settles a moment after it lands.
    Synth::MixInto(out, Resample(out, 1.12f), 0.3f, 0.03f);
    return Synth::Finish(std::move(out));
}

Samples Explode(Material m, bool square) {
    const Voice v = VoiceOf(m);
    const int hits = square ? 11 : 6;
    const float span = square ? 0.28f : 0.18f;
    const float baseSeconds = std::min(v.hitSeconds * (square ? 1.5f : 1.2f), 0.25f);
    const Samples base = Hit(m, baseSeconds, v.hz * (square ? 0.9f : 1.0f), 11);
    Dice dice{square ? 77u : 41u};
    Samples out;
    for (int i = 0; i < hits; ++i) {
        const float at = span * static_cast<float>(i) / hits + 0.015f * dice.Next();
        const float ratio = 0.75f + 0.5f * dice.Next();
        const float gain = 1.0f - (square ? 0.3f : 0.5f) * static_cast<float>(i) / hits;
        Synth::MixInto(out, Resample(base, ratio), gain, at);
    }
    Samples thump = Synth::Tone(Synth::Wave::Sine, square ? 0.3f : 0.2f, square ? 150.0f : 190.0f,
                                square ? 50.0f : 70.0f);
    Synth::ApplyDecay(thump, square ? 0.12f : 0.06f);
    // Just after the first crack, so the two peaks do not stack.
    Synth::MixInto(out, thump, square ? 0.9f : 0.6f, 0.012f);
    Samples debris = Synth::Noise(span + 0.08f, square ? 9u : 8u, 0.25f);
    Synth::BandPass(debris, 400, m == Material::Metal ? 8000.0f : 3500.0f);
    Synth::ApplyAdsr(debris, {0.005f, 0.05f, 0.4f, 0.1f});
    Synth::MixInto(out, debris);
    return Synth::Finish(std::move(out), 0.001f, 0.01f);
}

constexpr Recipe kRecipes[] = {
    {"place-piece-wood", [] { return Place(Material::Wood); }},
    {"place-piece-metal", [] { return Place(Material::Metal); }},
    {"place-piece-marble", [] { return Place(Material::Marble); }},
    {"place-piece-plastic", [] { return Place(Material::Plastic); }},
    {"line-explode-wood", [] { return Explode(Material::Wood, false); }},
    {"line-explode-metal", [] { return Explode(Material::Metal, false); }},
    {"line-explode-marble", [] { return Explode(Material::Marble, false); }},
    {"line-explode-plastic", [] { return Explode(Material::Plastic, false); }},
    {"square-explode-wood", [] { return Explode(Material::Wood, true); }},
    {"square-explode-metal", [] { return Explode(Material::Metal, true); }},
    {"square-explode-marble", [] { return Explode(Material::Marble, true); }},
    {"square-explode-plastic", [] { return Explode(Material::Plastic, true); }},
};

} // namespace

std::span<const Recipe> MaterialRecipes() { return kRecipes; }

} // namespace Grainfall::Sounds
