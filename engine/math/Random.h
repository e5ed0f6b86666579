#pragma once

// The game's one random sequence. Formulas across the game assume the classic
// 15-bit rand() (0..32767), and scripts draw from the same sequence as the C++
// code so that a seed reproduces a whole run. The C library's rand() is not
// used: its range and sequence differ between platforms.

constexpr int RANDOM_MAX = 32767;

// Next value of the sequence, 0..RANDOM_MAX.
int randomNumber();
// Restarts the sequence; a fresh process behaves as if seeded with 1.
void seedRandom(unsigned seed);
