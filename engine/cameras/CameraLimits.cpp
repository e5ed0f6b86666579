/*
 * Holds one shared, modifiable set of limits, created on first use.
 */
#include "engine/cameras/CameraLimits.h"

TCameraLimits& cameraLimits()
{
    static TCameraLimits limits;
    return limits;
}
