/*
 * Turns the movement axes into direction bits and adds a word to the sequence when a bit is newly
 * set. A start must come before the updates, as it stores the held directions the first update
 * compares with.
 */
#include "game/combat/SpellKeyRecorder.h"

#include "engine/IOManager/InputActions.h"

int32_t CSpellKeyRecorder::directionsOf(const TInputActions& actions)
{
    int32_t bits = 0;
    if (actions.moveX < 0.0f)
        bits |= kLeft;
    if (actions.moveX > 0.0f)
        bits |= kRight;
    if (actions.moveY > 0.0f)
        bits |= kUp;
    if (actions.moveY < 0.0f)
        bits |= kDown;
    return bits;
}

void CSpellKeyRecorder::start(const TInputActions& actions)
{
    recording = true;
    currentBits = directionsOf(actions);
    sequence.clear();
}

bool CSpellKeyRecorder::update(const TInputActions& actions)
{
    if (!recording)
        return false;
    previousBits = currentBits;
    currentBits = directionsOf(actions);
    // With left held (16) and up added (80), 80 & ~16 leaves 64, so only "up" is recorded.
    const int32_t pressed = currentBits & ~previousBits;
    // The later test wins: a diagonal records its vertical word.
    const char* word = nullptr;
    if (pressed & kLeft)
        word = "left";
    if (pressed & kRight)
        word = "right";
    if (pressed & kUp)
        word = "up";
    if (pressed & kDown)
        word = "down";
    if (!word)
        return false;
    if (!sequence.empty())
        sequence += '-';
    sequence += word;
    return true;
}
