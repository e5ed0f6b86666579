/*
 * Describes one 2D image and sends each lock to wherever its pixels live. System-memory surfaces
 * allocate their bytes in the constructor and track a single lock flag; texture levels pass locks
 * on to the parent texture, which keeps their state; render buffers get their storage in a
 * separate step, allocateRenderBuffer. A texture level keeps its parent alive until the destructor
 * gives that reference back.
 */
#include "platform/Direct3DSurface9.h"

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DTexture9.h"

namespace platform {

Direct3DSurface9::Direct3DSurface9(Direct3DDevice9& device, Kind kind, const Direct3DFormatInfo& format, const D3DSURFACE_DESC& description)
    : Direct3DResource9(device), surfaceKind(kind), info(format), desc(description)
{
    if (kind == Kind::SystemMemory)
        bytes.assign(formatLevelBytes(info, desc.Width, desc.Height), 0);
}

Direct3DSurface9::~Direct3DSurface9()
{
    if (Direct3DDevice9* device = getDevice())
        device->forgetSurface(this);
    releaseFromDevice();
    if (parent) {
        // The texture holds a plain pointer to this surface, so it must be cleared before Release,
        // which may destroy the texture.
        parent->forgetSurface(this);
        parent->Release();
    }
}

Direct3DSurface9* Direct3DSurface9::ofTexture(Direct3DDevice9& device, Direct3DTexture9& texture, UINT level)
{
    D3DSURFACE_DESC desc;
    texture.GetLevelDesc(level, desc);
    auto* surface = new Direct3DSurface9(device, Kind::TextureLevel, texture.formatInfo(), desc);
    // No AddRef here: GetSurfaceLevel takes the reference on the texture that the destructor gives
    // back.
    surface->parent = &texture;
    surface->textureLevel = level;
    return surface;
}

bool Direct3DSurface9::allocateRenderBuffer(unsigned internalFormat, int sampleCount, bool withStencil)
{
    samples = sampleCount;
    stencil = withStencil;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, GLsizei(desc.Width), GLsizei(desc.Height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

void Direct3DSurface9::freeDeviceObjects()
{
    if (renderbuffer)
        glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = 0;
}

HRESULT Direct3DSurface9::GetDesc(D3DSURFACE_DESC& out) const
{
    out = desc;
    return S_OK;
}

UINT Direct3DSurface9::systemPitch() const
{
    return formatPitch(info, desc.Width);
}

HRESULT Direct3DSurface9::LockRect(D3DLOCKED_RECT& lockedRect, const RECT* rect, DWORD flags)
{
    if (surfaceKind == Kind::TextureLevel)
        return parent->LockRect(textureLevel, lockedRect, rect, flags);
    if (surfaceKind != Kind::SystemMemory || locked)
        return D3DERR_INVALIDCALL;
    UINT left = 0, top = 0;
    if (rect) {
        // The order matters: once left >= 0 and right > left have passed, right is positive and
        // its cast to UINT keeps the value; the same goes for bottom.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top || UINT(rect->right) > desc.Width ||
            UINT(rect->bottom) > desc.Height || (info.isCompressed() && (rect->left % 4 || rect->top % 4)))
            return D3DERR_INVALIDCALL;
        left = UINT(rect->left);
        top = UINT(rect->top);
    }
    const UINT pitch = systemPitch();
    // Compressed offsets count blocks of 4 x 4 pixels. With 8 bytes per block, left 8 and top 4
    // give row 1 and column 16, so pBits lies one pitch plus 16 bytes into the surface.
    const UINT row = info.isCompressed() ? top / 4 : top;
    const UINT column = info.isCompressed() ? (left / 4) * info.bytesPerBlock : left * info.bytesPerPixel;
    lockedRect.Pitch = INT(pitch);
    lockedRect.pBits = bytes.data() + size_t(row) * pitch + column;
    locked = true;
    return S_OK;
}

HRESULT Direct3DSurface9::UnlockRect()
{
    if (surfaceKind == Kind::TextureLevel)
        return parent->UnlockRect(textureLevel);
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    return S_OK;
}

} // namespace platform
