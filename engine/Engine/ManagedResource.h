#pragma once

struct TRenderContext;

// A device-dependent object that no manager of the engine owns (mesh
// collectors, model renderers, item models). It joins the engine's list when
// built and leaves it when destroyed, so the engine releases and restores it
// around a device reset. The engine must exist before one is built.
class CManagedResource {
public:
    CManagedResource();
    CManagedResource(const CManagedResource&) = delete;
    CManagedResource& operator=(const CManagedResource&) = delete;
    virtual ~CManagedResource();

    virtual void releaseDeviceObjects() = 0;
    virtual void restoreDeviceObjects(TRenderContext& context) = 0;
};
