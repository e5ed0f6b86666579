#pragma once
#include <cstdint>

#include "Synth.h"

// The recipes of the sound effects: mono, at the effects' rate, each
// modelled on what makes the sound (struck steel rings in inharmonic modes,
// wood knocks and dies quickly, a voice is a pulse train through the
// mouth's resonances). The seed picks the variant: sizes, pitches and the
// grain of the noise differ between seeds.
namespace effects {

// Sound buffers of 3D sounds hold mono 16-bit samples at this rate.
constexpr int kRate = 22050;

synth::TSamples bladeClash(uint32_t seed);
synth::TSamples shieldBlock(uint32_t seed);
synth::TSamples fleshHit(uint32_t seed);
synth::TSamples bowRelease(uint32_t seed);
synth::TSamples arrowHit(uint32_t seed);
synth::TSamples footstep(uint32_t seed);
synth::TSamples hoof(uint32_t seed);
synth::TSamples deathCry(uint32_t seed);
synth::TSamples spellCast(uint32_t seed);
synth::TSamples spellFizzle(uint32_t seed);

// Loops: their last sample runs on into their first.
synth::TSamples fireCrackle(uint32_t seed);
// One turn of the windmill's sails (the mill's animation turns them in
// `kSailTurnSeconds`), so the sound keeps time with the picture.
constexpr float kSailTurnSeconds = 8.0f;
synth::TSamples millTurning(uint32_t seed);

} // namespace effects
