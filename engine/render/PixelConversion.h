#pragma once
#include <cstdint>
#include <vector>

#include "platform/Direct3DTypes.h"

// A picture in 32-bit pixels of B, G, R, A bytes (the memory layout of
// A8R8G8B8), top row first. Every texture file is brought to this form before
// it is scaled, mip-mapped and stored in a texture's own format.
struct TPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// Whether pixels convert from and to the format: the 8-, 16-, 24- and 32-bit
// RGB, luminance and alpha formats of textures, and DXT1 to DXT5.
bool isConvertibleFormat(D3DFORMAT format);

// Reads `width` x `height` pixels stored in the format's texture layout, rows
// (of pixels, or of 4 x 4 blocks) `pitch` bytes apart. Missing channels read
// as Direct3D samples them: no alpha is opaque, luminance fills red, green and
// blue. DXT2 and DXT4 hold premultiplied colours and are read back unmultiplied.
// False for a format that does not convert.
bool decodePixels(D3DFORMAT format, const uint8_t* bytes, UINT pitch, int width, int height, TPixels& pixels);

// Stores the pixels in the format's layout at `bytes`, rows `pitch` bytes
// apart; compressed formats are encoded block by block (DXT1 keeps pixels
// with alpha below 128 transparent). False for a format that does not convert.
bool encodePixels(const TPixels& pixels, D3DFORMAT format, uint8_t* bytes, UINT pitch);

// The picture scaled to the size with a triangle filter, as the texture loader
// scales a picture to a texture of another size. False when out of memory.
bool resizePixels(const TPixels& source, int width, int height, TPixels& scaled);

// The next mip level: half the size (at least 1), each pixel the mean of the
// source pixels it covers.
TPixels halvePixels(const TPixels& source);
// The same of B, G, R, A bytes in rows of `width` pixels.
TPixels halvePixels(const uint8_t* bgra, int width, int height);
