/*
 * Answers which displays, display modes, formats and capabilities a Direct3D 9 style caller may
 * use, from SDL and one OpenGL probe. create starts video, tunes the heap and runs probe, which
 * fills the capability record, the sample limit and the driver strings. The queries then read
 * those values or ask SDL afresh about the displays. Counting and enumerating modes both go
 * through modesOf, so they see the same filter and order. CreateDevice settles which window to use
 * and leaves the rest to Direct3DDevice9. The object is reference counted and starts with the one
 * reference that create hands to its caller.
 */
#include "platform/Direct3D9.h"

#include <algorithm>

#include <malloc.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Window.h"

namespace platform {

namespace {

// create refuses every other value before it touches video or the heap settings.
constexpr UINT kSupportedSdkVersion = 32;

// The software rasteriser takes and frees large blocks for every draw. With
// glibc's defaults each free hands the top of the heap back to the system and
// the next draw faults every page in again, which costs more than the drawing
// itself; the heap keeps what it grew to instead.
void keepHeapForDraws()
{
    // Blocks below 32 MB now come from the heap instead of a mapping of their own, because a
    // mapped block goes back to the system on free. Setting any of these three options also stops
    // glibc from moving the thresholds by itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // The free top of the heap is handed back only once it exceeds 256 MB.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // Each growth of the heap asks for 16 MB more than needed, so that a run of growing draws
    // makes few system calls.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

bool isBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool isDepthFormat(D3DFORMAT format)
{
    // OpenGL offers 16, 24 and 32 bit depth and 24 bit depth with 8 stencil.
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

} // namespace

// Only the number of colour bits decides, not the order of the channels. SDL counts an XRGB8888
// mode as 24 bits and an ARGB8888 mode as 32, and both become X8R8G8B8. D3DFMT_UNKNOWN marks a
// format without a match, which modesOf leaves out.
D3DFORMAT displayFormatOf(uint32_t sdlPixelFormat)
{
    switch (SDL_BITSPERPIXEL(sdlPixelFormat)) {
    case 32:
    case 24:
        return D3DFMT_X8R8G8B8;
    case 30:
        return D3DFMT_A2R10G10B10;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

Direct3D9* Direct3D9::create(UINT sdkVersion)
{
    if (sdkVersion != kSupportedSdkVersion)
        return nullptr;
    // Video must be up before probe can create its window.
    if (!initializeVideo())
        return nullptr;
    keepHeapForDraws();
    Direct3D9* d3d = new Direct3D9();
    // A failed probe drops the only reference, which deletes the object.
    if (!d3d->probe()) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

// A hidden window with a context answers what the driver can do.
bool Direct3D9::probe()
{
    // The attributes must be set before the window is created, since SDL reads them for both the
    // window and its context. They stay in force afterwards, until someone sets them again.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        return false;
    }
    GLint samples = 0, textureSize = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    // The cap is 16 because the Direct3D multisample types end at 16 samples.
    maxSamples = std::min(int(samples), 16);
    // The driver owns these strings, so they are copied into members before the context is
    // deleted.
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);

    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    // Any texture may be rewritten every frame, in any size: OpenGL 3.3 has
    // no power-of-two rule.
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    // Our shaders are GLSL 3.30, at least what shader model 3 offered.
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // Direct3DDevice9::CreateTexture refuses anything wider or higher than this.
    caps.MaxTextureWidth = caps.MaxTextureHeight = DWORD(textureSize);
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = kTextureStageCount;
    caps.MaxStreams = kVertexStreamCount;
    // A value above 0xFFFF tells callers that 32-bit indices work.
    caps.MaxVertexIndex = 0x00FFFFFF;
    caps.MaxVertexShaderConst = kVertexShaderConstants;
    caps.NumSimultaneousRTs = 1;
    caps.MaxPointSize = 64.0f;
    return true;
}

ULONG Direct3D9::AddRef()
{
    return ++references;
}

ULONG Direct3D9::Release()
{
    // The count is kept in a local because the member is gone after the delete. Each device holds
    // a reference, so this object outlives its devices.
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

UINT Direct3D9::GetAdapterCount() const
{
    // SDL answers a negative number on failure. Turned into 0, it makes isValidAdapter refuse
    // every adapter.
    const int displays = SDL_GetNumVideoDisplays();
    return displays > 0 ? UINT(displays) : 0;
}

HRESULT Direct3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9& identifier) const
{
    if (!isValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    const char* name = SDL_GetDisplayName(int(adapter));
    identifier.Driver = version;
    // The probe ran once, so renderer and version are the same for every adapter; only the display
    // name differs.
    identifier.Description = renderer;
    identifier.DeviceName = name ? name : "";
    return S_OK;
}

std::vector<D3DDISPLAYMODE> Direct3D9::modesOf(UINT adapter) const
{
    std::vector<D3DDISPLAYMODE> modes;
    // A negative count on failure skips the loop and leads to the desktop mode below.
    const int count = SDL_GetNumDisplayModes(int(adapter));
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(int(adapter), i, &mode) == 0)
            if (mode.w > 0 && mode.h > 0 && displayFormatOf(mode.format) != D3DFMT_UNKNOWN)
                modes.push_back({UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), displayFormatOf(mode.format)});
    }
    // A display always offers its current mode, even when it lists none (the
    // offscreen driver lists none).
    D3DDISPLAYMODE desktop;
    // GetAdapterDisplayMode succeeds even when the format has no match, so the format is tested
    // here as well.
    if (modes.empty() && SUCCEEDED(GetAdapterDisplayMode(adapter, desktop)) && desktop.Format != D3DFMT_UNKNOWN)
        modes.push_back(desktop);
    return modes;
}

UINT Direct3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) const
{
    if (!isValidAdapter(adapter))
        return 0;
    const auto modes = modesOf(adapter);
    return UINT(std::count_if(modes.begin(), modes.end(), [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT Direct3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE& displayMode) const
{
    if (!isValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& candidate : modesOf(adapter)) {
        if (candidate.Format != format)
            continue;
        // The index counts matching modes only. With modes X8R8G8B8, R5G6B5, X8R8G8B8 and a
        // request for X8R8G8B8, mode 1 is the third entry and mode 2 is D3DERR_INVALIDCALL.
        if (index++ == mode) {
            displayMode = candidate;
            return S_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE& displayMode) const
{
    SDL_DisplayMode mode{};
    if (!isValidAdapter(adapter) || SDL_GetDesktopDisplayMode(int(adapter), &mode) != 0)
        return D3DERR_INVALIDCALL;
    displayMode = {UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), displayFormatOf(mode.format)};
    return S_OK;
}

HRESULT Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& out) const
{
    if (!isValidAdapter(adapter))
        return D3DERR_INVALIDCALL;
    // OpenGL has no reference rasteriser and no pluggable software device.
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    out = caps;
    // The shared record describes the driver, so the adapter number goes into the caller's copy.
    out.AdapterOrdinal = adapter;
    return S_OK;
}

HRESULT Direct3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool) const
{
    if (!isValidAdapter(adapter) || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Of the display formats that displayFormatOf can produce, only X8R8G8B8 is accepted for a
    // device.
    if (adapterFormat != D3DFMT_X8R8G8B8 || !isBackBufferFormat(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return S_OK;
}

HRESULT Direct3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                                     D3DFORMAT checkFormat) const
{
    if (!isValidAdapter(adapter) || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return isDepthFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
    return isBackBufferFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                          D3DFORMAT depthStencilFormat) const
{
    if (!isValidAdapter(adapter) || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    return isBackBufferFormat(renderTargetFormat) && isDepthFormat(depthStencilFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, bool, D3DMULTISAMPLE_TYPE multiSampleType,
                                              DWORD* qualityLevels) const
{
    if (!isValidAdapter(adapter) || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    DWORD levels = 0;
    // NONMASKABLE has to be handled before the numeric comparison, because its own value is not a
    // sample count. With maxSamples 8, a request for 4 samples gets one quality level, and a
    // request for 16 gets zero levels and D3DERR_NOTAVAILABLE.
    if (multiSampleType == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if (multiSampleType == D3DMULTISAMPLE_NONMASKABLE)
        levels = maxSamples >= 2 ? 1 : 0;
    else if (int(multiSampleType) <= maxSamples)
        levels = 1;
    // The level count is written on refusal too, as 0.
    if (qualityLevels)
        *qualityLevels = levels;
    return levels ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                D3DPRESENT_PARAMETERS& presentParams, Direct3DDevice9** device)
{
    if (!device || !isValidAdapter(adapter) || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // The window in the present parameters wins; the focus window serves only when that one is
    // null.
    HWND window = presentParams.hDeviceWindow ? presentParams.hDeviceWindow : focusWindow;
    if (!isWindow(window))
        return D3DERR_INVALIDCALL;
    return Direct3DDevice9::create(*this, window, behaviourFlags, presentParams, device);
}

} // namespace platform
