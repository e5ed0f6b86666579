#pragma once
#include <cstdint>

#include "Synth.h"

// The music loops, stereo: a calm air for the valley (strings, a lute and a
// wooden flute in D dorian), the war drums of the battle, and the title's
// horn call over strings and a distant drum. Each is a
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
TStereo titleTheme(uint32_t seed);

} // namespace music
