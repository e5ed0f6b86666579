/*
 * Places an element on a unit, on one of its bones or along the edge of what it holds in a hand.
 * The bone and edge kinds build on the plain unit kind, whose constructor starts the watch on the
 * unit. Each step fetches the unit again and finishes when it is gone; a missing model, bone or
 * hand mesh merely leaves the element where it is until a later step.
 */
#include "game/trackers/UnitTracker.h"

#include <algorithm>
#include <ostream>

#include "engine/math/FloatText.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/ModelInstance.h"

namespace {

// A missing unit is written as id -1, which keeps the expression well formed.
void writeUnitReference(std::ostream& out, const CUnitInstance* unit)
{
    out << "get_unit_by_id( " << (unit ? unit->get_net_id() : -1) << " )";
}

} // namespace

CUnitTracker::CUnitTracker(const CUnitInstance* unit) : unit(unit)
{
    if (unit)
        watch(unit);
}

bool CUnitTracker::updateElement(CSpatialElem& element, float)
{
    const CUnitInstance* unit = getUnit();
    if (!unit)
        return true;
    element.set_position(unit->get_position());
    element.set_yaw(unit->get_yaw());
    return false;
}

void CUnitTracker::writeLua(std::ostream& out) const
{
    const CUnitInstance* unit = getUnit();
    out << "new_unit_tracker( " << (unit ? unit->to_net_code() : "nil") << " )";
}

// The bone id goes through the model's check before it is stored, and the offset is held between 0
// and 1, so 1.5 becomes 1.
CUnitBoneTracker::CUnitBoneTracker(const CUnitInstance* unit, int boneId, float offset)
    : CUnitTracker(unit),
      boneId(CModelInstance::checkGivenBone(unit ? unit->getModel() : nullptr, boneId, "CUnitBoneTracker")),
      offset(std::clamp(offset, 0.0f, 1.0f))
{
}

// With no unit or no model there is nothing to search for the name, so -1 goes on to the other
// constructor and its check.
CUnitBoneTracker::CUnitBoneTracker(const CUnitInstance* unit, const std::string& boneName, float offset)
    : CUnitBoneTracker(unit, unit && unit->getModel() ? unit->getModel()->getCoreBoneId(boneName) : -1, offset)
{
}

bool CUnitBoneTracker::updateElement(CSpatialElem& element, float)
{
    const CUnitInstance* unit = getUnit();
    if (!unit)
        return true;
    const CModelInstance* model = unit->getModel();
    if (!model || !model->hasBone(boneId))
        return false;
    // Applied left to right: from the bone's space to the model's, then to the world. The offset
    // runs along the bone's own x axis.
    const TMatrix placement = model->getBoneMatrix(boneId) * unit->getWorldMatrix();
    element.set_position(TPoint(offset, 0.0f, 0.0f).transformed(placement));
    return false;
}

void CUnitBoneTracker::writeLua(std::ostream& out) const
{
    out << "new_unit_bone_tracker( ";
    writeUnitReference(out, getUnit());
    out << ", " << boneId << ", " << floatToText(offset) << " )";
}

CUnitEdgeTracker::CUnitEdgeTracker(const CUnitInstance* unit, int jointType, float blend, bool orient)
    : CUnitTracker(unit), jointType(jointType), blend(blend), orient(orient)
{
}

bool CUnitEdgeTracker::updateElement(CSpatialElem& element, float)
{
    const CUnitInstance* unit = getUnit();
    if (!unit)
        return true;
    const TUnitHandSlot* slot = unit->getHandSlot(jointType);
    const CModelInstance* model = unit->getModel();
    // The edge needs two trail points. Returning false keeps the tracker alive, so it takes hold
    // once the hand has a mesh with them.
    if (!slot || slot->trailPoints.size() < 2 || !slot->mesh || !model)
        return false;
    // One link more than for a bone: the held mesh's own placement comes first, then the bone,
    // then the unit.
    const TMatrix placement = slot->meshLocalMatrix * model->getBoneMatrix(slot->boneId) * unit->getWorldMatrix();
    const TPoint a = slot->trailPoints[1].transformed(placement);
    const TPoint b = slot->trailPoints[0].transformed(placement);
    // Blend 0 is the second trail point and 1 the first: with a at x = 2 and b at x = 6, a blend
    // of 0.25 gives x = 3.
    element.set_position(a + (b - a) * blend);
    if (orient)
        element.set_rotation(b - a);
    return false;
}

void CUnitEdgeTracker::writeLua(std::ostream& out) const
{
    out << "new_unit_edge_tracker( ";
    writeUnitReference(out, getUnit());
    out << ", " << jointType << ", " << floatToText(blend) << ", " << (orient ? "true" : "false") << ")";
}
