#pragma once
#include <cstdint>
#include <string>

struct TInputActions;

// Turns the directions a player presses while his wizard casts into a key
// sequence ("up-down-left") that names a spell in the unit's magic table.
// The playing state starts it when the action flag of a wizard's weapon
// controller rises, calls update every frame while the flag stays up (and,
// after every key added, asks CMagicManager::findSpellByKeys for the
// sequence so far), and stops it when the flag drops.
//
// Only a new press counts: a direction held when recording starts, or held
// on, adds nothing until it is released and pressed again. A diagonal press
// records one word, the vertical one. Keys have no time limit.
class CSpellKeyRecorder {
public:
    // The direction bits, the combo buttons' left, right, front and back.
    static constexpr int32_t kLeft = 16;
    static constexpr int32_t kRight = 32;
    static constexpr int32_t kUp = 64;
    static constexpr int32_t kDown = 128;

    // Recording from an empty sequence; what the axes show now is held.
    void start(const TInputActions& actions);
    // The sequence stays as it is until the next start.
    void stop() { recording = false; }
    // True when this frame's axes added a key.
    bool update(const TInputActions& actions);

    bool isRecording() const { return recording; }
    const std::string& getSequence() const { return sequence; }

    // The direction bits of the movement axes.
    static int32_t directionsOf(const TInputActions& actions);

private:
    bool recording = false;
    std::string sequence;
    int32_t currentBits = 0;
    int32_t previousBits = 0;
};
