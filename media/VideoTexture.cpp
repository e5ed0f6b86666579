/*
 * Creates the single-level Direct3D texture that video pictures are written into, in the size and
 * usage set beforehand.
 */
#include "media/VideoTexture.h"

#include "engine/app/RenderContext.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

CVideoTexture::CVideoTexture() : CTexture("DYNAMIC_TEXTURE")
{
    hasMipmaps = false;
}

bool CVideoTexture::LoadTextures(TRenderContext& context)
{
    // A loaded texture only gains a reference.
    if (loaded)
        return CTexture::LoadTextures(context);
    return create(context.device);
}

bool CVideoTexture::create(platform::Direct3DDevice9* device)
{
    platform::Direct3DTexture9* created = nullptr;
    // Stays a failure code when there is no device, so that case ends in the warning below.
    HRESULT result = D3DERR_INVALIDCALL;
    if (dynamic && device) {
        result = device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &created);
        // Clearing the flag leads into the managed branch and keeps isDynamic true to the texture
        // really made.
        if (FAILED(result))
            dynamic = false;
    }
    if (!dynamic && device)
        result = device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &created);
    if (FAILED(result) || !created) {
        logWarning("Could not create the D3DX texture with size %dx%d! hr=0x%x", width, height, unsigned(result));
        return false;
    }
    adopt(created, 1);
    return true;
}

// Only stores the size; an already created texture keeps its own until create runs again.
void CVideoTexture::setSize(int width, int height)
{
    this->width = width;
    this->height = height;
}
