/*
 * Chooses which unit the inherited follow() tracks this frame. A driven vehicle supplies the model
 * and camera parameters, but becomes the followed unit only if those parameters ask for the focus.
 * Without a current player unit, the one set last stays in use.
 */
#include "engine/cameras/CameraControllerFollowPlayer.h"

#include "game/CameraTarget.h"
#include "game/CameraWorld.h"

#include <ostream>

bool CCameraControllerFollowPlayer::update(float elapsedSeconds, CCamera& camera)
{
    CCameraTarget* player = world.getLocalPlayerUnit();
    if (!player && !getUnit())
        return true;

    bool modelChanged = false;
    TCameraTargetParams params;
    if (player) {
        CCameraTarget* followed = player;
        const CModelInstance* model = player->getModelInstance();
        params = player->getCameraParams();
        CCameraTarget* vehicle = player->getVehicle();
        if (vehicle && player->drivesVehicle()) {
            model = vehicle->getModelInstance();
            params = vehicle->getCameraParams();
            if (params.getFocusWhenRided)
                followed = vehicle;
        }
        modelChanged = model != followedModel;
        followedModel = model;
        // A unit handed to the player is first seen from behind, so that
        // forward runs the way he faces.
        if (player != playerUnit)
            aimBehind(*followed, camera);
        // The player's own unit is remembered, not the vehicle, so boarding one does not swing the
        // camera behind again while getLocalPlayerUnit() returns the same unit.
        playerUnit = player;
        setUnit(followed);
    }

    follow(elapsedSeconds, camera);
    if (modelChanged)
        world.getSettings().heightRatio = params.heightRatio;
    return false;
}

void CCameraControllerFollowPlayer::to_lua_code(std::ostream& out) const
{
    out << "new_camera_controller_follow_player( )";
}
