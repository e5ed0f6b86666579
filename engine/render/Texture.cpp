/*
 * Turns image files or in-memory file images into device textures and manages their lifetime by
 * counting load references. A first load decodes the image, creates the device texture and passes
 * it to `adopt`, which records the reference count and the bytes used; later loads only raise the
 * count. Releases lower it until `freeTexture` undoes what `adopt` recorded. A reload swaps the
 * device texture underneath its users without changing their count. `CTextureRef` sits on top,
 * giving back one such reference when it is released or destroyed, so the texture object must
 * outlive it.
 */
#include "engine/render/Texture.h"

#include "engine/app/RenderContext.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"

#include <algorithm>
#include <iterator>
#include <vector>

// Shared by all textures. In this file `adopt` adds to it and `freeTexture` subtracts, and the two
// must stay in balance.
int CTexture::memoryUsed = 0;

namespace {

// Bytes per pixel of the uncompressed formats, as Direct3D sizes them.
int bytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 1;
    default:
        // Zero makes an unlisted format count as no memory instead of failing.
        return 0;
    }
}

// Also serves as the test for block compression: zero means the format is sized per pixel.
int bytesPerBlock(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

int levelBytes(const D3DSURFACE_DESC& desc)
{
    const int width = int(desc.Width), height = int(desc.Height);
    // A block covers 4 x 4 pixels, so a 256 x 64 DXT1 level takes 64 * 16 * 8 = 8192 bytes. The
    // lower bound of 1 matters for the smallest mip levels: a 2 x 2 DXT5 level still takes one
    // 16-byte block.
    if (const int block = bytesPerBlock(desc.Format))
        return std::max(1, width / 4) * std::max(1, height / 4) * block;
    return width * height * bytesPerPixel(desc.Format);
}

// The colours of the painted mip levels, from level 1 on.
constexpr D3DCOLOR kMipColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
constexpr UINT kLastPaintedMipLevel = 4;

// Fills a system-memory surface and copies it over the level, since a default-pool texture cannot
// normally be locked directly. It writes four bytes per pixel, so the caller must let only 32-bit
// formats through. Failures are silent and leave the level as it was.
void paintLevel(platform::Direct3DDevice9& device, platform::Direct3DTexture9& texture, UINT level, const D3DSURFACE_DESC& desc,
                D3DCOLOR colour)
{
    platform::Direct3DSurface9* source = nullptr;
    if (FAILED(device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &source)))
        return;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(source->LockRect(locked, nullptr, D3DLOCK_DISCARD))) {
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are stepped by the locked pitch, which may be larger than the width times four.
            auto* row = reinterpret_cast<uint8_t*>(locked.pBits) + size_t(y) * UINT(locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                for (int b = 0; b < 4; ++b)
                    row[x * 4 + UINT(b)] = uint8_t(colour >> (8 * b));
        }
        source->UnlockRect();
        platform::Direct3DSurface9* destination = nullptr;
        if (SUCCEEDED(texture.GetSurfaceLevel(level, &destination))) {
            device.UpdateSurface(source, nullptr, destination, nullptr);
            // `GetSurfaceLevel` adds a reference to the surface it returns, which has to be given
            // back here.
            destination->Release();
        }
    }
    source->Release();
}

} // namespace

CTexture::CTexture(const std::string& type) : CTexture("unknown", type) {}

CTexture::CTexture(const std::string& file, const std::string& type) : fileName(file), textureType(type) {}

// `countedBytes` stays 0 on this path, so `freeTexture` later takes nothing from `memoryUsed`. A
// null argument gives an unloaded texture with no references.
CTexture::CTexture(platform::Direct3DTexture9* existing)
    : hasMipmaps(existing && existing->GetLevelCount() > 1), loaded(existing != nullptr), texture(existing),
      references(existing ? 1 : 0)
{
}

CTexture::~CTexture()
{
    if (texture)
        freeTexture();
}

void CTexture::set(int stage)
{
    // Binds on the device that owns the texture, so no render context is needed. A negative stage
    // is refused before the cast would turn it into a huge stage number.
    if (texture && stage >= 0 && texture->getDevice())
        texture->getDevice()->SetTexture(DWORD(stage), texture);
}

bool CTexture::LoadTextures(TRenderContext& context)
{
    // Already loaded means no file access at all: a file name changed in the meantime has no
    // effect until a reload or until the last reference is gone.
    if (loaded) {
        ++references;
        return true;
    }
    // In this class a texture is held only while `loaded` is set; this covers a derived class that
    // breaks that pairing through the protected members.
    if (texture)
        freeTexture();
    platform::Direct3DTexture9* created = createFromFile(context);
    if (!created)
        return false;
    adopt(created, 1);
    return true;
}

// Changes no member, which is what lets `reload` try it while the old texture is still in use. The
// caller receives the device texture's single reference and must pass it to `adopt`.
platform::Direct3DTexture9* CTexture::createFromFile(TRenderContext& context)
{
    // The file is read once, for its size and its pixels.
    std::vector<uint8_t> bytes;
    TImageInfo info;
    std::string reason;
    if (!readImageFile(fileName, bytes, reason) || !readImageInfo(bytes.data(), bytes.size(), info, reason)) {
        logWarning("LoadTextures: Can't get size of texture file '%s'.", fileName.c_str());
        logWarning("CTexture: '%s' %s", fileName.c_str(), reason.c_str());
        return nullptr;
    }
    int width = info.width, height = info.height;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // The size is limited first, so the format is chosen for the size the texture will really
    // have. Without a manager the file's own size is used and the format stays unknown.
    if (manager) {
        manager->limitTextureSize(width, height, fileName, textureType);
        format = manager->getTextureFormat(width, height, fileName, textureType);
    }
    TImage image;
    platform::Direct3DTexture9* created = nullptr;
    // Stands as the result when decoding fails, because no later line then sets it, and steers the
    // report to the invalid data case.
    HRESULT result = D3DXERR_INVALIDDATA;
    if (!context.device) {
        reason = "has no device to be loaded on";
        result = D3DERR_INVALIDCALL;
    } else if (decodeImage(bytes.data(), bytes.size(), image, reason)) {
        result = createTextureFromImage(*context.device, image, UINT(width), UINT(height), hasMipmaps ? 0 : 1, format, D3DPOOL_MANAGED,
                                        &created, reason);
    }
    if (FAILED(result)) {
        reportLoadFailure(result, reason);
        return nullptr;
    }
    return created;
}

// Logs up to two warnings: one chosen by the result code, then the detailed reason if there is
// one. A code without a case of its own produces only the second.
void CTexture::reportLoadFailure(HRESULT result, const std::string& reason) const
{
    const char* file = fileName.c_str();
    switch (result) {
    case D3DERR_NOTAVAILABLE:
        logWarning("LoadTextures: Can't read texture file '%s'. Not available", file);
        break;
    case D3DERR_OUTOFVIDEOMEMORY:
        logWarning("LoadTextures: Can't read texture file '%s'. OutofVideoMemory", file);
        break;
    case D3DXERR_INVALIDDATA:
        // An invalid data result alone does not tell a bad file from one that has since gone, so
        // the disk is checked again to pick the message.
        if (fileExists(resolvePath(fileName)))
            logWarning("LoadTextures: Can't read texture file '%s'. Invalid data. If extension is 'jpg', try resaving the file with "
                       "non-progressive method.",
                       file);
        else
            logWarning("LoadTextures: Can't read texture file '%s'. File not found.", file);
        break;
    case D3DERR_INVALIDCALL:
        logWarning("LoadTextures: Can't read texture file '%s'. Invalid call", file);
        break;
    case E_OUTOFMEMORY:
        logWarning("LoadTextures: Can't read texture file '%s'. Out of memory", file);
        break;
    default:
        break;
    }
    if (!reason.empty())
        logWarning("CTexture: '%s' %s", file, reason.c_str());
}

bool CTexture::LoadFromMemory(TRenderContext& context, const uint8_t* data, int size)
{
    if (loaded) {
        ++references;
        return true;
    }
    if (texture)
        freeTexture();
    TImage image;
    std::string reason;
    platform::Direct3DTexture9* created = nullptr;
    if (!context.device) {
        reason = "has no device to be loaded on";
    } else if (!data || size <= 0) {
        reason = "was handed no bytes";
    } else if (decodeImage(data, size_t(size), image, reason)) {
        // `getImageSize` leaves both values untouched when it fails, so -1 shows that the named
        // file could not be read and the decoded image's size is used instead.
        int width = -1, height = -1;
        getImageSize(width, height);
        if (width == -1 || height == -1) {
            width = image.info.width;
            height = image.info.height;
        }
        const D3DFORMAT format = manager ? manager->getTextureFormat(width, height, fileName, textureType) : D3DFMT_UNKNOWN;
        createTextureFromImage(*context.device, image, 0, 0, hasMipmaps ? 0 : 1, format, D3DPOOL_MANAGED, &created, reason);
    }
    // Success is judged by the pointer alone, which is still null on each of the earlier failure
    // branches.
    if (!created) {
        logWarning("CTexture::LoadFromMemory: Can't read texture file '%s'", fileName.c_str());
        logWarning("CTexture: '%s' %s", fileName.c_str(), reason.c_str());
        return false;
    }
    adopt(created, 1);
    return true;
}

void CTexture::release()
{
    // A surplus release on an unloaded texture stops here, so the count cannot go negative and
    // `freeTexture` is not called without a texture.
    if (!texture)
        return;
    if (--references <= 0)
        freeTexture();
}

bool CTexture::reload(TRenderContext& context)
{
    // With nothing loaded there are no users to preserve, so this becomes a normal first load and
    // leaves one reference.
    if (!loaded)
        return LoadTextures(context);
    // The new picture is made before the old one goes, so that a file that
    // can no longer be read leaves the users their texture.
    platform::Direct3DTexture9* created = createFromFile(context);
    if (!created)
        return false;
    // Saved first because `freeTexture` sets the count to zero. With three users, the new texture
    // is adopted with three references, and each user can still release once.
    const int users = references;
    freeTexture();
    adopt(created, users);
    return true;
}

std::string CTexture::dump()
{
    D3DSURFACE_DESC top;
    // A failed query may leave the description unset, so it is reset before its size is printed.
    if (!texture || FAILED(texture->GetLevelDesc(0, top)))
        top = D3DSURFACE_DESC();
    return "Filename: " + fileName + "\r\nMem:" + intToString(getMemorySize()) + "\r\n" + intToString(int(top.Width)) + "x" +
           intToString(int(top.Height)) + " (" + intToString(references) + " refs)\r\n";
}

void CTexture::getImageSize(int& width, int& height)
{
    TImageInfo info;
    std::string reason;
    if (!readImageInfoFromFile(fileName, info, reason))
        return;
    width = info.width;
    height = info.height;
}

int CTexture::getMemorySize() const
{
    if (!texture)
        return 0;
    int bytes = 0;
    D3DSURFACE_DESC desc;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
        if (SUCCEEDED(texture->GetLevelDesc(level, desc)))
            bytes += levelBytes(desc);
    return bytes;
}

void CTexture::colourMipLevels(TRenderContext& context)
{
    D3DSURFACE_DESC desc;
    if (!texture || !context.device || FAILED(texture->GetLevelDesc(0, desc)))
        return;
    // `UpdateSurface` needs a default-pool destination, and `paintLevel` handles only these two
    // four-byte layouts.
    if (desc.Pool != D3DPOOL_DEFAULT || (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
        return;
    // Starts at 1 so the full-size picture stays intact. `desc` is refilled for each level because
    // the dimensions shrink; level 1 takes the first colour, red.
    for (UINT level = 1; level <= kLastPaintedMipLevel && level < texture->GetLevelCount(); ++level)
        if (SUCCEEDED(texture->GetLevelDesc(level, desc)))
            paintLevel(*context.device, *texture, level, desc, kMipColours[(level - 1) % std::size(kMipColours)]);
}

// Does not free a texture already held, so callers do that first. The texture must be stored
// before `getMemorySize` runs, since that measures the member.
void CTexture::adopt(platform::Direct3DTexture9* created, int loadReferences)
{
    texture = created;
    loaded = true;
    references = loadReferences;
    countedBytes = getMemorySize();
    memoryUsed += countedBytes;
}

// Requires a held texture; callers check for null. It subtracts the bytes recorded at adoption
// instead of measuring again, so the total returns exactly to what it was.
void CTexture::freeTexture()
{
    texture->Release();
    texture = nullptr;
    loaded = false;
    references = 0;
    memoryUsed -= countedBytes;
    countedBytes = 0;
}

CTextureRef::~CTextureRef()
{
    release();
}

// Neither takes nor gives back a reference. If another texture is still held, call `release`
// first, or its reference stays counted.
CTexture* CTextureRef::setTexture(CTexture* held)
{
    texture = held;
    return texture;
}

void CTextureRef::bind()
{
    if (texture && stage != -1)
        texture->set(stage);
}

void CTextureRef::release()
{
    if (texture)
        texture->release();
    // Forgetting the texture keeps the destructor, or a second call, from dropping a reference
    // that belongs to another user.
    texture = nullptr;
}
