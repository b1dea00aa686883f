#pragma once
// The recipes of the synthesized clips, shared by Sounds*.cpp: each makes one finished sound.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "engine/audio/Synth.h"

namespace Grainfall::Sounds {

using engine::Synth::Samples;

struct Recipe {
    const char* name;
    Samples (*make)();
};

// The placing and clearing sounds of the four block materials.
std::span<const Recipe> MaterialRecipes();
// Everything else the game plays.
std::span<const Recipe> GameRecipes();

// Struck voices of the materials, one hit each, all ending at silence.
Samples MarbleHit(float seconds, float hz, uint32_t seed);
Samples PlasticTap(float seconds, float hz, uint32_t seed);

// Bell notes started `step` seconds apart, each a little quieter than the one before.
Samples Arpeggio(std::initializer_list<float> hz, float step, float noteSeconds, float modulatorRatio, float index);
void Scale(Samples& samples, float gain);

} // namespace Grainfall::Sounds
