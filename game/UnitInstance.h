#pragma once
#include <string>
#include <vector>

#include "engine/math/Matrix.h"
#include "engine/math/SpatialElem.h"

class CMeshInstance;
class CModelInstance;

// What a unit holds in one hand slot (CCoreUnit::JointType): the bone the
// slot hangs on, the static mesh of the prop held there and the weapon-trail
// points along its blade, in the mesh's own space.
struct TUnitHandSlot {
    int boneId = -1;
    // None while the hand is empty.
    const CMeshInstance* mesh = nullptr;
    // The local matrix of the held mesh's core.
    TMatrix meshLocalMatrix = TMatrix::identity();
    std::vector<TPoint> trailPoints;
};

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

    // Model space to world: turned by the yaw, then moved to the position.
    virtual TMatrix getWorldMatrix() const;
    // The unit's skinned body; null while it has none.
    virtual const CModelInstance* getModel() const { return nullptr; }
    // The hand slot of a joint type; null for a type the unit has no slot for.
    virtual const TUnitHandSlot* getHandSlot(int /*jointType*/) const { return nullptr; }

    // The unit's index in the army manager's unit table.
    int get_net_id() const override { return id; }
    void setNetId(int value) override { id = value; }
    // "get_unit_by_id(12)": finds the unit again on any machine.
    std::string to_net_code() const override;

    // Units are the same unit when their ids are; never equal to no unit.
    bool operator==(const CUnitInstance* other) const { return other && other->id == id; }

private:
    int id = -1;
};
