// The game's other sounds: chimes that rise with the size of a match, short interface ticks, the
// power-ups' own gestures and the longer phrases that close a game or a tutorial.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/audio/SoundRecipes.h"

namespace Grainfall::Sounds {

namespace Synth = engine::Synth;
using Synth::Wave;

// Multiplies in place, so the caller's own buffer changes; Splash uses it to hold its swell down
// to 0.35 before the taps go on top.
void Scale(Samples& samples, float gain) {
    for (float& s : samples) s *= gain;
}

// Strikes one bell per pitch, each `step` seconds after the last and a tenth quieter, mixing them
// into a buffer that starts empty. With step 0.065 and four pitches the bells start at 0, 0.065,
// 0.13 and 0.195 s with gains 1, 0.9, 0.81 and 0.729. Notes longer than the step ring over each
// other. The sum is returned without Finish, so callers can add layers first and must finish it
// themselves.
Samples Arpeggio(std::initializer_list<float> hz, float step, float noteSeconds, float modulatorRatio, float index) {
    Samples out;
    float at = 0;
    float gain = 1;
    for (float f : hz) {
        Synth::MixInto(out, Synth::FmBell(noteSeconds, f, modulatorRatio, index), gain, at);
        at += step;
        gain *= 0.9f;
    }
    return out;
}

namespace {

// Equal-tempered notes used below.
constexpr float C4 = 261.63f, Eb4 = 311.13f, G4 = 392.00f;
constexpr float C5 = 523.25f, E5 = 659.26f, G5 = 783.99f;
constexpr float C6 = 1046.50f, E6 = 1318.51f, G6 = 1567.98f, C7 = 2093.00f;

// Takes the samples by value and hands them back, so a temporary can be enveloped inside a larger
// expression.
Samples Shaped(Samples s, const Synth::Adsr& envelope) {
    Synth::ApplyAdsr(s, envelope);
    return s;
}

// A gliding sine with a faint triangle an octave above it. The release takes half the length,
// 0.055 s of a 0.11 s blip. Not finished here, because PowerupChangePiece still mixes two of them
// together.
Samples Blip(float seconds, float fromHz, float toHz) {
    Samples s = Synth::Tone(Wave::Sine, seconds, fromHz, toHz);
    Synth::MixInto(s, Synth::Tone(Wave::Triangle, seconds, fromHz * 2, toHz * 2), 0.2f);
    return Shaped(std::move(s), {0.01f, 0.02f, 0.7f, seconds * 0.5f});
}

// The filtered click gives the attack and the short sine gives the pitch. Unlike Blip, the result
// is already finished; TwoTicks finishes again after mixing a pair.
Samples Tick(float hz, uint32_t seed) {
    Samples s = Synth::Click(0.005f, seed);
    Synth::LowPass(s, 4000);
    Samples tone = Synth::Tone(Wave::Sine, 0.035f, hz);
    Synth::ApplyDecay(tone, 0.008f);
    Synth::MixInto(s, tone, 0.8f);
    return Synth::Finish(std::move(s));
}

// Attack and release take 0.4 and 0.6 of the length and together fill it, so the noise swells and
// falls with no steady part: 0.5 s gives 0.2 s up and 0.3 s down.
Samples Whoosh(float seconds, float lowHz, float highHz, uint32_t seed) {
    Samples s = Synth::Noise(seconds, seed);
    Synth::BandPass(s, lowHz, highHz);
    // The second pass over the same band steepens its edges.
    Synth::BandPass(s, lowHz, highHz);
    return Shaped(std::move(s), {seconds * 0.4f, 0.0f, 1.0f, seconds * 0.6f});
}

// ---- matches and the board ----

Samples MatchLine() { return Synth::Finish(Arpeggio({C6, E6}, 0.08f, 0.34f, 1.4f, 1.5f)); }
Samples MatchSquare() { return Synth::Finish(Arpeggio({C6, E6, G6}, 0.08f, 0.38f, 1.4f, 1.8f)); }
Samples MatchCombo() {
    Samples s = Arpeggio({C6, E6, G6, C7}, 0.065f, 0.4f, 1.4f, 2.6f);
    Samples sparkle = Synth::Noise(0.25f, 21, 0.12f);
    Synth::HighPass(sparkle, 6000);
    Synth::ApplyDecay(sparkle, 0.08f);
    // The sparkle enters at 0.19 s, just ahead of the fourth and highest bell at 3 * 0.065 = 0.195
    // s.
    Synth::MixInto(s, sparkle, 1, 0.19f);
    return Synth::Finish(std::move(s));
}

// On and off are the same blip with its end pitches swapped, so rising means on and falling means
// off.
Samples PreviewOn() { return Synth::Finish(Blip(0.11f, 660, 990)); }
Samples PreviewOff() { return Synth::Finish(Blip(0.11f, 990, 660)); }

Samples ClearBoard() {
    Samples s = Synth::Tone(Wave::Saw, 0.58f, 140, 1900, 0.5f);
    Synth::LowPass(s, 2500);
    Synth::MixInto(s, Synth::Tone(Wave::Sine, 0.58f, 280, 3800, 0.5f));
    Synth::MixInto(s, Whoosh(0.58f, 500, 6000, 31), 0.6f);
    // One envelope over all three layers makes them swell as a single sound. Its timed parts add
    // up to 0.56 s and must stay within the 0.58 s the layers share.
    return Synth::Finish(Shaped(std::move(s), {0.22f, 0.1f, 0.7f, 0.24f}));
}

// A soft tick once a second while it loops.
Samples Countdown() {
    Samples s = Tick(1700, 4);
    // Pads the 0.035 s tick with silence up to one second; the buffer's length is what sets the
    // pace of the loop.
    s.resize(static_cast<size_t>(Synth::SampleCount(1.0f)), 0.0f);
    return s;
}

// ---- pieces ----

Samples PickPiece() {
    Samples pop = Synth::Tone(Wave::Sine, 0.07f, 350, 900);
    Synth::ApplyDecay(pop, 0.02f);
    Synth::MixInto(pop, Whoosh(0.12f, 1000, 5000, 12), 0.3f);
    return Synth::Finish(std::move(pop));
}

Samples PlacePieceWrong() {
    Samples s = Synth::Tone(Wave::Square, 0.28f, 98);
    // Two squares 6 Hz apart beat against each other, which gives the buzz its rough, sour edge.
    Synth::MixInto(s, Synth::Tone(Wave::Square, 0.28f, 104));
    Synth::LowPass(s, 700);
    Synth::LowPass(s, 700);
    return Synth::Finish(Shaped(std::move(s), {0.01f, 0.05f, 0.8f, 0.08f}));
}

Samples BlockShake() {
    Samples s;
    // Four taps 0.028 s apart, alternating between 1300 and 1470 Hz while the gain drops from 1 to
    // 0.46. Each lasts 0.04 s, so neighbours overlap slightly and sound like one rattle. The seed
    // changes with i so the taps are not copies.
    for (int i = 0; i < 4; ++i)
        Synth::MixInto(s, PlasticTap(0.04f, 1300.0f + 170.0f * (i % 2), 50 + i), 1.0f - 0.18f * i, 0.028f * i);
    return Synth::Finish(std::move(s));
}

// ---- power-ups ----

Samples PowerupRotate() {
    Samples s = Synth::Tone(Wave::Triangle, 0.26f, 500, 1100);
    // A 24 Hz tremolo: the factor swings between 0.2 and 1.0, about six pulses in 0.26 s, and
    // never reaches silence or flips the sign.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= 0.6f + 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 24.0 * i / Synth::kSampleRate));
    return Synth::Finish(Shaped(std::move(s), {0.02f, 0.05f, 0.8f, 0.1f}));
}

Samples PowerupRemoveCell() {
    Samples s = Synth::Tone(Wave::Saw, 0.28f, 1400, 120);
    Synth::LowPass(s, 2500);
    Synth::ApplyDecay(s, 0.1f);
    Samples crack = Synth::Noise(0.05f, 17);
    Synth::HighPass(crack, 2000);
    Synth::ApplyDecay(crack, 0.012f);
    Synth::MixInto(s, crack, 0.5f);
    return Synth::Finish(std::move(s));
}

Samples PowerupChangePiece() {
    Samples s = Blip(0.13f, 900, 450);
    // The second blip starts 0.01 s before the first ends, so the pitch dips from 900 to 450 Hz
    // and climbs back without a gap. The pair lasts 0.25 s, the same as the whoosh under it.
    Synth::MixInto(s, Blip(0.13f, 450, 900), 1, 0.12f);
    Synth::MixInto(s, Whoosh(0.25f, 800, 4000, 23), 0.25f);
    return Synth::Finish(std::move(s));
}

// A bell played backwards: the sound of time going back.
Samples PowerupUndo() {
    Samples s = Synth::FmBell(0.34f, 700, 1.4f, 2.0f);
    std::reverse(s.begin(), s.end());
    Samples fall = Synth::Tone(Wave::Sine, 0.08f, 900, 600);
    Synth::ApplyDecay(fall, 0.025f);
    // Reversed, the bell is loudest at its end, 0.34 s. The falling tone starts 0.01 s before that
    // and carries the sound on instead of letting it stop dead.
    Synth::MixInto(s, fall, 0.5f, 0.33f);
    return Synth::Finish(std::move(s), 0.001f, 0.02f);
}

// ---- end of game and tutorial ----

Samples NoMoreMoves() {
    Samples s;
    float at = 0;
    // Three falling notes start 0.2 s apart and last 0.36 s, so each one's tail runs under the
    // next. The filter and envelope act on each note before mixing, which gives every note its own
    // attack.
    for (float hz : {G4, Eb4, C4}) {
        Samples note = Synth::Tone(Wave::Triangle, 0.36f, hz);
        Synth::LowPass(note, 1800);
        Synth::MixInto(s, Shaped(std::move(note), {0.01f, 0.08f, 0.6f, 0.2f}), 1, at);
        at += 0.2f;
    }
    return Synth::Finish(std::move(s));
}

Samples EndGame() { return Synth::Finish(Arpeggio({G5, E5, C5}, 0.18f, 0.8f, 1.4f, 1.2f), 0.001f, 0.02f); }

Samples EndGameBestScore() {
    Samples s = Arpeggio({C5, E5, G5}, 0.11f, 0.5f, 1.4f, 1.6f);
    // The closing chord comes in at 0.4 s, over the tail of the run. Its bells start together, so
    // each is mixed at half gain.
    for (float hz : {C6, E6, G6}) Synth::MixInto(s, Synth::FmBell(0.95f, hz, 1.4f, 2.2f), 0.5f, 0.4f);
    return Synth::Finish(std::move(s), 0.001f, 0.02f);
}

Samples Revive() {
    Samples s = Synth::Tone(Wave::Sine, 0.4f, 300, 1200);
    Synth::ApplyAdsr(s, {0.25f, 0.05f, 0.8f, 0.1f});
    // The bell strikes at 0.35 s, while the rising sine is already in its release, which began at
    // 0.3 s.
    Synth::MixInto(s, Synth::FmBell(0.5f, C6, 1.4f, 1.6f), 1, 0.35f);
    return Synth::Finish(std::move(s), 0.001f, 0.02f);
}

Samples TutorialPassStage() { return Synth::Finish(Arpeggio({G5, C6}, 0.09f, 0.35f, 1.4f, 1.4f)); }

Samples TutorialFinish() {
    Samples s = Arpeggio({C5, E5, G5, C6, E6}, 0.09f, 0.5f, 1.4f, 1.6f);
    Samples sparkle = Synth::Noise(0.3f, 29, 0.1f);
    Synth::HighPass(sparkle, 6000);
    Synth::ApplyDecay(sparkle, 0.1f);
    // Starts with the fifth bell, at 4 * 0.09 = 0.36 s; a change of step needs this offset changed
    // too.
    Synth::MixInto(s, sparkle, 1, 0.36f);
    return Synth::Finish(std::move(s), 0.001f, 0.02f);
}

// ---- interface ----

Samples ButtonClick() {
    Samples s = Synth::Click(0.006f, 61);
    Samples tone = Synth::Tone(Wave::Sine, 0.04f, 1500);
    Synth::ApplyDecay(tone, 0.01f);
    Synth::MixInto(s, tone, 0.7f);
    return Synth::Finish(std::move(s));
}

Samples ScrollSnap() { return Synth::Finish(PlasticTap(0.05f, 1200, 71)); }

// The second tick starts at 0.035 s, exactly where the first one's tone ends. The order of the
// pitches tells the two toggles apart: 900 then 1350 Hz rises, the reverse falls.
Samples TwoTicks(float firstHz, float secondHz) {
    Samples s = Tick(firstHz, 81);
    Synth::MixInto(s, Tick(secondHz, 82), 0.9f, 0.035f);
    return Synth::Finish(std::move(s));
}

// ---- start-up ----

// The logo's grains landing one after another on a soft swell, then the chord they settle into.
Samples Splash() {
    Samples s = Whoosh(0.5f, 300, 2500, 91);
    Scale(s, 0.35f);
    const float grains[] = {1900, 1500, 1700, 1300};
    // The taps land at 0.12, 0.21, 0.30 and 0.39 s, all before the swell ends at 0.5 s, which is
    // when the chord begins.
    for (int i = 0; i < 4; ++i)
        Synth::MixInto(s, PlasticTap(0.05f, grains[i], 92 + static_cast<uint32_t>(i)), 0.7f, 0.12f + 0.09f * i);
    for (float hz : {C5, E5, G5, C6}) Synth::MixInto(s, Synth::FmBell(0.85f, hz, 1.4f, 1.4f), 0.45f, 0.5f);
    return Synth::Finish(std::move(s), 0.001f, 0.03f);
}

// Pairs each sound's name with the function that renders it. The toggles go through lambdas
// because TwoTicks needs its two pitches.
constexpr Recipe kRecipes[] = {
    {"match-line", MatchLine},
    {"match-square", MatchSquare},
    {"match-combo", MatchCombo},
    {"match-preview-on", PreviewOn},
    {"match-preview-off", PreviewOff},
    {"clear-board", ClearBoard},
    {"countdown", Countdown},
    {"pick-piece", PickPiece},
    {"place-piece-wrong", PlacePieceWrong},
    {"block-shake", BlockShake},
    {"powerup-rotate", PowerupRotate},
    {"powerup-removecell", PowerupRemoveCell},
    {"powerup-changepiece", PowerupChangePiece},
    {"powerup-undo", PowerupUndo},
    {"no-more-moves", NoMoreMoves},
    {"end-game", EndGame},
    {"end-game-best-score", EndGameBestScore},
    {"revive", Revive},
    {"tutorial-pass-stage", TutorialPassStage},
    {"tutorial-finish", TutorialFinish},
    {"button-click", ButtonClick},
    {"scroll-snap", ScrollSnap},
    {"toggle-on", [] { return TwoTicks(900, 1350); }},
    {"toggle-off", [] { return TwoTicks(1350, 900); }},
    {"splash", Splash},
};

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
std::span<const Recipe> GameRecipes() { return kRecipes; }

} // namespace Grainfall::Sounds
