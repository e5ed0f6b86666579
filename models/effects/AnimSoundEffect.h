#pragma once
#include "models/effects/AnimEffect.h"

// A sound of the game's sound definitions: flat, or at the unit when
// positional.
class CAnimSoundEffect : public CAnimEffect {
public:
    void fire(CUnitInstance& unit, const THitRecord* hit) override;
    bool read(const CXMLAttributes& attributes, const CCoreModel& character) override;

private:
    // -1 asks the sound manager for a variant at random.
    int variant = 0;
    bool positional = false;
};
