#pragma once

class CUnitInstance;

// The camera parameters of the unit's model ("camera_params" of its
// definition), field by field: the cameras and the models each name their
// own record of them. Without a model the values stay as given.
void readUnitCameraParams(const CUnitInstance& unit, float& minDistance, float& maxDistance, float& heightRatio,
                          bool& getFocusWhenRided);
