#include "game/behaviour/BowController.h"

#include "game/army/UnitInstance.h"
#include "game/items/Prop.h"

const CProp* CBowController::getBow() const
{
    CUnitInstance* unit = getUnit();
    if (!unit)
        return nullptr;
    const CProp* prop = unit->getStats()->getHeldProp(CCoreUnit::LHAND);
    return prop && prop->kind == CProp::LONG_DISTANCE ? prop : nullptr;
}

void CBowController::setUnit(CUnitInstance* owner)
{
    CWeaponController::setUnit(owner);
    if (const CProp* bow = getBow()) {
        const TLongDistanceData& data = bow->getLongDistanceData();
        minimumReach = data.min_radius;
        maximumReach = data.max_radius;
        aimTolerance = data.overture_angle;
        reloadTime = data.latency_time;
    }
}

void CBowController::updateShot() {}
