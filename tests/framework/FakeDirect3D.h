#pragma once
#include <map>
#include <set>
#include <vector>

#include "platform/Direct3D9.h"
#include "platform/Window.h"

// Graphics hardware described by a test: one adapter with the given display
// modes, the device types that exist, and the depth formats accepted. Devices
// are still created on the real offscreen driver.
class FakeDirect3D : public platform::Direct3D9 {
public:
    static FakeDirect3D* make()
    {
        platform::initializeVideo();
        auto* fake = new FakeDirect3D();
        // The devices made report what the real driver underneath offers.
        if (platform::Direct3D9* real = platform::Direct3D9::create(32)) {
            fake->caps = real->hardwareCaps();
            real->Release();
        }
        return fake;
    }

    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::set<D3DDEVTYPE> deviceTypes{D3DDEVTYPE_HAL};
    // Device types that only run full screen (a windowed mode then lands on
    // another type).
    std::set<D3DDEVTYPE> fullscreenOnlyTypes;
    // Devices created so far, whatever their type.
    int devicesCreated = 0;
    std::set<D3DFORMAT> depthFormats{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    DWORD presentIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    DWORD pixelShaderVersion = D3DPS_VERSION(2, 0);

    UINT GetAdapterCount() const override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9& identifier) const override
    {
        identifier.Description = "fake adapter";
        return S_OK;
    }
    UINT GetAdapterModeCount(UINT, D3DFORMAT format) const override
    {
        UINT count = 0;
        for (const auto& mode : modes)
            count += mode.Format == format;
        return count;
    }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT format, UINT index, D3DDISPLAYMODE& mode) const override
    {
        for (const auto& candidate : modes)
            if (candidate.Format == format && index-- == 0) {
                mode = candidate;
                return S_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE& mode) const override
    {
        mode = desktop;
        return S_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9& out) const override
    {
        if (!deviceTypes.count(type))
            return D3DERR_NOTAVAILABLE;
        out = D3DCAPS9();
        out.DeviceType = type;
        out.DevCaps = devCaps;
        out.PresentationIntervals = presentIntervals;
        out.VertexShaderVersion = D3DVS_VERSION(2, 0);
        out.PixelShaderVersion = pixelShaderVersion;
        return S_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            bool windowed) const override
    {
        if (windowed && fullscreenOnlyTypes.count(type))
            return D3DERR_NOTAVAILABLE;
        const bool ok = deviceTypes.count(type) && adapterFormat == D3DFMT_X8R8G8B8 &&
                        (backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8);
        return ok ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT format) const override
    {
        return depthFormats.count(format) ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) const override { return S_OK; }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT surface, bool, D3DMULTISAMPLE_TYPE type, DWORD* qualities) const override
    {
        // Plain and 2-sample buffers; the D32 depth format cannot be multisampled.
        const bool ok = type == D3DMULTISAMPLE_NONE || (type == D3DMULTISAMPLE_2_SAMPLES && surface != D3DFMT_D32);
        if (qualities)
            *qualities = ok ? 1 : 0;
        return ok ? S_OK : D3DERR_NOTAVAILABLE;
    }

    // Every type runs on the real device underneath.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS& presentParams, platform::Direct3DDevice9** device) override
    {
        ++devicesCreated;
        return Direct3D9::CreateDevice(adapter, D3DDEVTYPE_HAL, focusWindow, behaviourFlags, presentParams, device);
    }

private:
    FakeDirect3D() { caps.VertexShaderVersion = D3DVS_VERSION(2, 0); }
};
