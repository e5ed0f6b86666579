/*
 * Checks a game status element by element and refuses it at the first value that doesn't fit the
 * unit table, the squadrons or the world. Elements are judged in document order, so the unit count
 * and squadron names must come before the units that rely on them. The id of the open unit_status
 * is kept until its end, which ties the elements inside to that unit and names it in the warning.
 */
#include "game/army/UnitsStatusChecker.h"

#include <cmath>

#include "engine/math/WorldBounds.h"
#include "engine/support/Log.h"
#include "game/army/ArmyManager.h"

namespace {

// Stands both for being outside a unit_status and for a reference to no unit.
constexpr int kNoUnit = -1;

} // namespace

void CUnitsStatusChecker::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "armies") {
        sawArmies = true;
        // Without a count the table has no places, so the first unit_status is refused.
        unitsCount = attributes.getInt("units_count", 0);
    } else if (name == "squadron") {
        squadrons.insert(attributes.getString("name", ""));
    } else if (name == "unit_status") {
        checkUnitStatus(attributes);
    } else if (unitId == kNoUnit) {
        // The elements below are checked only inside a unit_status; elsewhere the same names are
        // passed over.
        return;
    } else if (name == "destination") {
        checkUnitReference(attributes, "target_id");
        checkWorldPoint(attributes, "loc");
    } else if (name == "vehicle_link") {
        checkUnitReference(attributes, "unit_id");
    } else if (name == "model_state") {
        for (const char* time : {"cycle_time", "action_time", "action_outtime"})
            checkFinite(attributes, time);
    }
}

void CUnitsStatusChecker::endElement(const std::string& name)
{
    if (name == "unit_status")
        unitId = kNoUnit;
}

void CUnitsStatusChecker::checkUnitStatus(const CXMLAttributes& attributes)
{
    unitId = attributes.getInt("id", kNoUnit);
    // With 50 units the ids 0 to 49 pass. A missing id reads as -1 and is refused, unlike a
    // missing reference.
    if (unitId < 0 || unitId >= tableSize()) {
        refuse("unit " + std::to_string(unitId) + " is outside the unit table");
        return;
    }
    // An empty name is a unit of no squadron.
    const std::string squadron = attributes.getString("squadron_name", "");
    if (!squadron.empty() && !isKnownSquadron(squadron))
        refuse("squadron '" + squadron + "' is not defined");
    checkUnitReference(attributes, "enemy_id");
    // A unit's place in its squadron picks its formation spot by arithmetic.
    const int place = attributes.getInt("squadron_id", kNoUnit);
    // -1, also read when the attribute is missing, passes as no place; kMaxUnits itself is already
    // too high.
    if (place < kNoUnit || place >= CArmyManager::kMaxUnits)
        refuse("squadron_id " + std::to_string(place) + " is outside -1.." +
               std::to_string(CArmyManager::kMaxUnits - 1));
    checkWorldPoint(attributes, "position");
    checkFinite(attributes, "yaw");
}

void CUnitsStatusChecker::checkUnitReference(const CXMLAttributes& attributes, const char* attribute)
{
    const int id = attributes.getInt(attribute, kNoUnit);
    // -1 passes as no unit, but -2 or an id equal to the table size is refused.
    if (id != kNoUnit && (id < 0 || id >= tableSize()))
        refuse(std::string(attribute) + " " + std::to_string(id) + " is outside the unit table");
}

void CUnitsStatusChecker::checkFinite(const CXMLAttributes& attributes, const char* attribute)
{
    // Catches NaN and both infinities; a missing attribute reads as 0 and passes.
    if (!std::isfinite(attributes.getFloat(attribute, 0.0f)))
        refuse(std::string(attribute) + " is not a finite number");
}

void CUnitsStatusChecker::checkWorldPoint(const CXMLAttributes& attributes, const char* attribute)
{
    const TPoint point = attributes.getPoint(attribute);
    // Tested first, so that isWorldPosition is asked about finite coordinates only.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        refuse(std::string(attribute) + " is not a finite point");
    else if (!isWorldPosition(point))
        refuse(std::string(attribute) + " lies outside the world");
}

bool CUnitsStatusChecker::isKnownSquadron(const std::string& name) const
{
    // A status with its own armies element is judged by the squadrons it has listed so far, not by
    // those of the present army. Without either, no squadron is known.
    if (sawArmies)
        return squadrons.count(name) > 0;
    return army && army->findSquadron(name);
}

int CUnitsStatusChecker::tableSize() const
{
    // The same choice as for squadrons; with neither source the size is 0 and no id fits.
    if (sawArmies)
        return unitsCount;
    return army ? army->getUnitCount() : 0;
}

void CUnitsStatusChecker::refuse(const std::string& fault)
{
    // The checks of one element run on after a refusal, so later faults can still arrive here;
    // only the first is logged.
    if (refused)
        return;
    refused = true;
    const std::string where = describePosition();
    logWarning("Game status: unit_status of unit %d: %s (%s); the status is not read", unitId, fault.c_str(),
               where.c_str());
    stop();
}
