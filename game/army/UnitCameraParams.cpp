/*
 * Copies four camera settings from the unit's core model into the caller's variables; a unit
 * without a model writes none of them, so the caller has to fill in its defaults beforehand.
 */
#include "game/army/UnitCameraParams.h"

#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

void readUnitCameraParams(const CUnitInstance& unit, float& minDistance, float& maxDistance, float& heightRatio,
                          bool& getFocusWhenRided)
{
    const CModelInstance* model = unit.getModel();
    if (!model)
        return;
    const TCameraParams& params = model->getCoreModel().getCameraParams();
    minDistance = params.minDistance;
    maxDistance = params.maxDistance;
    heightRatio = params.heightRatio;
    getFocusWhenRided = params.getFocusWhenRided;
}
