#include "engine/render/RenderHelpers.h"

#include "platform/Direct3DDevice9.h"

namespace {
platform::Direct3DDevice9* helperDevice = nullptr;
int sceneCounter = 0;
} // namespace

void clearRenderHelpers()
{
    helperDevice = nullptr;
    sceneCounter = 0;
}

void initRenderHelpers(platform::Direct3DDevice9* device)
{
    helperDevice = device;
}

platform::Direct3DDevice9* getRenderHelpersDevice()
{
    return helperDevice;
}

int getSceneCounter()
{
    return sceneCounter;
}

void advanceSceneCounter()
{
    ++sceneCounter;
}

void clearTargetAndDepth(D3DCOLOR color)
{
    if (helperDevice)
        helperDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0);
}

void setWireframeFill()
{
    if (helperDevice)
        helperDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
}

void setSolidFill()
{
    if (helperDevice)
        helperDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}
