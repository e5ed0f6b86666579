#pragma once
#include <vector>

#include "platform/Direct3DTypes.h"

namespace platform {

class Direct3D9;

// The rendering device over an OpenGL 3.3 core context. The device draws into
// a framebuffer object of its own (the back buffer) and copies it to the window
// at Present, so what was rendered can always be read back. Rows are kept
// upside down inside (OpenGL's origin is bottom-left); viewports, clears and
// read-back convert, so callers see Direct3D's top-left origin.
class Direct3DDevice9 {
public:
    static HRESULT create(Direct3D9& d3d, HWND window, DWORD behaviourFlags, D3DPRESENT_PARAMETERS& presentParams,
                          Direct3DDevice9** device);

    ULONG AddRef();
    ULONG Release();

    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS& presentParams);
    HRESULT Present();
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT SetViewport(const D3DVIEWPORT9& viewport);
    HRESULT GetViewport(D3DVIEWPORT9& viewport) const;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetDeviceCaps(D3DCAPS9& caps) const;
    HRESULT GetBackBufferDesc(D3DSURFACE_DESC& desc) const;
    HRESULT GetDisplayMode(D3DDISPLAYMODE& mode) const;
    // Answers whether the query kind exists; no query object is made when
    // `query` is null, as a capability test.
    HRESULT CreateQuery(D3DQUERYTYPE type, void** query);
    void SetCursorPosition(int x, int y, DWORD flags);

    // The back buffer as 32-bit A8R8G8B8 pixels, top row first.
    bool readBackBuffer(std::vector<uint32_t>& pixels, UINT& width, UINT& height) const;
    // Makes the device report a lost device until it is reset, as a display
    // change would: the next Present fails with D3DERR_DEVICELOST.
    void simulateDeviceLoss();
    UINT presentCount() const { return presents; }
    UINT presentationInterval() const { return params.PresentationInterval; }
    HWND window() const { return deviceWindow; }

private:
    Direct3DDevice9(Direct3D9& d3d, HWND window);
    ~Direct3DDevice9();
    bool makeCurrent() const;
    HRESULT applyPresentParams(D3DPRESENT_PARAMETERS& presentParams);
    bool createBackBuffer();
    void releaseBackBuffer();
    int sampleCount() const;
    void setGlViewport(const D3DVIEWPORT9& viewport) const;
    unsigned resolvedFramebuffer() const;

    enum class LossState { None, Lost, NotReset };

    Direct3D9& d3d;
    HWND deviceWindow;
    void* context = nullptr;
    ULONG references = 1;
    D3DPRESENT_PARAMETERS params;
    D3DVIEWPORT9 viewport;
    LossState loss = LossState::None;
    bool inScene = false;
    UINT presents = 0;
    unsigned framebuffer = 0;
    unsigned colorBuffer = 0;
    unsigned depthBuffer = 0;
    unsigned resolveFramebuffer = 0;
    unsigned resolveColorBuffer = 0;
};

} // namespace platform
