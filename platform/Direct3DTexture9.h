#pragma once
#include <memory>
#include <vector>

#include "platform/Direct3DFormat.h"
#include "platform/Direct3DResource9.h"

namespace platform {

class Direct3DSurface9;

// A 2D texture with its mip levels, in an OpenGL texture object. Rows are
// stored top row first, so texture coordinate v = 0 is the top of the image
// for uploaded pictures and for rendered ones alike.
//
// LockRect hands out the level's bytes in the Direct3D layout of the format
// (4 x 4 blocks for DXT1 to DXT5, the pitch counting one row of blocks);
// UnlockRect uploads the level. A level that was never written locks as zero
// bytes; a written one is read back first unless the lock discards it. A
// discarding lock of a whole level hands out memory as it is: the caller
// overwrites it.
//
// Textures made with D3DUSAGE_AUTOGENMIPMAP report one level (as Direct3D
// does) and keep a full chain inside, generated again whenever level 0
// changes (unlock, copy, or drawing into it ends).
class Direct3DTexture9 : public Direct3DResource9 {
public:
    UINT GetLevelCount() const;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC& desc) const;
    // The surface of a level; the same object while someone holds it. It
    // holds a reference on the texture.
    HRESULT GetSurfaceLevel(UINT level, Direct3DSurface9** surface);
    // `rect` null locks the whole level; flags D3DLOCK_DISCARD, READONLY,
    // NOSYSLOCK, DONOTWAIT are accepted. A level is locked once at a time.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT& locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    // A whole level written from bytes in the format's layout, rows of the
    // level's pitch: what a discarding lock filled with them and unlocked
    // does, without the copy.
    HRESULT writeLevel(UINT level, const uint8_t* bytes);
    void GenerateMipSubLevels();

    D3DFORMAT format() const { return info.format; }
    const Direct3DFormatInfo& formatInfo() const { return info; }
    DWORD usage() const { return usageFlags; }
    D3DPOOL pool() const { return memoryPool; }
    UINT width() const { return levelWidth; }
    UINT height() const { return levelHeight; }
    // Bytes of all levels the texture reports, as Direct3D sizes them.
    UINT64 byteSize() const;
    // Layer use: the OpenGL texture; a region of a level written from bytes
    // in the format's layout (whole blocks for DXT); a level changed.
    unsigned glTexture() const { return texture; }
    void uploadRegion(UINT level, UINT x, UINT y, UINT width, UINT height, const uint8_t* bytes, UINT pitch);
    void levelContentChanged(UINT level);

private:
    friend class Direct3DDevice9;
    friend class Direct3DSurface9;
    Direct3DTexture9(Direct3DDevice9& device, const Direct3DFormatInfo& info, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DPOOL pool);
    ~Direct3DTexture9() override;
    bool allocate();
    void freeDeviceObjects() override;
    void forgetSurface(const Direct3DSurface9* surface);
    bool readLevel(UINT level, uint8_t* bytes) const;

    struct Lock {
        bool active = false;
        bool readOnly = false;
        // The level's bytes, not cleared: filled by the read-back, zeroed,
        // or left to the caller.
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };

    const Direct3DFormatInfo& info;
    UINT levelWidth, levelHeight;
    UINT reportedLevelCount = 1;
    UINT storedLevelCount = 1;
    DWORD usageFlags;
    D3DPOOL memoryPool;
    unsigned texture = 0;
    std::vector<bool> written;
    std::vector<Lock> locks;
    std::vector<Direct3DSurface9*> surfaces;
};

} // namespace platform
