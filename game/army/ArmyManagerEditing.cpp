// The army manager as the level editor reaches every manager of placed
// objects: over the unit table, whose empty slots are skipped and whose
// slots never move (a unit's id is its slot).
#include <algorithm>

#include "engine/render/RenderHelpers.h"
#include "game/army/ArmyManager.h"

namespace {

// Gives the level editor its lists of units, picks and draws units, and adds, changes or removes
// them through the general element interface. Two containers must stay in step: units, which finds
// a unit by its id and owns nothing, and instances, which holds the ownership. Elements handed in
// by the editor are cast down to units. Drawing, removing and changing the core then also require
// that the table holds that very unit under its id, so a unit outside the table is passed over.
CUnitInstance* asUnit(CSpatialElem* element)
{
    return dynamic_cast<CUnitInstance*>(element);
}

} // namespace

CEditableManager::VInstances CArmyManager::instancesInRegion(const CVolAABBox& region) const
{
    VInstances selected;
    for (CUnitInstance* unit : units)
        if (unit && unit->isInRegion(region))
            selected.push_back(unit);
    return selected;
}

CEditableManager::VInstances CArmyManager::instancesOfCore(const std::string& coreName) const
{
    VInstances selected;
    for (CUnitInstance* unit : units)
        if (unit && unit->get_core_name() == coreName)
            selected.push_back(unit);
    return selected;
}

CEditableManager::VInstances CArmyManager::getInstances() const
{
    VInstances all;
    for (CUnitInstance* unit : units)
        if (unit)
            all.push_back(unit);
    return all;
}

// The answer is the first hit in slot order, not the hit nearest to the start: if the segment
// crosses the units in slots 2 and 5, slot 2 wins even when 5 is closer.
CSpatialElem* CArmyManager::pick(const TPoint& start, const TPoint& delta) const
{
    for (CUnitInstance* unit : units)
        if (unit && unit->intersectsSegment(start, delta))
            return unit;
    return nullptr;
}

// Boxes are added to what is drawn, seen from both sides and through each
// other; the usual states come back afterwards.
void CArmyManager::drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour)
{
    enableAdditiveBlend();
    disableCulling();
    disableZWrite();
    for (CSpatialElem* element : list) {
        CUnitInstance* unit = asUnit(element);
        if (unit && getUnit(unit->get_net_id()) == unit)
            unit->drawBoundingBox(context, colour);
    }
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
}

// The result may be null, a case readUnit also allows for after insertUnit.
CSpatialElem* CArmyManager::createInstance(const std::string& coreName, const TPoint& position)
{
    return insertUnit(position, coreName);
}

// Ownership passes to the manager only when the element is a unit. On false the caller still owns
// the element.
bool CArmyManager::addInstance(CSpatialElem* instance)
{
    CUnitInstance* unit = asUnit(instance);
    if (!unit)
        return false;
    addUnit(std::unique_ptr<CUnitInstance>(unit));
    return true;
}

// Takes units out without destroying them: the listed pointers stay valid and their ownership
// falls to the caller, who can hand a unit back through addInstance.
void CArmyManager::removeInstances(const VInstances& list)
{
    for (CSpatialElem* element : list) {
        CUnitInstance* unit = asUnit(element);
        if (!unit || getUnit(unit->get_net_id()) != unit)
            continue;
        forgetUnit(unit);
        // The slot is emptied, not erased, because erasing would shift the units behind it away
        // from their ids.
        units[size_t(unit->get_net_id())] = nullptr;
        // The pointer must be released before the erase below, which would otherwise delete the
        // unit. Releasing leaves a null entry, and that is what the erase looks for.
        for (auto& owned : instances)
            if (owned.get() == unit)
                owned.release();
        instances.erase(std::remove(instances.begin(), instances.end(), nullptr), instances.end());
    }
}

void CArmyManager::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    CCoreUnit* core = findCore(coreName);
    for (CSpatialElem* element : list) {
        CUnitInstance* unit = asUnit(element);
        if (unit && getUnit(unit->get_net_id()) == unit)
            unit->setCore(core);
    }
}

// Units go before their core, so that none is left pointing at a destroyed core.
void CArmyManager::removeCore(const std::string& name)
{
    // A reference to the slot itself, since the loop writes null into the table.
    for (CUnitInstance*& unit : units) {
        if (!unit || unit->get_core_name() != name)
            continue;
        CUnitInstance* removed = unit;
        // The slot is cleared first, so nothing that runs during the release can reach the unit
        // through the table.
        unit = nullptr;
        releaseUnit(removed);
    }
    cores.erase(std::remove_if(cores.begin(), cores.end(),
                               [&name](const std::unique_ptr<CCoreUnit>& core) { return core->name == name; }),
                cores.end());
}

CEditableManager::VCoreFiles CArmyManager::getCoreFiles() const
{
    VCoreFiles pairs;
    for (const auto& core : cores)
        pairs.emplace_back(core->name, core->category);
    return pairs;
}

void CArmyManager::removeCoresOfFile(const std::string& category)
{
    removeCoresWhere([&category](const CCoreUnit& core) { return core.category == category; });
}

// All units are forgotten while all of them still exist; only then does clearing instances destroy
// them. The table shrinks to nothing here, whereas removeInstances leaves empty slots. Cores,
// sides and squadrons are not touched.
void CArmyManager::deleteInstances()
{
    for (CUnitInstance* unit : units)
        if (unit)
            forgetUnit(unit);
    units.clear();
    instances.clear();
}
