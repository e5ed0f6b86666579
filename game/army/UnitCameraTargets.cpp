/*
 * Lets cameras follow units through target objects that hold a unit id instead of a pointer. Each
 * query looks the unit up in the army again, so a target outlives its unit and then answers with
 * neutral values or the last known placement. Vehicles and enemies are handed out as targets of
 * the same owner, which makes one target per id on first request and keeps it.
 */
#include "game/army/UnitCameraTargets.h"

#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

class CUnitCameraTargets::CTarget : public CCameraTarget {
public:
    CTarget(CUnitCameraTargets& owner, int unitId) : owner(owner), unitId(unitId) {}

    const CSpatialElem& getPlacement() const override
    {
        const CUnitInstance* current = unit();
        if (!current)
            return lastSeen;
        // Only position and yaw are remembered, and only when the placement is asked for; a unit
        // that was gone before the first call yields a default placement.
        lastSeen.set_position(current->get_position());
        lastSeen.set_yaw(current->get_yaw());
        return *current;
    }
    float getModelHeight() const override
    {
        const CUnitInstance* current = unit();
        return current ? current->get_height() : 0.0f;
    }
    const CModelInstance* getModelInstance() const override
    {
        const CUnitInstance* current = unit();
        return current ? current->getModel() : nullptr;
    }
    TCameraTargetParams getCameraParams() const override
    {
        // Without a unit or a model the camera gets the defaults of TCameraTargetParams.
        TCameraTargetParams params;
        const CUnitInstance* current = unit();
        const CModelInstance* model = current ? current->getModel() : nullptr;
        if (!model)
            return params;
        const TCameraParams& own = model->getCoreModel().getCameraParams();
        params.minDistance = own.minDistance;
        params.maxDistance = own.maxDistance;
        params.heightRatio = own.heightRatio;
        params.getFocusWhenRided = own.getFocusWhenRided;
        return params;
    }
    CCameraTarget* getVehicle() const override
    {
        const CUnitInstance* current = unit();
        // On foot the vehicle is null, and targetOf passes null through.
        return current ? owner.targetOf(current->get_vehicle()) : nullptr;
    }
    bool drivesVehicle() const override
    {
        const CUnitInstance* current = unit();
        return current && current->isDriving();
    }
    int getDestinationYawType() const override
    {
        const CUnitInstance* current = unit();
        return current ? current->getCurrentDestination().yaw_type : 0;
    }
    const CCameraTarget* getEnemy() const override
    {
        const CUnitInstance* current = unit();
        return current ? owner.targetOf(current->getEnemy()) : nullptr;
    }
    bool isAiming() const override
    {
        CUnitInstance* current = unit();
        const CWeaponController* weapon = current ? current->getActiveWeaponController() : nullptr;
        return weapon && weapon->getActionFlag();
    }

private:
    CUnitInstance* unit() const { return owner.army.getUnit(unitId); }

    // The owner must outlive its targets, since both the army and the sibling targets are reached
    // through it.
    CUnitCameraTargets& owner;
    int unitId;
    mutable CSpatialElem lastSeen;
};

CUnitCameraTargets::CUnitCameraTargets(const CArmyManager& army) : army(army) {}

// Defined here, where CTarget is a complete type, as deleting the owned targets requires.
CUnitCameraTargets::~CUnitCameraTargets() = default;

CCameraTarget* CUnitCameraTargets::targetOf(const CUnitInstance* unit)
{
    if (!unit)
        return nullptr;
    const int id = unit->get_net_id();
    // A missing id gets an empty entry that is filled below. The target itself lives on the heap,
    // so pointers given out earlier stay valid when more entries are added.
    std::unique_ptr<CTarget>& target = targets[id];
    if (!target)
        target = std::make_unique<CTarget>(*this, id);
    return target.get();
}
