#pragma once
#include <string>

#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"

class CModelInstance;

// What the cameras read of a model definition's "camera_params" element (the
// core model's TCameraParams): how near and far a follow camera may stay,
// where on the model it aims and whether riding the model moves the camera's
// focus onto it.
struct TCameraTargetParams {
    float minDistance = 3.5f;
    float maxDistance = 75.0f;
    float heightRatio = 0.65f;
    bool getFocusWhenRided = false;
};

// A unit as the follow and align cameras see it. The armies subsystem makes
// its units (and vehicles) answer these; cameras never own what they point to,
// so the game keeps a unit alive while a camera follows it.
class CCameraTarget {
public:
    // The destination yaw type under which a unit keeps facing its enemy; the
    // normal follow view then swings behind the unit toward that enemy.
    static constexpr int kYawTypeFacingEnemy = 2;

    virtual ~CCameraTarget() = default;

    // The unit as a placed object: position, yaw and id (get_net_id).
    virtual const CSpatialElem& getPlacement() const = 0;
    // The spread between the highest and the lowest bone, times the scale.
    virtual float getModelHeight() const = 0;
    // Only compared: a camera re-reads the parameters when the model changes.
    virtual const CModelInstance* getModelInstance() const = 0;
    // The camera parameters of the unit's own model.
    virtual TCameraTargetParams getCameraParams() const = 0;
    // The vehicle the unit is linked to, as driver or passenger; null when none.
    virtual CCameraTarget* getVehicle() const = 0;
    // Whether the unit drives its vehicle rather than riding in it.
    virtual bool drivesVehicle() const = 0;
    // The yaw type of the destination the unit moves to.
    virtual int getDestinationYawType() const = 0;
    // The unit this one targets; null when none.
    virtual const CCameraTarget* getEnemy() const = 0;
    // The action flag of the acting weapon controller (the vehicle's when the
    // unit drives one): set while the player aims.
    virtual bool isAiming() const = 0;
};

// The Lua expression that finds the unit again on load, "get_unit_by_id( 12 )";
// "nil" for no unit.
inline std::string unitLuaReference(const CCameraTarget* unit)
{
    if (!unit)
        return "nil";
    return "get_unit_by_id( " + intToString(unit->getPlacement().get_net_id()) + " )";
}
