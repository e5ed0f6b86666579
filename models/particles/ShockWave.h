#pragma once
#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

class CUnitInstance;

// Where an area attack started, who caused it and how hard it hits: a ring
// that grows from the centre over the attack's time, doing full damage up to
// the inner radius and none from the outer radius on. The killing particle
// systems of a magic read their centre, owner and damage from it.
class CShockWave : public CScriptObject {
public:
    CShockWave(const TPoint& centre, float innerRadius, float outerRadius, float maximumDamage, CUnitInstance* owner);

    // Grows the ring to progress x the outer radius (progress 0 to 1) and sets
    // the damage at that radius.
    void update(float progress);

    const TPoint& get_center() const { return centre; }
    // The damage at the current radius (0 before the first update).
    float get_damage() const { return currentDamage; }
    // Null once the owner is destroyed.
    CUnitInstance* get_owner() const { return owner.get(); }
    // Given an owner that has been destroyed since.
    bool hasLostOwner() const { return ownerGiven && !owner.get(); }
    float getInnerRadius() const { return innerRadius; }
    float getOuterRadius() const { return outerRadius; }
    float getMaximumDamage() const { return maximumDamage; }
    float getCurrentRadius() const { return currentRadius; }

private:
    TPoint centre;
    float innerRadius;
    float outerRadius;
    float maximumDamage;
    TLiveRef<CUnitInstance> owner;
    bool ownerGiven;
    float currentRadius = 0.0f;
    float currentDamage = 0.0f;
};
