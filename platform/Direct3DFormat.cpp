/*
 * Maps the Direct3D pixel formats it offers to their OpenGL storage, channel swizzle and byte
 * sizes through one constant table, and does the layout arithmetic built on it. Three small
 * builders fill the rows for plain, block-compressed and depth formats. Callers look a row up with
 * findFormatInfo and hand it to the pitch, row, size and fill functions, which read nothing but
 * that row and their arguments. There is no mutable state, so the lookup is the one step that has
 * to come first.
 */
#include "platform/Direct3DFormat.h"

#include <epoxy/gl.h>

namespace platform {

namespace {

constexpr int R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

Direct3DFormatInfo colour(D3DFORMAT format, GLenum internal, GLenum pixelFormat, GLenum type, UINT bytes, bool renderable,
                          int r = R, int g = G, int b = B, int a = A)
{
    Direct3DFormatInfo info;
    info.format = format;
    info.internalFormat = internal;
    info.pixelFormat = pixelFormat;
    info.pixelType = type;
    info.swizzle[0] = r;
    info.swizzle[1] = g;
    info.swizzle[2] = b;
    info.swizzle[3] = a;
    info.bytesPerPixel = bytes;
    info.renderable = renderable;
    return info;
}

// Client format, client type and bytes per pixel stay 0. The nonzero block size is what makes
// isCompressed() true and so switches the functions below to counting blocks.
Direct3DFormatInfo compressed(D3DFORMAT format, GLenum internal, UINT blockBytes)
{
    Direct3DFormatInfo info = colour(format, internal, 0, 0, 0, false);
    info.bytesPerBlock = blockBytes;
    return info;
}

// bytesPerPixel stays 0, so formatPitch and formatLevelBytes answer 0 for depth formats.
Direct3DFormatInfo depth(D3DFORMAT format, GLenum internal, bool stencil)
{
    Direct3DFormatInfo info = colour(format, internal, 0, 0, 0, true);
    info.depth = true;
    info.stencil = stencil;
    return info;
}

// In memory, Direct3D's ARGB formats are little-endian words: B, G, R, A bytes
// for A8R8G8B8, which OpenGL reads as BGRA with the reversed packed types.
const Direct3DFormatInfo kFormats[] = {
    colour(D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true),
    colour(D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, R, G, B, ONE),
    colour(D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, true),
    colour(D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, true, R, G, B, ONE),
    colour(D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false),
    colour(D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true),
    colour(D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true),
    colour(D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, R, G, B, ONE),
    colour(D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true),
    colour(D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true, R, G, B, ONE),
    colour(D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true),
    colour(D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true),
    colour(D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, true, R, G, ONE, ONE),
    colour(D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, R, R, R, ONE),
    colour(D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, ZERO, ZERO, ZERO, R),
    colour(D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, R, R, R, G),
    colour(D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, R, R, R, ONE),
    compressed(D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8),
    compressed(D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16),
    compressed(D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16),
    compressed(D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16),
    compressed(D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16),
    depth(D3DFMT_D16, GL_DEPTH_COMPONENT16, false),
    depth(D3DFMT_D24X8, GL_DEPTH_COMPONENT24, false),
    depth(D3DFMT_D32, GL_DEPTH_COMPONENT32, false),
    depth(D3DFMT_D24S8, GL_DEPTH24_STENCIL8, true),
};

} // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const Direct3DFormatInfo* findFormatInfo(D3DFORMAT format)
{
    for (const Direct3DFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

UINT formatPitch(const Direct3DFormatInfo& info, UINT width)
{
    // A partial block counts as a whole one: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks
    // of 8 bytes, 16 in all. Other rows are packed without padding, so 3 pixels of R8G8B8 take 9
    // bytes.
    if (info.isCompressed())
        return ((width + 3) / 4) * info.bytesPerBlock;
    return width * info.bytesPerPixel;
}

UINT formatRows(const Direct3DFormatInfo& info, UINT height)
{
    return info.isCompressed() ? (height + 3) / 4 : height;
}

UINT formatLevelBytes(const Direct3DFormatInfo& info, UINT width, UINT height)
{
    return formatPitch(info, width) * formatRows(info, height);
}

void fillUnusedBits(const Direct3DFormatInfo& info, uint8_t* bytes, size_t size)
{
    switch (info.format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
        // Byte 3 of a little-endian 32-bit pixel holds its top eight bits, the X channel.
        for (size_t i = 3; i < size; i += 4)
            bytes[i] = 0xFF;
        break;
    case D3DFMT_X1R5G5B5:
        // The X bit is the top bit of the 16-bit word, which lies in the odd byte; the OR keeps
        // the colour bits beside it.
        for (size_t i = 1; i < size; i += 2)
            bytes[i] |= 0x80;
        break;
    case D3DFMT_X4R4G4B4:
        for (size_t i = 1; i < size; i += 2)
            bytes[i] |= 0xF0;
        break;
    default:
        break;
    }
}

UINT fullChainLevels(UINT width, UINT height)
{
    // Counts the halvings of the larger side: 640 x 480 goes 640, 320, 160, 80, 40, 20, 10, 5, 2,
    // 1, which is 10 levels.
    UINT levels = 1;
    for (UINT size = width > height ? width : height; size > 1; size >>= 1)
        ++levels;
    return levels;
}

} // namespace platform
