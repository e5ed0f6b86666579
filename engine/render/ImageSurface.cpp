/*
 * Keeps one picture in a system-memory surface, with a texture made from it on request, and moves
 * its pixels between the screen, image files and the device. Captures copy device pixels straight
 * into a memory surface, while loading and scaling work on a TPixels buffer that holdPicture turns
 * into the new surface. readPicture goes the other way and feeds resize and createTexture. The
 * texture is a snapshot: resize, loadFromFile and saveTga leave it as it was, so createTexture has
 * to run again before their result shows.
 */
#include "engine/render/ImageSurface.h"

#include <algorithm>
#include <vector>

#include "engine/app/RenderContext.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/PixelConversion.h"
#include "engine/render/TGAImage.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFormat.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"

namespace {

// What the loader's colour key replaces, and with what.
constexpr uint32_t kColourKey = 0xFF000000u;
// Its four bytes are equal, which lets applyColourKey write it with a plain byte fill.
constexpr uint32_t kTransparentBlack = 0x00000000u;

// The upper bound also keeps size arithmetic small: 8192 x 8192 pixels of 4 bytes are 268435456
// bytes, which still fits a 32-bit int.
bool isStorableSize(int width, int height)
{
    return width > 0 && height > 0 && width <= CImageSurface::kMaxSize && height <= CImageSurface::kMaxSize;
}

// Builds the value from single bytes, so it does not depend on the machine's byte order: B, G, R,
// A of 0, 0, 0, 255 give 0xFF000000, the colour key.
uint32_t packedPixelAt(const TPixels& pixels, size_t index)
{
    const uint8_t* bgra = &pixels.bgra[index * 4];
    return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
}

// Only an exact match is replaced: a pixel of 1, 0, 0, 255 packs to 0xFF000001 and stays opaque,
// and so does black that is already partly transparent.
void applyColourKey(TPixels& pixels)
{
    const size_t count = size_t(pixels.width) * size_t(pixels.height);
    for (size_t index = 0; index < count; ++index)
        if (packedPixelAt(pixels, index) == kColourKey)
            std::fill_n(&pixels.bgra[index * 4], 4, uint8_t(kTransparentBlack));
}

void makeOpaque(TPixels& pixels)
{
    // Alpha is the fourth byte of each pixel, so two pixels have theirs at 3 and 7.
    for (size_t alpha = 3; alpha < pixels.bgra.size(); alpha += 4)
        pixels.bgra[alpha] = 255;
}

// The first level of a decoded image file as B, G, R, A bytes.
bool firstLevelPixels(const TImage& image, TPixels& pixels)
{
    const platform::Direct3DFormatInfo* format = platform::findFormatInfo(image.storedFormat);
    // The tests run left to right: the format must be known before its pitch is computed, and a
    // level must exist before front() is read.
    return format && !image.levels.empty() &&
           decodePixels(image.storedFormat, image.levels.front().data(), platform::formatPitch(*format, UINT(image.info.width)),
                        image.info.width, image.info.height, pixels);
}

} // namespace

// The shared picture from instance() is destroyed at program exit, so its references last until
// then unless release is called earlier.
CImageSurface::~CImageSurface()
{
    release();
}

CImageSurface& CImageSurface::instance()
{
    static CImageSurface picture;
    return picture;
}

void CImageSurface::release()
{
    releaseSurface();
    releaseTexture();
}

// Clears the pointer and the size together, so that hasPicture and the getters agree and a second
// call releases nothing.
void CImageSurface::releaseSurface()
{
    if (surface)
        surface->Release();
    surface = nullptr;
    width = 0;
    height = 0;
}

void CImageSurface::releaseTexture()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

bool CImageSurface::captureRenderTarget(TRenderContext& context)
{
    release();
    platform::Direct3DSurface9* target = nullptr;
    if (!context.device || FAILED(context.device->GetRenderTarget(0, &target))) {
        logWarning("CImageSurface: the device has no render target to capture");
        return false;
    }
    // GetRenderTarget adds a reference to the surface it hands out; it is given back below whether
    // or not the copy worked.
    const bool captured = captureSurface(context, target);
    target->Release();
    return captured;
}

bool CImageSurface::captureBackBuffer(TRenderContext& context)
{
    release();
    platform::Direct3DSurface9* backBuffer = nullptr;
    // Buffer 0 of swap chain 0. As with the render target, the reference gained here is released
    // after the copy.
    if (!context.device || FAILED(context.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        logWarning("CImageSurface: the device has no back buffer to capture");
        return false;
    }
    const bool captured = captureSurface(context, backBuffer);
    backBuffer->Release();
    return captured;
}

// Expects the caller to have dropped the old picture, because success overwrites the surface
// pointer without releasing it.
bool CImageSurface::captureSurface(TRenderContext& context, platform::Direct3DSurface9* source)
{
    platform::Direct3DDevice9* device = context.device;
    const int targetWidth = context.backBufferWidth, targetHeight = context.backBufferHeight;
    if (!isStorableSize(targetWidth, targetHeight)) {
        logWarning("CImageSurface: no screen of %d x %d to capture", targetWidth, targetHeight);
        return false;
    }
    D3DSURFACE_DESC description;
    source->GetDesc(description);
    platform::Direct3DSurface9* copy = nullptr;
    // GetRenderTargetData converts and scales nothing: the memory surface needs the source's
    // format and size. The size comes from the context, so a target of another size makes the call
    // fail and the warning shows both sizes.
    HRESULT result =
        device->CreateOffscreenPlainSurface(UINT(targetWidth), UINT(targetHeight), description.Format, D3DPOOL_SYSTEMMEM, &copy);
    if (SUCCEEDED(result))
        result = device->GetRenderTargetData(source, copy);
    if (FAILED(result)) {
        // Null when the surface could not be created, set when only the transfer failed.
        if (copy)
            copy->Release();
        logWarning("CImageSurface: the %u x %u render target cannot be captured as a %d x %d picture", description.Width,
                   description.Height, targetWidth, targetHeight);
        return false;
    }
    surface = copy;
    width = targetWidth;
    height = targetHeight;
    return true;
}

// Works on copies until holdPicture succeeds, which is why each earlier return leaves the held
// picture untouched.
bool CImageSurface::resize(TRenderContext& context, int newWidth, int newHeight)
{
    TPixels source, scaled;
    if (!isStorableSize(newWidth, newHeight)) {
        logWarning("CImageSurface: a picture of %d x %d cannot be made", newWidth, newHeight);
        return false;
    }
    if (!readPicture(source))
        return false;
    if (!resizePixels(source, newWidth, newHeight, scaled)) {
        logWarning("CImageSurface: no memory to scale the picture to %d x %d", newWidth, newHeight);
        return false;
    }
    return holdPicture(context, scaled, "scaled");
}

// Drops only the surface; a texture made from the previous picture stays until createTexture or
// release.
bool CImageSurface::loadFromFile(TRenderContext& context, const std::string& path)
{
    releaseSurface();
    const int targetWidth = context.backBufferWidth, targetHeight = context.backBufferHeight;
    if (!isStorableSize(targetWidth, targetHeight)) {
        logWarning("CImageSurface: '%s' cannot be shown on a screen of %d x %d", path.c_str(), targetWidth, targetHeight);
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    TImage image;
    TPixels file, scaled;
    // decodeImage runs only when the read succeeded, so the error text comes from whichever step
    // failed.
    if (!readImageFile(path, bytes, error) || !decodeImage(bytes.data(), bytes.size(), image, error)) {
        logWarning("CImageSurface: '%s' %s", path.c_str(), error.c_str());
        return false;
    }
    if (!firstLevelPixels(image, file)) {
        logWarning("CImageSurface: the pixels of '%s' cannot be converted", path.c_str());
        return false;
    }
    // The key goes before the scaling, since the filter blends neighbouring pixels and a black
    // pixel mixed with a coloured one would no longer match.
    applyColourKey(file);
    if (!resizePixels(file, targetWidth, targetHeight, scaled)) {
        logWarning("CImageSurface: no memory to scale '%s' to %d x %d", path.c_str(), targetWidth, targetHeight);
        return false;
    }
    return holdPicture(context, scaled, "loaded");
}

// The old texture goes first, so after a failure getTexture answers null and not an outdated
// picture.
bool CImageSurface::createTexture(TRenderContext& context)
{
    releaseTexture();
    TPixels picture;
    if (!context.device) {
        logWarning("CImageSurface: no device to make the picture's texture on");
        return false;
    }
    if (!readPicture(picture))
        return false;
    platform::Direct3DTexture9* made = nullptr;
    D3DLOCKED_RECT locked;
    // A level count of 0 asks for the full mip chain. LockRect is reached only when the texture
    // was created, and a failed lock still leaves a texture to release.
    if (FAILED(context.device->CreateTexture(UINT(picture.width), UINT(picture.height), 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                             D3DPOOL_MANAGED, &made)) ||
        FAILED(made->LockRect(0, locked, nullptr, 0))) {
        if (made)
            made->Release();
        logWarning("CImageSurface: no texture of %d x %d can be made for the picture", picture.width, picture.height);
        return false;
    }
    // Rows are written at the locked pitch, which may be larger than width x 4.
    encodePixels(picture, D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits), UINT(locked.Pitch));
    // Unlocking the top level makes the mip levels below it.
    made->UnlockRect(0);
    texture = made;
    return true;
}

// Rewrites the held surface before the file is written, so the picture stays opaque even when the
// write fails.
bool CImageSurface::saveTga(const std::string& path)
{
    if (!surface) {
        logWarning("CImageSurface: no picture to save as '%s'", path.c_str());
        return false;
    }
    D3DLOCKED_RECT locked;
    // The lock is writable because the opaque pixels go back into the surface; with
    // D3DLOCK_DONOTWAIT a busy surface makes the call fail instead of block.
    if (FAILED(surface->LockRect(locked, nullptr, D3DLOCK_DONOTWAIT))) {
        logWarning("CImageSurface: the picture cannot be read to save it as '%s'", path.c_str());
        return false;
    }
    // The held picture becomes opaque too: a texture made from it afterwards
    // shows what was saved.
    const D3DFORMAT format = surface->formatInfo().format;
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    TPixels opaque;
    const bool converted = decodePixels(format, bits, UINT(locked.Pitch), int(surface->width()), int(surface->height()), opaque);
    if (converted) {
        makeOpaque(opaque);
        // Encoded back in the surface's own format, as a captured picture need not be A8R8G8B8.
        encodePixels(opaque, format, bits, UINT(locked.Pitch));
    }
    surface->UnlockRect();
    // The file is written from the decoded copy, so the surface is already unlocked. Its rows are
    // tightly packed: 100 pixels take 400 bytes.
    if (!converted || writeTGA(path, opaque.width, opaque.height, opaque.bgra.data(), 32, opaque.width * 4,
                                   TGA_TOP_ROW_FIRST) != 0) {
        logWarning("CImageSurface: the picture cannot be written to '%s'", path.c_str());
        return false;
    }
    return true;
}

bool CImageSurface::readPicture(TPixels& pixels) const
{
    D3DLOCKED_RECT locked;
    if (!surface || FAILED(surface->LockRect(locked, nullptr, D3DLOCK_READONLY))) {
        logWarning("CImageSurface: no picture is held");
        return false;
    }
    const bool decoded = decodePixels(surface->formatInfo().format, static_cast<const uint8_t*>(locked.pBits), UINT(locked.Pitch),
                                      int(surface->width()), int(surface->height()), pixels);
    // Unlocked before the result is looked at, so a format that cannot be decoded does not leave
    // the surface locked.
    surface->UnlockRect();
    if (!decoded)
        logWarning("CImageSurface: the picture's pixel format cannot be converted");
    return decoded;
}

// Builds and fills the new surface completely before it touches the old one; resize relies on this
// to keep its picture on failure. The operation word serves only the warning.
bool CImageSurface::holdPicture(TRenderContext& context, const TPixels& pixels, const char* operation)
{
    platform::Direct3DSurface9* made = nullptr;
    D3DLOCKED_RECT locked;
    if (!context.device ||
        FAILED(context.device->CreateOffscreenPlainSurface(UINT(pixels.width), UINT(pixels.height), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                           &made)) ||
        FAILED(made->LockRect(locked, nullptr, 0))) {
        if (made)
            made->Release();
        logWarning("CImageSurface: the %s picture of %d x %d cannot be held", operation, pixels.width, pixels.height);
        return false;
    }
    encodePixels(pixels, D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits), UINT(locked.Pitch));
    made->UnlockRect();
    // Resets the size to 0 as well, so the new width and height must be set after it.
    releaseSurface();
    surface = made;
    width = pixels.width;
    height = pixels.height;
    return true;
}
