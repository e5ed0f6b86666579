#pragma once
#include "engine/math/Point.h"
#include "models/effects/AnimEffect.h"

class CSpatialElem;

// Particles at the unit. A particle system follows one of the character's
// bones (the file's bone, or else the bone a hit struck) or burns where a
// hit landed or the unit stood. A simple burst of ground billboards lands
// under the bone (a foot's dust), at once or after `timein` seconds.
class CAnimParticlesEffect : public CAnimEffect {
public:
    void fire(CUnitInstance& unit, const THitRecord* hit) override;
    bool read(const CXMLAttributes& attributes, const CCoreModel& character) override;

    int getBoneId() const { return boneId; }
    float getScale() const { return scale; }
    float getTimeIn() const { return timeIn; }

    // Where a hit landed, in the world.
    static TPoint impactPoint(const THitRecord& hit);
    // Where a burst lands: under the bone (with a vehicle's own height
    // from the ground there), or at the unit; a rider's on the ground.
    CSpatialElem burstPlacement(const CUnitInstance& unit) const;

private:
    bool systemKnown();
    void fireSystem(CUnitInstance& unit, const THitRecord* hit);
    void fireBurst(const CUnitInstance& unit);
    bool readNumbers(const CXMLAttributes& attributes);

    int boneId = -1;
    float scale = 1.0f;
    bool simple = false;
    float timeIn = 0.0f;
    bool reportedUnknown = false;
};
