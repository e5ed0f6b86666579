#pragma once
#include <vector>

#include "platform/Direct3DFormat.h"
#include "platform/Direct3DResource9.h"

namespace platform {

class Direct3DTexture9;

// A 2D picture of one of three kinds:
// - a level of a texture (GetSurfaceLevel): locking locks that level;
// - a render buffer: the back buffer, the automatic depth-stencil buffer, and
//   the surfaces of CreateRenderTarget and CreateDepthStencilSurface; drawn
//   into, copied with StretchRect and read with GetRenderTargetData, never
//   locked;
// - a plain surface in system memory (CreateOffscreenPlainSurface): bytes in
//   the Direct3D layout of its format, locked directly.
// Rows are top row first in every kind.
class Direct3DSurface9 : public Direct3DResource9 {
public:
    enum class Kind { TextureLevel, RenderBuffer, SystemMemory };

    HRESULT GetDesc(D3DSURFACE_DESC& desc) const;
    // Render buffers cannot be locked (D3DERR_INVALIDCALL).
    HRESULT LockRect(D3DLOCKED_RECT& locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    Kind kind() const { return surfaceKind; }
    const Direct3DFormatInfo& formatInfo() const { return info; }
    UINT width() const { return desc.Width; }
    UINT height() const { return desc.Height; }
    bool isDepthStencil() const { return (desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool isRenderTarget() const { return (desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    int sampleCount() const { return samples; }
    // Layer use: the OpenGL objects behind the surface.
    Direct3DTexture9* texture() const { return parent; }
    UINT level() const { return textureLevel; }
    unsigned glRenderbuffer() const { return renderbuffer; }
    // The depth formats carry a stencil part (D24S8).
    bool hasStencil() const { return stencil; }
    std::vector<uint8_t>& systemBytes() { return bytes; }
    UINT systemPitch() const;

private:
    friend class Direct3DDevice9;
    friend class Direct3DTexture9;
    Direct3DSurface9(Direct3DDevice9& device, Kind kind, const Direct3DFormatInfo& info, const D3DSURFACE_DESC& desc);
    ~Direct3DSurface9() override;
    static Direct3DSurface9* ofTexture(Direct3DDevice9& device, Direct3DTexture9& texture, UINT level);
    bool allocateRenderBuffer(unsigned internalFormat, int samples, bool stencil);
    void freeDeviceObjects() override;

    Kind surfaceKind;
    const Direct3DFormatInfo& info;
    D3DSURFACE_DESC desc;
    Direct3DTexture9* parent = nullptr;
    UINT textureLevel = 0;
    unsigned renderbuffer = 0;
    int samples = 0;
    bool stencil = false;
    bool locked = false;
    std::vector<uint8_t> bytes;
};

} // namespace platform
