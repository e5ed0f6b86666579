#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Direct3DTypes.h"

namespace platform {

// How a Direct3D pixel format is stored in OpenGL, and its byte layout as
// Direct3D defines it (what LockRect hands out).
struct Direct3DFormatInfo {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    unsigned internalFormat = 0; // GL sized internal format
    unsigned pixelFormat = 0;    // GL client format (0 for compressed formats)
    unsigned pixelType = 0;      // GL client type (0 for compressed formats)
    // GL swizzle of red, green, blue, alpha (L8 reads red everywhere, A8 and
    // the X formats fill in the missing channels as Direct3D does).
    int swizzle[4] = {0, 0, 0, 0};
    UINT bytesPerPixel = 0; // 0 for compressed formats
    UINT bytesPerBlock = 0; // 4 x 4 blocks of the DXT formats, else 0
    bool renderable = false;
    bool depth = false;   // depth (and stencil) formats serve depth-stencil surfaces only
    bool stencil = false;
    bool isCompressed() const { return bytesPerBlock != 0; }
};

// The description of a format usable for textures and surfaces; null for the
// formats the layer does not offer (palettes, FourCC codes other than DXT1 to
// DXT5). DXT2 and DXT4 are stored as DXT3 and DXT5: OpenGL
// has no premultiplied variants, and the blocks are the same.
const Direct3DFormatInfo* findFormatInfo(D3DFORMAT format);

// Bytes from one row (of pixels, or of 4 x 4 blocks) to the next.
UINT formatPitch(const Direct3DFormatInfo& info, UINT width);
// Rows of a level: pixel rows, or rows of blocks.
UINT formatRows(const Direct3DFormatInfo& info, UINT height);
// Bytes of a level of that size: pitch x rows.
UINT formatLevelBytes(const Direct3DFormatInfo& info, UINT width, UINT height);
// Level sizes halve down to 1.
inline UINT levelExtent(UINT size, UINT level) { return size >> level ? size >> level : 1; }
// Sets the bits an X format leaves unused (the X of X8R8G8B8), which OpenGL
// stores like alpha, to ones: read-backs then hold what Direct3D shows.
void fillUnusedBits(const Direct3DFormatInfo& info, uint8_t* bytes, size_t size);
// Levels of a full chain down to 1 x 1.
UINT fullChainLevels(UINT width, UINT height);

} // namespace platform
