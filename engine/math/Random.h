#pragma once

#include <cstdint>

// The game's one random sequence. Formulas across the game assume the classic
// 15-bit rand() (0..32767), and scripts draw from the same sequence as the C++
// code so that a seed reproduces a whole run. The C library's rand() is not
// used: its range and sequence differ between platforms.

constexpr int RANDOM_MAX = 32767;

// A sequence with the game's step. What only looks random (the grass's
// blades) draws from a sequence of its own, so that drawing it, or not,
// leaves the game's sequence, and so the battle, as it is.
class CRandomSequence {
public:
    explicit CRandomSequence(unsigned seed = 1u) : state(seed) {}
    // Next value of the sequence, 0..RANDOM_MAX.
    int next();
    void seed(unsigned value) { state = value; }

private:
    uint32_t state;
};

// Next value of the game's sequence, 0..RANDOM_MAX.
int randomNumber();
// Restarts the sequence; a fresh process behaves as if seeded with 1.
void seedRandom(unsigned seed);
