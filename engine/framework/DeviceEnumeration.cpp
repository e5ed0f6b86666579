/*
 * Asks Direct3D which adapters, display modes, device types and format combinations can be used,
 * and keeps the answers as a tree: adapters own devices, and devices own combinations. Enumerate
 * throws the previous tree away and walks down adapter by adapter, passing the display formats
 * found in the accepted modes to the device level. Each level drops entries that came out empty,
 * so an adapter in the tree has at least one device and that device at least one combination. The
 * minimums, the flags and the confirmDevice callback filter during the walk, so they must be set
 * before Enumerate runs.
 */
#include "engine/framework/DeviceEnumeration.h"

#include <cstdlib>
#include <memory>

#include "platform/Direct3D9.h"

namespace {

const D3DFORMAT kAllowedAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
// The order here becomes the order of an adapter's device list, with hardware ahead of the
// reference device.
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                        D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
const D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
const uint32_t kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
                                      D3DPRESENT_INTERVAL_TWO,       D3DPRESENT_INTERVAL_THREE,   D3DPRESENT_INTERVAL_FOUR};

// Multisample candidates: none, non-maskable, then 2 to 16 samples.
D3DMULTISAMPLE_TYPE multisampleCandidate(uint32_t index)
{
    return D3DMULTISAMPLE_TYPE(index == 0 ? 0 : index == 1 ? 1 : index);
}
// Indices 0 to 16, so the last candidate asks for 16 samples.
constexpr uint32_t kMultisampleCandidates = 17;

// Takes the value by copy so that constants and casts have an address to hand to the list. T must
// have the element size the list was built with, which is why callers cast where the deduced type
// could differ.
template <typename T> HRESULT addValue(CEnumArray& list, T value)
{
    return list.add(&value);
}

} // namespace

// Gives the narrowest colour channel, so R5G6B5 counts as 5 and R3G3B2 as 2. Formats not listed
// give 0 and fail any minimum above zero.
uint32_t colorChannelBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
        return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 10;
    default:
        return 0;
    }
}

// X formats give 0 because their spare bits hold no alpha; with a minimum of 1, X8R8G8B8 is turned
// down and A1R5G5B5 passes.
uint32_t alphaChannelBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2:
        return 8;
    case D3DFMT_A1R5G5B5:
        return 1;
    case D3DFMT_A4R4G4B4:
        return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 2;
    default:
        return 0;
    }
}

// Counts depth bits alone, not the size of a pixel: D15S1 gives 15, so a minimum of 16 rules it
// out while D16 passes.
uint32_t depthBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D32:
        return 32;
    case D3DFMT_D15S1:
        return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 24;
    case D3DFMT_D16:
        return 16;
    default:
        return 0;
    }
}

uint32_t stencilBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D15S1:
        return 1;
    case D3DFMT_D24S8:
        return 8;
    case D3DFMT_D24X4S4:
        return 4;
    default:
        return 0;
    }
}

// Orders by width, height, format and then refresh rate, as qsort expects: 800x600 at 60 Hz comes
// before 800x600 at 75 Hz in the same format, and both come before 1024x768.
int compareDisplayModes(const void* a, const void* b)
{
    const auto& left = *static_cast<const D3DDISPLAYMODE*>(a);
    const auto& right = *static_cast<const D3DDISPLAYMODE*>(b);
    if (left.Width != right.Width)
        return left.Width < right.Width ? -1 : 1;
    if (left.Height != right.Height)
        return left.Height < right.Height ? -1 : 1;
    if (left.Format != right.Format)
        return int32_t(left.Format) < int32_t(right.Format) ? -1 : 1;
    if (left.RefreshRate != right.RefreshRate)
        return left.RefreshRate < right.RefreshRate ? -1 : 1;
    return 0;
}

// These lists hold plain values, each with its element size. multisampleTypes and
// multisampleQualities run in parallel: entry i of one belongs to entry i of the other.
DeviceFormatCombo::DeviceFormatCombo()
    : depthStencilFormats(false, sizeof(D3DFORMAT)), multisampleTypes(false, sizeof(D3DMULTISAMPLE_TYPE)),
      multisampleQualities(false, sizeof(uint32_t)), depthStencilMultisampleConflicts(false, sizeof(DepthStencilMultisampleConflict)),
      vertexProcessingKinds(false, sizeof(VertexProcessing)), presentIntervals(false, sizeof(uint32_t))
{
}

// Built with true and size 0, the list refers to the combination objects themselves instead of
// holding values, so they have to be deleted one by one.
DeviceInfo::DeviceInfo() : deviceCombos(true, 0) {}

DeviceInfo::~DeviceInfo()
{
    for (uint32_t i = 0; i < deviceCombos.count(); ++i)
        delete &deviceCombos.at<DeviceFormatCombo>(i);
}

AdapterInfo::AdapterInfo() : displayModes(false, sizeof(D3DDISPLAYMODE)), deviceInfos(true, 0) {}

AdapterInfo::~AdapterInfo()
{
    for (uint32_t i = 0; i < deviceInfos.count(); ++i)
        delete &deviceInfos.at<DeviceInfo>(i);
}

CDeviceEnumeration::~CDeviceEnumeration()
{
    clear();
}

// Pointers to adapters, devices or combinations taken from the tree dangle after this call.
// Resetting both members to null lets it run again, as it does when the destructor follows an
// earlier clear.
void CDeviceEnumeration::clear()
{
    if (adapterInfos) {
        for (uint32_t i = 0; i < adapterInfos->count(); ++i)
            delete &adapterInfos->at<AdapterInfo>(i);
        delete adapterInfos;
        adapterInfos = nullptr;
    }
    delete allowedAdapterFormats;
    allowedAdapterFormats = nullptr;
}

HRESULT CDeviceEnumeration::Enumerate()
{
    // Checked before clear, so a call without a graphics object leaves the previous results in
    // place.
    if (!d3d)
        return E_FAIL;
    clear();
    adapterInfos = new CEnumArray(true, 0);
    allowedAdapterFormats = new CEnumArray(false, sizeof(D3DFORMAT));
    for (D3DFORMAT format : kAllowedAdapterFormats) {
        const HRESULT result = addValue(*allowedAdapterFormats, format);
        if (FAILED(result))
            return result;
    }
    // A failure here ends the walk, and the adapters added so far stay in the list until the next
    // clear.
    for (uint32_t ordinal = 0; ordinal < d3d->GetAdapterCount(); ++ordinal) {
        const HRESULT result = enumerateAdapter(ordinal);
        if (FAILED(result))
            return result;
    }
    return S_OK;
}

HRESULT CDeviceEnumeration::enumerateAdapter(uint32_t ordinal)
{
    auto adapter = std::make_unique<AdapterInfo>();
    adapter->adapterOrdinal = ordinal;
    d3d->GetAdapterIdentifier(ordinal, 0, adapter->adapterIdentifier);

    CEnumArray adapterFormats(false, sizeof(D3DFORMAT));
    // Collects the modes that meet the minimums and, once each, the formats they use. Windowed
    // combinations are built from these formats too, so an adapter with no accepted full-screen
    // mode ends up with no devices at all.
    for (uint32_t f = 0; f < allowedAdapterFormats->count(); ++f) {
        const D3DFORMAT format = allowedAdapterFormats->at<D3DFORMAT>(f);
        const UINT modeCount = d3d->GetAdapterModeCount(ordinal, format);
        for (UINT m = 0; m < modeCount; ++m) {
            D3DDISPLAYMODE mode;
            d3d->EnumAdapterModes(ordinal, format, m, mode);
            if (mode.Width < appMinFullscreenWidth || mode.Height < appMinFullscreenHeight ||
                colorChannelBits(mode.Format) < appMinColorChannelBits)
                continue;
            HRESULT result = adapter->displayModes.add(&mode);
            if (SUCCEEDED(result) && !adapterFormats.contains(&mode.Format))
                result = adapterFormats.add(&mode.Format);
            if (FAILED(result))
                return result;
        }
    }
    // An empty list has no element 0 whose address could be taken.
    if (adapter->displayModes.count() > 0)
        std::qsort(adapter->displayModes.getPtr(0), adapter->displayModes.count(), sizeof(D3DDISPLAYMODE), compareDisplayModes);

    const HRESULT result = enumerateDevices(*adapter, adapterFormats);
    if (FAILED(result))
        return result;
    // An adapter without a usable device is no error: it is freed on return and the walk goes on
    // to the next one.
    if (adapter->deviceInfos.count() == 0)
        return S_OK;
    const HRESULT added = adapterInfos->add(adapter.get());
    // Ownership passes to the list only once the add has succeeded; until then the unique_ptr
    // frees the adapter on each way out.
    if (SUCCEEDED(added))
        adapter.release();
    return added;
}

HRESULT CDeviceEnumeration::enumerateDevices(AdapterInfo& adapter, const CEnumArray& adapterFormats)
{
    for (D3DDEVTYPE type : kDeviceTypes) {
        auto device = std::make_unique<DeviceInfo>();
        device->adapterOrdinal = adapter.adapterOrdinal;
        device->devType = type;
        // Failing caps mean this device type is not available on the adapter, so the other types
        // are still tried.
        if (FAILED(d3d->GetDeviceCaps(adapter.adapterOrdinal, type, device->caps)))
            continue;
        const HRESULT result = enumerateCombos(*device, adapterFormats);
        if (FAILED(result))
            return result;
        if (device->deviceCombos.count() == 0)
            continue;
        const HRESULT added = adapter.deviceInfos.add(device.get());
        if (FAILED(added))
            return added;
        device.release();
    }
    return S_OK;
}

HRESULT CDeviceEnumeration::enumerateCombos(DeviceInfo& device, const CEnumArray& adapterFormats)
{
    // Tries at most 4 adapter formats x 6 back buffer formats x 2 window modes = 48 combinations
    // for a device, full screen ahead of windowed for each pair of formats.
    for (uint32_t f = 0; f < adapterFormats.count(); ++f) {
        const D3DFORMAT adapterFormat = adapterFormats.at<D3DFORMAT>(f);
        for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
            if (alphaChannelBits(backBufferFormat) < appMinAlphaChannelBits)
                continue;
            for (bool windowed : {false, true}) {
                if ((!windowed && appRequiresWindowed) || (windowed && appRequiresFullscreen))
                    continue;
                if (FAILED(d3d->CheckDeviceType(device.adapterOrdinal, device.devType, adapterFormat, backBufferFormat, windowed)))
                    continue;
                auto combo = std::make_unique<DeviceFormatCombo>();
                combo->adapterOrdinal = device.adapterOrdinal;
                combo->devType = device.devType;
                combo->adapterFormat = adapterFormat;
                combo->backBufferFormat = backBufferFormat;
                combo->isWindowed = windowed;
                // A combination that lacks something is freed here and does not stop the search.
                if (!completeCombo(*combo, device))
                    continue;
                const HRESULT added = device.deviceCombos.add(combo.get());
                if (FAILED(added))
                    return added;
                combo.release();
            }
        }
    }
    return S_OK;
}

// Fills the combination's lists; false when it lacks something it needs.
bool CDeviceEnumeration::completeCombo(DeviceFormatCombo& combo, const DeviceInfo& device)
{
    // When no depth buffer is wanted the depth list stays empty, which is accepted, and
    // buildConflicts then finds nothing to pair.
    if (appUsesDepthBuffer) {
        buildDepthStencilFormats(combo);
        if (combo.depthStencilFormats.count() == 0)
            return false;
    }
    buildMultisampleTypes(combo);
    if (combo.multisampleTypes.count() == 0)
        return false;
    // Needs the depth and multisample lists already filled, since it tests each pair from the two.
    buildConflicts(combo);
    buildVertexProcessingKinds(combo, device);
    if (combo.vertexProcessingKinds.count() == 0)
        return false;
    buildPresentIntervals(combo, device);
    return true;
}

void CDeviceEnumeration::buildDepthStencilFormats(DeviceFormatCombo& combo)
{
    for (D3DFORMAT format : kDepthStencilFormats) {
        if (depthBits(format) < appMinDepthBits || stencilBits(format) < appMinStencilBits)
            continue;
        // The first check asks whether the format can be a depth-stencil surface under this
        // display format, the second whether it works together with this back buffer format.
        if (SUCCEEDED(d3d->CheckDeviceFormat(combo.adapterOrdinal, combo.devType, combo.adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, format)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(combo.adapterOrdinal, combo.devType, combo.adapterFormat, combo.backBufferFormat,
                                                  format)))
            addValue(combo.depthStencilFormats, format);
    }
}

void CDeviceEnumeration::buildMultisampleTypes(DeviceFormatCombo& combo)
{
    for (uint32_t i = 0; i < kMultisampleCandidates; ++i) {
        const D3DMULTISAMPLE_TYPE type = multisampleCandidate(i);
        DWORD qualities = 0;
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(combo.adapterOrdinal, combo.devType, combo.backBufferFormat, combo.isWindowed,
                                                      type, &qualities))) {
            addValue(combo.multisampleTypes, type);
            // Added in the same step as the type to keep the two lists aligned. The value is a
            // number of levels, so usable quality settings run from 0 to one less.
            addValue(combo.multisampleQualities, uint32_t(qualities));
        }
    }
}

void CDeviceEnumeration::buildConflicts(DeviceFormatCombo& combo)
{
    for (uint32_t d = 0; d < combo.depthStencilFormats.count(); ++d) {
        const D3DFORMAT format = combo.depthStencilFormats.at<D3DFORMAT>(d);
        for (uint32_t m = 0; m < combo.multisampleTypes.count(); ++m) {
            const D3DMULTISAMPLE_TYPE type = combo.multisampleTypes.at<D3DMULTISAMPLE_TYPE>(m);
            // The types were accepted for the back buffer only, so the depth format is asked
            // separately. If D16 takes 4 samples and D24S8 does not, only the pair of D24S8 and 4
            // samples is recorded. The quality count is not needed, hence the null.
            if (FAILED(d3d->CheckDeviceMultiSampleType(combo.adapterOrdinal, combo.devType, format, combo.isWindowed, type, nullptr)))
                addValue(combo.depthStencilMultisampleConflicts, DepthStencilMultisampleConflict{format, type});
        }
    }
}

void CDeviceEnumeration::buildVertexProcessingKinds(DeviceFormatCombo& combo, const DeviceInfo& device)
{
    // Without a callback each kind is accepted; with one, the application can veto a kind for this
    // pair of formats.
    auto accepts = [&](VertexProcessing kind) {
        return !confirmDevice || confirmDevice(device.caps, kind, combo.adapterFormat, combo.backBufferFormat);
    };
    // Kinds go in from most to least hardware work. A device with hardware transform but no pure
    // support, with mixed processing off and no veto, gets HARDWARE_VP and then SOFTWARE_VP.
    if (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if ((device.caps.DevCaps & D3DDEVCAPS_PUREDEVICE) && accepts(PURE_HARDWARE_VP))
            addValue(combo.vertexProcessingKinds, PURE_HARDWARE_VP);
        if (accepts(HARDWARE_VP))
            addValue(combo.vertexProcessingKinds, HARDWARE_VP);
        if (appUsesMixedVP && accepts(MIXED_VP))
            addValue(combo.vertexProcessingKinds, MIXED_VP);
    }
    // Stands outside the hardware test because it needs no capability bit. If the callback refuses
    // this one as well, the list can stay empty and completeCombo drops the combination.
    if (accepts(SOFTWARE_VP))
        addValue(combo.vertexProcessingKinds, SOFTWARE_VP);
}

void CDeviceEnumeration::buildPresentIntervals(DeviceFormatCombo& combo, const DeviceInfo& device)
{
    for (uint32_t interval : kPresentIntervals) {
        // Direct3D 9 allows the intervals of two, three and four refreshes in full screen only.
        if (combo.isWindowed &&
            (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE || interval == D3DPRESENT_INTERVAL_FOUR))
            continue;
        // The default interval is 0, so no capability bit can match it and it is let through by
        // name. A windowed device reporting immediate and one gets immediate, default and one, in
        // that order.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT || (device.caps.PresentationIntervals & interval))
            addValue(combo.presentIntervals, interval);
    }
}
