#pragma once
#include <vector>

#include "platform/Direct3DTypes.h"

namespace platform {

class Direct3DDevice9;

// What the graphics system offers, asked the way the device framework asks:
// adapters (the displays), their display modes, the one hardware device type
// and the formats it accepts. The OpenGL driver is probed once, at creation,
// through a hidden window.
class Direct3D9 {
public:
    // Null when no OpenGL 3.3 core context can be made.
    static Direct3D9* create(UINT sdkVersion);

    ULONG AddRef();
    ULONG Release();

    virtual UINT GetAdapterCount() const;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9& identifier) const;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) const;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE& displayMode) const;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE& displayMode) const;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& caps) const;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool windowed) const;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) const;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) const;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, bool windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) const;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS& presentParams, Direct3DDevice9** device);

    // The capabilities every device of this driver reports.
    const D3DCAPS9& hardwareCaps() const { return caps; }

protected:
    // Tests describe other hardware by overriding the queries.
    Direct3D9() = default;
    virtual ~Direct3D9() = default;
    D3DCAPS9 caps;

private:
    bool probe();
    bool isValidAdapter(UINT adapter) const { return adapter < GetAdapterCount(); }
    std::vector<D3DDISPLAYMODE> modesOf(UINT adapter) const;

    ULONG references = 1;
    int maxSamples = 0;
    std::string renderer;
    std::string version;
};

// Maps an SDL pixel format to the display format of our vocabulary.
D3DFORMAT displayFormatOf(uint32_t sdlPixelFormat);

} // namespace platform
