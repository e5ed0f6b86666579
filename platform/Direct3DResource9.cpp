/*
 * Ties the lifetime of an object to its references and to its device, whichever ends first: both
 * ways free the OpenGL objects and clear `device`.
 */
#include "platform/Direct3DResource9.h"

#include "platform/Direct3DDevice9.h"

namespace platform {

Direct3DResource9::Direct3DResource9(Direct3DDevice9& owner) : device(&owner)
{
    owner.addResource(this);
}

Direct3DResource9::~Direct3DResource9()
{
    if (device)
        device->removeResource(this);
}

ULONG Direct3DResource9::AddRef()
{
    return ++references;
}

ULONG Direct3DResource9::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

bool Direct3DResource9::bindContext() const
{
    return device && device->makeCurrent();
}

void Direct3DResource9::releaseFromDevice()
{
    // Already detached, so nothing is left to free. Otherwise this must run in the derived
    // destructor, as freeDeviceObjects can no longer reach the derived class from the base one.
    if (!device)
        return;
    if (device->makeCurrent())
        freeDeviceObjects();
    device->removeResource(this);
    device = nullptr;
}

void Direct3DResource9::detach(bool freeObjects)
{
    if (freeObjects)
        freeDeviceObjects();
    device = nullptr;
}

} // namespace platform
