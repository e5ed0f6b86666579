#pragma once
#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DDevice9;
}

// Small fixed sequences of device calls that drawing code uses instead of the
// device itself. They act on the one device stored here; none reads back or
// remembers state.

// Forgets the device and the scene counter without releasing anything.
void clearRenderHelpers();
void initRenderHelpers(platform::Direct3DDevice9* device);
platform::Direct3DDevice9* getRenderHelpersDevice();
// Device scenes ended since the helpers were cleared.
int getSceneCounter();
void advanceSceneCounter();

// Clears the whole target to the colour, depth to 1.0 and stencil to 0.
void clearTargetAndDepth(D3DCOLOR color);
void setWireframeFill();
void setSolidFill();
