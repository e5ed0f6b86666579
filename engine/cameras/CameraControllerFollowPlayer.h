#pragma once
#include "engine/cameras/CameraControllerFollowActor.h"

class CModelInstance;

// The follow camera of the local player: every frame it follows the unit
// that the player's network entry names (or the vehicle he drives, when that
// vehicle's model asks for the focus). Whenever the followed model changes,
// its camera parameters set l_camera_height_ratio. It finishes at once when
// the player controls no unit and it never had one; after losing a unit it
// keeps following the last one until the game replaces it. The camera starts
// behind each unit the player is given.
class CCameraControllerFollowPlayer : public CCameraControllerFollowActor {
public:
    explicit CCameraControllerFollowPlayer(CCameraWorld& world) : CCameraControllerFollowActor(world, nullptr) {}

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

private:
    // The model whose camera parameters were applied last.
    const CModelInstance* followedModel = nullptr;
    // The player's unit of the last update; only compared.
    const CCameraTarget* playerUnit = nullptr;
};
