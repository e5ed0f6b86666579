#pragma once
#include "game/army/DirectorType.h"

class CUnitInstance;
class CVehicleLink;

// The behaviour of a unit in one state (idle, pursuit, fight ...): each frame
// the unit asks its director to think for it once its remaining time to think
// has run out, and the director decides what the unit does next. Squadrons own
// one shared director per state (EDirectorType) and hand it to their units;
// a unit never deletes a shared director. The player-control director is the
// one a unit owns.
//
// The unit tells its director when it takes and drops it, when the unit was
// attacked, linked to a vehicle or changed weapon; behaviour tables pick their
// entries by the director's alert variant.
class CUnitDirector {
public:
    virtual ~CUnitDirector() = default;

    virtual void takeUnit(CUnitInstance& unit);
    virtual void dropUnit(CUnitInstance& unit);
    virtual void think(CUnitInstance& unit) = 0;
    // A living attacker becomes the unit's enemy.
    virtual void onNewAttacker(CUnitInstance& unit, CUnitInstance* attacker);
    // The unit was linked to a vehicle (null: unlinked).
    virtual void onVehicleLink(CVehicleLink* link);
    virtual void onWeaponChanged();
    // The state the director stands for (EDirectorType) and its name.
    virtual int getType() const = 0;
    virtual const char* getName() const = 0;
    // The alert level (0 or 1) of the behaviour-table entries units play.
    virtual int getAlertVariant() const { return 1; }
    virtual void setAlertLevel(int level);
    // Whether a squadron owns the director.
    virtual bool isShared() const { return true; }
};
