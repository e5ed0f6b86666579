#pragma once
#include "game/behaviour/UnitDirector.h"

// The director of a unit at rest (IDLE): it walks to its destination (its
// destination tracker's, its place in the formation, or where it stands)
// and looks for an enemy. An enemy with a free attacker place is pursued,
// unless observers wait for that place already; one with only an observer
// place is watched from a ring around it (OBSERVER). An attacker is pursued
// at once. The alert level (the behaviours row its units play) is the
// squadron's, set on this shared object.
class CIdleDirector : public CUnitDirector {
public:
    void think(CUnitInstance& unit) override;
    void detach(CUnitInstance& unit) override;
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;
    CType getType() const override { return IDLE; }
    const char* getName() const override { return "Idle"; }
    int32_t getAlertLevel() const override { return alertLevel; }
    void setAlertLevel(int32_t level) override { alertLevel = level; }

private:
    void engage(CUnitInstance& unit, CUnitInstance& enemy);

    int32_t alertLevel = 1;
};
