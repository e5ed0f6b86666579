#pragma once
#include <string>

#include "engine/math/SpatialElem.h"

class CSquadron;

// A unit as the game flow reaches it: a placed object with the id by which
// scripts, saved games and peers find it, and whether it has died. The armies
// subsystem derives the real unit from this; the army manager owns units.
class CUnitInstance : public CSpatialElem {
public:
    // True while the unit is dying and once it is dead.
    virtual bool has_died() const = 0;
    // Replaces what drives the unit by a director of that kind (10: a human
    // player's); the network session calls it on every machine.
    virtual void installDirector(int directorKind) = 0;
    // Forgets the unit it was aiming at (a player takes the unit over).
    virtual void clearTarget() {}

    // The figures the debug overlay shows; the armies subsystem's unit
    // answers its own (life points, seconds left frozen, visual state).
    virtual float getLife() const { return 0.0f; }
    virtual float getFrozenTime() const { return 0.0f; }
    virtual int getVisualState() const { return 0; }
    // The squadron the unit belongs to; null for a unit outside any.
    virtual CSquadron* getSquadron() const { return nullptr; }

    // The name of the last volume the unit entered, emptied when it leaves
    // it: the game's volume test raises no second enter event for it.
    std::string& getLastVolumeName() { return lastVolumeName; }

    // The unit's index in the army manager's unit table.
    int get_net_id() const override { return id; }
    void setNetId(int value) override { id = value; }
    // "get_unit_by_id(12)": finds the unit again on any machine.
    std::string to_net_code() const override;

    // Units are the same unit when their ids are; never equal to no unit.
    bool operator==(const CUnitInstance* other) const { return other && other->id == id; }

private:
    int id = -1;
    std::string lastVolumeName;
};
