/*
 * Moves pixels between caller memory and an OpenGL texture and tracks which levels have content.
 * LockRect prepares a buffer for a whole level, UnlockRect sends it through uploadRegion, and that
 * ends in levelContentChanged, which sets the written flag and, for automatic mipmaps, rebuilds
 * the chain. writeLevel takes the same path without the buffer. Draws gathered by the device are
 * flushed before pixels are read, replaced or reduced to mipmaps, so the work keeps its call
 * order. The constructor makes no OpenGL call; allocate must succeed before the texture is used.
 */
#include "platform/Direct3DTexture9.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"

namespace platform {

namespace {

// Uploads and read-backs bind textures on a unit the pipeline never uses, so
// the stages' bindings stay as the pipeline left them.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

// The storage a texture asks for. For BGRA pixels the unsized RGBA lets the
// driver keep them in their own order, so an upload is a copy rather than a
// conversion of every pixel (llvmpipe); renderbuffers take the sized format.
GLint textureStorageFormat(const Direct3DFormatInfo& info)
{
    return info.internalFormat == GL_RGBA8 && info.pixelFormat == GL_BGRA ? GL_RGBA : GLint(info.internalFormat);
}

} // namespace

Direct3DTexture9::Direct3DTexture9(Direct3DDevice9& device, const Direct3DFormatInfo& format, UINT width, UINT height, UINT levels,
                                   DWORD usage, D3DPOOL pool)
    : Direct3DResource9(device), info(format), levelWidth(width), levelHeight(height), usageFlags(usage), memoryPool(pool)
{
    // A request for 0 levels means the full chain, and larger requests are cut to it. An 8 x 8
    // texture has 4 levels (8, 4, 2, 1), so asking for 0 or 10 gives 4 and asking for 2 gives 2;
    // with automatic mipmaps it stores 4 and reports 1.
    const UINT chain = fullChainLevels(width, height);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        reportedLevelCount = 1;
        storedLevelCount = chain;
    } else {
        reportedLevelCount = storedLevelCount = levels == 0 ? chain : std::min(levels, chain);
    }
    // The written flags cover the stored levels, since generated ones get content too; locks and
    // surfaces cover just the levels a caller can name.
    written.assign(storedLevelCount, false);
    locks.resize(reportedLevelCount);
    surfaces.assign(reportedLevelCount, nullptr);
}

Direct3DTexture9::~Direct3DTexture9()
{
    releaseFromDevice();
}

bool Direct3DTexture9::allocate()
{
    glGenTextures(1, &texture);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit OpenGL expects a chain down to 1 x 1 and treats a texture with fewer
    // levels as incomplete when it is sampled with mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(storedLevelCount - 1));
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
    std::vector<uint8_t> zeros;
    for (UINT level = 0; level < storedLevelCount; ++level) {
        const GLsizei width = GLsizei(levelExtent(levelWidth, level)), height = GLsizei(levelExtent(levelHeight, level));
        if (info.isCompressed()) {
            // Compressed levels take their bytes at creation; zero blocks are
            // black and transparent, as a fresh Direct3D texture reads.
            zeros.assign(formatLevelBytes(info, UINT(width), UINT(height)), 0);
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), info.internalFormat, width, height, 0, GLsizei(zeros.size()), zeros.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(level), textureStorageFormat(info), width, height, 0, info.pixelFormat, info.pixelType,
                         nullptr);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    getDevice()->textureByteCounter() += byteSize();
    return true;
}

void Direct3DTexture9::freeDeviceObjects()
{
    if (!texture)
        return;
    glDeleteTextures(1, &texture);
    texture = 0;
    getDevice()->textureByteCounter() -= byteSize();
}

UINT64 Direct3DTexture9::byteSize() const
{
    UINT64 bytes = 0;
    for (UINT level = 0; level < reportedLevelCount; ++level)
        bytes += formatLevelBytes(info, levelExtent(levelWidth, level), levelExtent(levelHeight, level));
    return bytes;
}

UINT Direct3DTexture9::GetLevelCount() const
{
    return reportedLevelCount;
}

HRESULT Direct3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC& desc) const
{
    if (level >= reportedLevelCount)
        return D3DERR_INVALIDCALL;
    desc.Format = info.format;
    desc.Type = D3DRTYPE_SURFACE;
    // A level surface copies this description, so its isRenderTarget and isDepthStencil answers
    // come from the texture's usage flags.
    desc.Usage = usageFlags;
    desc.Pool = memoryPool;
    desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    desc.MultiSampleQuality = 0;
    desc.Width = levelExtent(levelWidth, level);
    desc.Height = levelExtent(levelHeight, level);
    return S_OK;
}

HRESULT Direct3DTexture9::GetSurfaceLevel(UINT level, Direct3DSurface9** surface)
{
    if (!surface || level >= reportedLevelCount || !getDevice())
        return D3DERR_INVALIDCALL;
    // The slots are plain pointers without a reference. A surface clears its own slot through
    // forgetSurface when it is destroyed, so a non-null entry is a live object.
    if (surfaces[level]) {
        surfaces[level]->AddRef();
    } else {
        surfaces[level] = Direct3DSurface9::ofTexture(*getDevice(), *this, level);
        // This reference belongs to the new surface, whose destructor releases it: one for each
        // surface object, not one for each call.
        AddRef();
    }
    *surface = surfaces[level];
    return S_OK;
}

void Direct3DTexture9::forgetSurface(const Direct3DSurface9* surface)
{
    std::replace(surfaces.begin(), surfaces.end(), const_cast<Direct3DSurface9*>(surface), static_cast<Direct3DSurface9*>(nullptr));
}

bool Direct3DTexture9::readLevel(UINT level, uint8_t* bytes) const
{
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed without padding. At OpenGL's default alignment of 4, a row of 6 bytes would
    // take 8 and the level would run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (info.isCompressed())
        glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), bytes);
    else
        glGetTexImage(GL_TEXTURE_2D, GLint(level), info.pixelFormat, info.pixelType, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

void Direct3DTexture9::uploadRegion(UINT level, UINT x, UINT y, UINT width, UINT height, const uint8_t* bytes, UINT pitch)
{
    // Gathered draws read (or write) the texture as it was when they were made.
    getDevice()->flushGatheredDraws();
    const UINT rowBytes = formatPitch(info, width), rows = formatRows(info, height);
    // Rows further apart than their bytes are read in place where OpenGL can
    // skip the gap (whole pixels); only compressed rows are packed first.
    const bool inPlace = pitch == rowBytes || (!info.isCompressed() && pitch % info.bytesPerPixel == 0);
    std::vector<uint8_t> packed;
    // An uncompressed pitch that is not a whole number of pixels is packed here as well.
    if (!inPlace) {
        packed.resize(size_t(rowBytes) * rows);
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(&packed[size_t(row) * rowBytes], bytes + size_t(row) * pitch, rowBytes);
    }
    const uint8_t* source = inPlace ? bytes : packed.data();
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length counts pixels: a region 100 pixels wide with 4-byte pixels and rows 1024 bytes
    // apart has 400 bytes per row and gets a row length of 256. Zero means the rows follow each
    // other directly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, inPlace && pitch != rowBytes ? GLint(pitch / info.bytesPerPixel) : 0);
    if (info.isCompressed())
        glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height), info.internalFormat,
                                  GLsizei(size_t(rowBytes) * rows), source);
    else
        glTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height), info.pixelFormat, info.pixelType,
                        source);
    // The row length is context state, so a value left behind would skew later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    levelContentChanged(level);
}

HRESULT Direct3DTexture9::LockRect(UINT level, D3DLOCKED_RECT& locked, const RECT* rect, DWORD flags)
{
    if (level >= reportedLevelCount || locks[level].active || !bindContext())
        return D3DERR_INVALIDCALL;
    getDevice()->flushGatheredDraws();
    const UINT width = levelExtent(levelWidth, level), height = levelExtent(levelHeight, level);
    UINT left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top || UINT(rect->right) > width ||
            UINT(rect->bottom) > height)
            return D3DERR_INVALIDCALL;
        // Compressed formats lock whole blocks.
        if (info.isCompressed() && (rect->left % 4 || rect->top % 4))
            return D3DERR_INVALIDCALL;
        left = UINT(rect->left);
        top = UINT(rect->top);
    }
    Lock& lock = locks[level];
    // The buffer covers the whole level even for a small rect, because UnlockRect uploads the
    // whole level and the pixels outside the rect must survive that.
    lock.size = formatLevelBytes(info, width, height);
    lock.bytes.reset(new uint8_t[lock.size]);
    // A discard with a rect counts as a normal lock: the caller fills just the rect, and the
    // pixels around it are uploaded too.
    const bool discardsAll = (flags & D3DLOCK_DISCARD) && !rect;
    if (written[level] && !discardsAll) {
        if (!readLevel(level, lock.bytes.get())) {
            lock = Lock();
            return D3DERR_INVALIDCALL;
        }
        fillUnusedBits(info, lock.bytes.get(), lock.size);
    } else if (!discardsAll) {
        std::memset(lock.bytes.get(), 0, lock.size);
    }
    lock.active = true;
    lock.readOnly = (flags & D3DLOCK_READONLY) != 0;
    const UINT pitch = formatPitch(info, width);
    // Compressed offsets count blocks: with 16 bytes per block, left 12 and top 8 give row 2 and
    // column 48.
    const UINT rowOffset = info.isCompressed() ? top / 4 : top;
    const UINT columnOffset = info.isCompressed() ? (left / 4) * info.bytesPerBlock : left * info.bytesPerPixel;
    locked.Pitch = INT(pitch);
    locked.pBits = lock.bytes.get() + size_t(rowOffset) * pitch + columnOffset;
    return S_OK;
}

HRESULT Direct3DTexture9::UnlockRect(UINT level)
{
    if (level >= reportedLevelCount || !locks[level].active)
        return D3DERR_INVALIDCALL;
    Lock& lock = locks[level];
    if (!lock.readOnly && bindContext()) {
        const UINT width = levelExtent(levelWidth, level), height = levelExtent(levelHeight, level);
        uploadRegion(level, 0, 0, width, height, lock.bytes.get(), formatPitch(info, width));
    }
    // Must follow the upload, which reads this buffer. Resetting the entry frees the memory and
    // lets the level be locked again; a read-only lock gets here without an upload.
    lock = Lock();
    return S_OK;
}

HRESULT Direct3DTexture9::writeLevel(UINT level, const uint8_t* bytes)
{
    // A locked level is refused, since its later unlock would upload the older buffer over these
    // bytes.
    if (level >= reportedLevelCount || locks[level].active || !bytes || !bindContext())
        return D3DERR_INVALIDCALL;
    const UINT width = levelExtent(levelWidth, level), height = levelExtent(levelHeight, level);
    uploadRegion(level, 0, 0, width, height, bytes, formatPitch(info, width));
    return S_OK;
}

void Direct3DTexture9::levelContentChanged(UINT level)
{
    if (level < written.size())
        written[level] = true;
    // Changes to other levels start no rebuild. GenerateMipSubLevels sets the flags itself and
    // does not call back here, so there is no recursion.
    if (level == 0 && (usageFlags & D3DUSAGE_AUTOGENMIPMAP))
        GenerateMipSubLevels();
}

void Direct3DTexture9::GenerateMipSubLevels()
{
    if (storedLevelCount < 2 || !texture || !bindContext())
        return;
    getDevice()->flushGatheredDraws();
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Generated levels now have content; with the flag unset, a lock would hand out zeros instead
    // of reading them back.
    std::fill(written.begin(), written.end(), true);
}

} // namespace platform
