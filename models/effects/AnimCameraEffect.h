#pragma once
#include "models/effects/AnimEffect.h"

// A shake of whichever camera draws, fading with the active camera's
// horizontal distance from the unit: full at the unit, none from the
// maximum distance on. Never for a unit linked to a vehicle.
class CAnimCameraEffect : public CAnimEffect {
public:
    void fire(CUnitInstance& unit, const THitRecord* hit) override;
    bool read(const CXMLAttributes& attributes, const CCoreModel& character) override;

    // The shake's amplitude for a camera at that horizontal distance; 0 at
    // or beyond the maximum distance.
    float amplitudeAt(float distance) const;

private:
    float amount = 3.0f;
    float maxDistance = 20.0f;
    float frequency = 50.0f;
    float time = 1.0f;
};
