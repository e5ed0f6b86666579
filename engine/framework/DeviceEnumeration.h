#pragma once
#include <cstdint>

#include "engine/framework/EnumArray.h"
#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3D9;
}

enum VertexProcessing {
    SOFTWARE_VP = 0,
    MIXED_VP = 1,
    HARDWARE_VP = 2,
    PURE_HARDWARE_VP = 3,
};

struct DepthStencilMultisampleConflict {
    D3DFORMAT depthStencilFormat;
    D3DMULTISAMPLE_TYPE multisampleType;
};

// One working combination of adapter format, back-buffer format and window
// mode of one device, with what it supports.
struct DeviceFormatCombo {
    DeviceFormatCombo();
    uint32_t adapterOrdinal = 0;
    D3DDEVTYPE devType = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool isWindowed = false;
    CEnumArray depthStencilFormats;              // D3DFORMAT
    CEnumArray multisampleTypes;                 // D3DMULTISAMPLE_TYPE
    CEnumArray multisampleQualities;             // uint32_t, one per type
    CEnumArray depthStencilMultisampleConflicts; // DepthStencilMultisampleConflict
    CEnumArray vertexProcessingKinds;            // VertexProcessing
    CEnumArray presentIntervals;                 // uint32_t
};

struct DeviceInfo {
    DeviceInfo();
    ~DeviceInfo();
    uint32_t adapterOrdinal = 0;
    D3DDEVTYPE devType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps;
    CEnumArray deviceCombos; // DeviceFormatCombo*, owned
};

struct AdapterInfo {
    AdapterInfo();
    ~AdapterInfo();
    uint32_t adapterOrdinal = 0;
    D3DADAPTER_IDENTIFIER9 adapterIdentifier;
    CEnumArray displayModes; // D3DDISPLAYMODE, sorted
    CEnumArray deviceInfos;  // DeviceInfo*, owned
};

using ConfirmDeviceCallback = bool (*)(const D3DCAPS9& caps, VertexProcessing vertexProcessing, D3DFORMAT adapterFormat,
                                       D3DFORMAT backBufferFormat);

// Asks the graphics system what every adapter offers and keeps what meets the
// application's requirements, for the framework to choose from.
class CDeviceEnumeration {
public:
    CDeviceEnumeration() = default;
    ~CDeviceEnumeration();
    CDeviceEnumeration(const CDeviceEnumeration&) = delete;
    CDeviceEnumeration& operator=(const CDeviceEnumeration&) = delete;

    HRESULT Enumerate();

    platform::Direct3D9* d3d = nullptr;
    CEnumArray* adapterInfos = nullptr; // AdapterInfo*, owned
    ConfirmDeviceCallback confirmDevice = nullptr;
    uint32_t appMinFullscreenWidth = 640;
    uint32_t appMinFullscreenHeight = 480;
    uint32_t appMinColorChannelBits = 5;
    uint32_t appMinAlphaChannelBits = 0;
    uint32_t appMinDepthBits = 15;
    uint32_t appMinStencilBits = 0;
    bool appUsesDepthBuffer = false;
    bool appUsesMixedVP = false;
    bool appRequiresWindowed = false;
    bool appRequiresFullscreen = false;
    CEnumArray* allowedAdapterFormats = nullptr; // D3DFORMAT

private:
    void clear();
    HRESULT enumerateAdapter(uint32_t ordinal);
    HRESULT enumerateDevices(AdapterInfo& adapter, const CEnumArray& adapterFormats);
    HRESULT enumerateCombos(DeviceInfo& device, const CEnumArray& adapterFormats);
    bool completeCombo(DeviceFormatCombo& combo, const DeviceInfo& device);
    void buildDepthStencilFormats(DeviceFormatCombo& combo);
    void buildMultisampleTypes(DeviceFormatCombo& combo);
    void buildConflicts(DeviceFormatCombo& combo);
    void buildVertexProcessingKinds(DeviceFormatCombo& combo, const DeviceInfo& device);
    void buildPresentIntervals(DeviceFormatCombo& combo, const DeviceInfo& device);
};

// Format properties by which modes and formats are kept.
uint32_t colorChannelBits(D3DFORMAT format);
uint32_t alphaChannelBits(D3DFORMAT format);
uint32_t depthBits(D3DFORMAT format);
uint32_t stencilBits(D3DFORMAT format);

// Orders display modes by width, height, format (signed) and refresh rate.
int compareDisplayModes(const void* a, const void* b);
