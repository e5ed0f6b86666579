#include "engine/math/Random.h"

namespace {

// The linear congruential step of the classic Windows C library: saved replays
// and scripted levels were tuned against this sequence.
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

CRandomSequence gameSequence;

} // namespace

int CRandomSequence::next()
{
    state = state * kMultiplier + kIncrement;
    return static_cast<int>((state >> 16) & RANDOM_MAX);
}

int randomNumber()
{
    return gameSequence.next();
}

void seedRandom(unsigned seed)
{
    gameSequence.seed(seed);
}
