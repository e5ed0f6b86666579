#pragma once
#include "models/effects/AnimEffect.h"

// A call of a Lua global function with the unit, queued through the
// scripter for the next frame; nothing when no such function is defined.
class CAnimCodeEffect : public CAnimEffect {
public:
    void fire(CUnitInstance& unit, const THitRecord* hit) override;
    bool read(const CXMLAttributes& attributes, const CCoreModel& character) override;

private:
    std::string function;
};
