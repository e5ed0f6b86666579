#pragma once
#include <string>

class CUnitInstance;
class CVehicleInstance;
struct TLinkDefinition;

// One seat of a vehicle, fixed to a bone of the vehicle's model: the unit
// riding in it (or walking to it, reserved), the rider's yaw relative to the
// vehicle, and the weapon sets the rider left in the seat while it rides. A
// rider finds its seat through its vehicle link.
class CVehicleLink {
public:
    CVehicleInstance* vehicle = nullptr;
    CUnitInstance* unit = nullptr;
    // The link number scripts and saved games name the seat by.
    int id = -1;
    // 0 for the pilot's seat: its rider steers the vehicle.
    int passenger = 1;
    // The bone in the vehicle model's skeleton; -1: no such bone, the seat
    // cannot be used.
    int bone = -1;
    float deltaYaw = 0.0f;
    const TLinkDefinition* definition = nullptr;
    std::string previousShortWeaponSet;
    std::string previousLongWeaponSet;
    int previousActiveWeaponSet = 3;
    CUnitInstance* reservedUnit = nullptr;

    bool isPilotLink() const { return passenger == 0; }
};
