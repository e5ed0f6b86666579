#include "engine/math/Random.h"

#include <cstdint>

namespace {

// The linear congruential step of the classic Windows C library: saved replays
// and scripted levels were tuned against this sequence.
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

uint32_t randomState = 1u;

} // namespace

int randomNumber()
{
    randomState = randomState * kMultiplier + kIncrement;
    return static_cast<int>((randomState >> 16) & RANDOM_MAX);
}

void seedRandom(unsigned seed)
{
    randomState = seed;
}
