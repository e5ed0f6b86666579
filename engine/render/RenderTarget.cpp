/*
 * Offers drawing code two targets behind one interface: the device's back buffer, whose scene
 * calls go straight to the device, and a texture that takes its place for a while. For the
 * texture, beginScene puts its surface on the device and holds the target it displaced, and
 * endScene puts that one back. The held target also marks the scene as running. What was drawn can
 * be bound to a stage or read back through system memory into a managed texture.
 */
#include "engine/render/RenderTarget.h"

#include <cstring>

#include "engine/app/RenderContext.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/MessageBox.h"

namespace {

template <typename T>
void releaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The failures of beginning a scene that are worth a box, by name.
const char* sceneFailureName(HRESULT result)
{
    if (result == D3DXERR_INVALIDDATA)
        return "D3DXERR_INVALIDDATA";
    if (result == D3DERR_INVALIDCALL)
        return "D3DERR_INVALIDCALL";
    if (result == D3DERR_OUTOFVIDEOMEMORY)
        return "D3DERR_OUTOFVIDEOMEMORY";
    if (result == E_OUTOFMEMORY)
        return "E_OUTOFMEMORY";
    if (result == D3DERR_NOTAVAILABLE)
        return "D3DERR_NOTAVAILABLE";
    return nullptr;
}

} // namespace

bool CRenderTarget::create(TRenderContext& renderContext)
{
    context = &renderContext;
    return true;
}

HRESULT CBackBufferTarget::beginScene()
{
    return context && context->device ? context->device->BeginScene() : D3DERR_INVALIDCALL;
}

HRESULT CBackBufferTarget::endScene()
{
    return context && context->device ? context->device->EndScene() : D3DERR_INVALIDCALL;
}

int CBackBufferTarget::getWidth() const
{
    return context ? context->backBufferWidth : 0;
}

int CBackBufferTarget::getHeight() const
{
    return context ? context->backBufferHeight : 0;
}

CRenderTexture::~CRenderTexture()
{
    release();
}

// The comparison is strict: 800 gives 1024, but 1024 gives 2048. From 4096 on nothing fits, and
// makeResources refuses the 0.
int CRenderTexture::retrySize(int size)
{
    for (int candidate = 512; candidate <= 4096; candidate *= 2)
        if (candidate > size)
            return candidate;
    return 0;
}

bool CRenderTexture::create(TRenderContext& renderContext)
{
    CRenderTarget::create(renderContext);
    release();
    // A single -1 is enough: 256 by -1 takes both sides from the back buffer.
    const bool screenSized = requestedWidth == -1 || requestedHeight == -1;
    width = screenSized ? renderContext.backBufferWidth : requestedWidth;
    height = screenSized ? renderContext.backBufferHeight : requestedHeight;
    if (makeResources())
        return true;
    // Each side grows on its own, so a refused 1280 x 720 is tried again as 2048 x 1024. The new
    // size stays in width and height, which readPixels relies on.
    width = retrySize(width);
    height = retrySize(height);
    return makeResources();
}

bool CRenderTexture::makeResources()
{
    platform::Direct3DDevice9* device = context->device;
    if (!device || width <= 0 || height <= 0 ||
        FAILED(device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture)))
        return false;
    // The surface carries a reference of its own, so release has to drop both it and the texture.
    if (FAILED(texture->GetSurfaceLevel(0, &surface))) {
        release();
        return false;
    }
    return true;
}

HRESULT CRenderTexture::beginScene()
{
    platform::Direct3DDevice9* device = context ? context->device : nullptr;
    HRESULT result = D3DERR_INVALIDCALL;
    // A target already held means a scene is running. Beginning again fails here, since
    // overwriting the pointer would lose the target to go back to.
    if (device && surface && !previousTarget && SUCCEEDED(device->GetRenderTarget(0, &previousTarget))) {
        // Saved first because SetRenderTarget resets the viewport to the whole new target.
        device->GetViewport(previousViewport);
        result = device->SetRenderTarget(0, surface);
        if (FAILED(result))
            releaseObject(previousTarget);
    }
    if (const char* name = FAILED(result) ? sceneFailureName(result) : nullptr)
        platform::messageBox(nullptr, name, "Error", MB_OK);
    return result;
}

HRESULT CRenderTexture::endScene()
{
    if (!previousTarget)
        return D3DERR_INVALIDCALL;
    platform::Direct3DDevice9* device = context->device;
    const HRESULT result = device->SetRenderTarget(0, previousTarget);
    // Must follow SetRenderTarget, which would otherwise replace the restored viewport with the
    // full target.
    device->SetViewport(previousViewport);
    releaseObject(previousTarget);
    return result;
}

void CRenderTexture::setTexture(int stage)
{
    if (context && context->device && stage >= 0)
        context->device->SetTexture(DWORD(stage), texture);
}

CTexture* CRenderTexture::makeManagedCopy(CTextureManager& textures, const std::string& textureType)
{
    TImage image;
    if (!readPixels(image))
        return nullptr;
    D3DFORMAT format = textures.getTextureFormat(width, height, "", textureType);
    if (format == D3DFMT_UNKNOWN)
        format = D3DFMT_A8R8G8B8;
    platform::Direct3DTexture9* copy = nullptr;
    std::string error;
    if (FAILED(createTextureFromImage(*context->device, image, UINT(width), UINT(height), 0, format, D3DPOOL_MANAGED, &copy, error)))
        return nullptr;
    return new CTexture(copy);
}

bool CRenderTexture::readPixels(TImage& image) const
{
    platform::Direct3DDevice9* device = context ? context->device : nullptr;
    platform::Direct3DSurface9* memory = nullptr;
    // GetRenderTargetData needs a system-memory surface of the target's own size and format.
    if (!device || !surface ||
        FAILED(device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory)))
        return false;
    D3DLOCKED_RECT locked;
    const bool read = SUCCEEDED(device->GetRenderTargetData(surface, memory)) && SUCCEEDED(memory->LockRect(locked, nullptr, D3DLOCK_READONLY));
    if (read) {
        const size_t rowBytes = size_t(width) * 4;
        std::vector<uint8_t> pixels(rowBytes * size_t(height));
        // Copied row by row because Pitch may exceed the pixel bytes: a row 100 pixels wide holds
        // 400 bytes, and any padding after them is skipped.
        for (int row = 0; row < height; ++row)
            std::memcpy(&pixels[size_t(row) * rowBytes], static_cast<const uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch), rowBytes);
        memory->UnlockRect();
        image.info = {width, height, 1, D3DFMT_A8R8G8B8};
        image.storedFormat = D3DFMT_A8R8G8B8;
        image.levels = {std::move(pixels)};
    }
    memory->Release();
    return read;
}

void CRenderTexture::release()
{
    // Ending the scene first takes the surface off the device and drops the reference on the
    // previous target before the texture's objects go.
    if (previousTarget)
        endScene();
    releaseObject(texture);
    releaseObject(surface);
}
