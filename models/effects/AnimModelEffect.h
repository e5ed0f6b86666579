#pragma once
#include "models/effects/AnimEffect.h"

// A look laid over the unit's model until the unit is gone: invisible,
// darkened, an additive glow or a normal copy (CTimedUnitEffect's kinds).
// Fires for every unit, whatever its controller or vehicle.
class CAnimModelEffect : public CAnimEffect {
public:
    void fire(CUnitInstance& unit, const THitRecord* hit) override;
    bool read(const CXMLAttributes& attributes, const CCoreModel& character) override;

    // The look named in a file (case-sensitive); -1 for a name that is none.
    static int findEffectType(const std::string& text);

private:
    int meshIndex = -1;
    int textureIndex = -1;
    int effectType = -1;
};
