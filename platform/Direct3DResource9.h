#pragma once
#include "platform/Direct3DTypes.h"

namespace platform {

class Direct3DDevice9;

// Base of every object a device creates. Objects are reference counted as
// COM objects are: creation gives one reference, AddRef adds one, Release
// drops one and deletes the object at zero.
//
// A resource does not keep its device alive. The device tracks the resources
// it made; when it is destroyed first, it frees their OpenGL objects and
// detaches them, after which their calls fail with D3DERR_INVALIDCALL and
// Release still deletes them.
class Direct3DResource9 {
public:
    Direct3DResource9(const Direct3DResource9&) = delete;
    Direct3DResource9& operator=(const Direct3DResource9&) = delete;

    ULONG AddRef();
    ULONG Release();
    // Null once the device is gone.
    Direct3DDevice9* getDevice() const { return device; }

protected:
    explicit Direct3DResource9(Direct3DDevice9& owner);
    // Derived destructors free their OpenGL objects through freeDeviceObjects
    // while the device is attached.
    virtual ~Direct3DResource9();
    // Frees the OpenGL objects; called once, either by the destructor of the
    // derived class or when the device goes first.
    virtual void freeDeviceObjects() = 0;
    // Makes the device's context current; false when detached.
    bool bindContext() const;
    // Called by the derived destructor.
    void releaseFromDevice();

private:
    friend class Direct3DDevice9;
    // `freeObjects` false when no context can be made current any more.
    void detach(bool freeObjects);

    Direct3DDevice9* device;
    ULONG references = 1;
};

} // namespace platform
