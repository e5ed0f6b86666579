#pragma once
#include <cstdint>

#include "Synth.h"

// The two music loops, stereo: a calm air for the valley (strings, a lute
// and a wooden flute in D dorian) and the war drums of the battle. Each is a
// whole number of bars long and every note's tail, and the reverb's, wraps
// round into the start, so the stream repeats without a seam.
namespace music {

constexpr int kRate = 44100;

struct TStereo {
    synth::TSamples left;
    synth::TSamples right;
};

TStereo valleyAir(uint32_t seed);
TStereo battleDrums(uint32_t seed);

} // namespace music
