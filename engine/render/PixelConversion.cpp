/*
 * Converts pictures between Direct3D texture formats and a common B, G, R, A byte form, and scales
 * or halves them in that form. Uncompressed formats go through a table of channel masks, while DXT
 * formats go through 4 x 4 block coders, with stb doing most of the compression. Decoding and
 * encoding both look in the mask table first and fall back to the block path. Halving has an SSE2
 * path and a plain one that round alike, so the two can be mixed within a row.
 */
#include "engine/render/PixelConversion.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Our own copies of the block compressor and the resampler, so that nothing
// else linked into the program can clash with their symbols.
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace {

// An uncompressed format as bit masks over a little-endian pixel of `bytes`
// bytes. Luminance formats keep the luminance in the red mask.
struct TChannelLayout {
    D3DFORMAT format;
    int bytes;
    // A zero mask means the format lacks the channel. The bits of a mask must be contiguous,
    // because the conversions derive both the shift and the largest value from it.
    uint32_t red, green, blue, alpha;
    bool luminance;
};

// Masks apply to a pixel assembled lowest byte first, so 0x00FF0000 is the third byte in memory. X
// formats differ from their A twins only by the zero alpha mask. A format added here becomes
// convertible in both directions without further code, provided it fits in 32 bits.
constexpr TChannelLayout kLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, false},
    {D3DFMT_X8R8G8B8, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
    {D3DFMT_A8B8G8R8, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false},
    {D3DFMT_X8B8G8R8, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, false},
    {D3DFMT_R8G8B8, 3, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
    {D3DFMT_R5G6B5, 2, 0xF800, 0x07E0, 0x001F, 0, false},
    {D3DFMT_A1R5G5B5, 2, 0x7C00, 0x03E0, 0x001F, 0x8000, false},
    {D3DFMT_X1R5G5B5, 2, 0x7C00, 0x03E0, 0x001F, 0, false},
    {D3DFMT_A4R4G4B4, 2, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    {D3DFMT_X4R4G4B4, 2, 0x0F00, 0x00F0, 0x000F, 0, false},
    {D3DFMT_L8, 1, 0xFF, 0, 0, 0, true},
    {D3DFMT_A8L8, 2, 0x00FF, 0, 0, 0xFF00, true},
    {D3DFMT_A8, 1, 0, 0, 0, 0xFF, false},
};

const TChannelLayout* findLayout(D3DFORMAT format)
{
    for (const TChannelLayout& layout : kLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

bool isBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

bool isPremultiplied(D3DFORMAT format)
{
    return format == D3DFMT_DXT2 || format == D3DFMT_DXT4;
}

// A channel of `mask` widened to 8 bits with rounding; `absent` when the
// format has no such channel.
uint8_t expandChannel(uint32_t pixel, uint32_t mask, uint8_t absent)
{
    // Also keeps zero away from __builtin_ctz, whose result is undefined for it, and from the
    // division below.
    if (!mask)
        return absent;
    const int shift = __builtin_ctz(mask);
    const uint32_t maximum = mask >> shift;
    // Adding half the maximum rounds to nearest. With mask 0xF800 a stored 16 gives (16 * 255 +
    // 15) / 31 = 132, and a stored 31 gives exactly 255.
    return uint8_t((((pixel & mask) >> shift) * 255u + maximum / 2) / maximum);
}

uint32_t narrowChannel(uint8_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t maximum = mask >> shift;
    // The inverse of expandChannel, also rounded: 132 with a 5-bit mask gives (132 * 31 + 127) /
    // 255 = 16, the value it was widened from. An 8-bit mask leaves the value unchanged.
    return ((value * maximum + 127u) / 255u) << shift;
}

// Luminance with the weights of ITU-R BT.709, in 8.8 fixed point.
uint8_t luminanceOf(const uint8_t* bgra)
{
    // The weights add up to 256, so white stays 255: (255 * 256 + 128) >> 8. Changing one weight
    // means adjusting another, or the byte could overflow.
    return uint8_t((bgra[2] * 54u + bgra[1] * 183u + bgra[0] * 19u + 128u) >> 8);
}

void decodeLayoutPixel(const TChannelLayout& layout, uint32_t pixel, uint8_t* bgra)
{
    if (layout.luminance) {
        bgra[0] = bgra[1] = bgra[2] = expandChannel(pixel, layout.red, 0);
    } else {
        bgra[0] = expandChannel(pixel, layout.blue, 0);
        bgra[1] = expandChannel(pixel, layout.green, 0);
        bgra[2] = expandChannel(pixel, layout.red, 0);
    }
    // Absent alpha reads as opaque, whereas absent colours read as 0, so an alpha-only format
    // decodes to black with varying alpha.
    bgra[3] = expandChannel(pixel, layout.alpha, 255);
}

uint32_t encodeLayoutPixel(const TChannelLayout& layout, const uint8_t* bgra)
{
    // Channels with a zero mask contribute no bits, so the same expression serves formats without
    // alpha or without colours.
    uint32_t pixel = narrowChannel(bgra[3], layout.alpha);
    if (layout.luminance)
        return pixel | narrowChannel(luminanceOf(bgra), layout.red);
    return pixel | narrowChannel(bgra[2], layout.red) | narrowChannel(bgra[1], layout.green) |
           narrowChannel(bgra[0], layout.blue);
}

// A8R8G8B8 and X8R8G8B8 are the pixels' own layout: rows are copied.
bool isPixelLayout(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

void decodeLayout(const TChannelLayout& layout, const uint8_t* bytes, UINT pitch, TPixels& pixels)
{
    for (int y = 0; y < pixels.height; ++y) {
        // The pitch may exceed the bytes of a row, so source rows are located by pitch while the
        // picture's own rows are tightly packed.
        const uint8_t* row = bytes + size_t(y) * pitch;
        uint8_t* out = &pixels.bgra[size_t(y) * size_t(pixels.width) * 4];
        if (isPixelLayout(layout.format)) {
            std::memcpy(out, row, size_t(pixels.width) * 4);
            // The fourth byte of X8R8G8B8 carries no meaning, yet the copy brought it along; it
            // must become opaque before anyone reads it as alpha.
            if (!layout.alpha)
                for (int x = 0; x < pixels.width; ++x)
                    out[x * 4 + 3] = 255;
            continue;
        }
        for (int x = 0; x < pixels.width; ++x) {
            // Built byte by byte, which works for 3-byte pixels and needs no alignment. In R5G6B5
            // the bytes 0x1F, 0xF8 become 0xF81F: full red and blue, no green.
            uint32_t pixel = 0;
            for (int b = 0; b < layout.bytes; ++b)
                pixel |= uint32_t(row[x * layout.bytes + b]) << (8 * b);
            decodeLayoutPixel(layout, pixel, out + x * 4);
        }
    }
}

void encodeLayout(const TChannelLayout& layout, const TPixels& pixels, uint8_t* bytes, UINT pitch)
{
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* in = &pixels.bgra[size_t(y) * size_t(pixels.width) * 4];
        uint8_t* row = bytes + size_t(y) * pitch;
        if (isPixelLayout(layout.format)) {
            std::memcpy(row, in, size_t(pixels.width) * 4);
            if (!layout.alpha)
                for (int x = 0; x < pixels.width; ++x)
                    row[x * 4 + 3] = 255;
            continue;
        }
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t pixel = encodeLayoutPixel(layout, in + x * 4);
            for (int b = 0; b < layout.bytes; ++b)
                row[x * layout.bytes + b] = uint8_t(pixel >> (8 * b));
        }
    }
}

// ---- DXT blocks: 4 x 4 pixels; a 16-bit 565 colour pair and 2-bit indices,
// preceded in DXT2 to DXT5 by 8 bytes of alpha.

struct TRgb {
    int r, g, b;
};

TRgb unpack565(uint16_t colour)
{
    const int r = colour >> 11 & 31, g = colour >> 5 & 63, b = colour & 31;
    // Repeats the top bits in the freed low bits, so the range ends stay exact: 31 becomes 248 | 7
    // = 255, and 16 becomes 128 | 4 = 132.
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

uint16_t pack565(const TRgb& colour)
{
    // Rounds each channel to the nearest step. The rounding never reverses an order, which
    // encodeTransparentDxt1Block relies on.
    return uint16_t((colour.r * 31 + 127) / 255 << 11 | (colour.g * 63 + 127) / 255 << 5 | (colour.b * 31 + 127) / 255);
}

TRgb mix(const TRgb& a, const TRgb& b, int weightA, int weightB)
{
    const int total = weightA + weightB;
    // Division truncates: weights 2 and 1 over 255 and 0 give 170, weights 1 and 2 give 85.
    return {(a.r * weightA + b.r * weightB) / total, (a.g * weightA + b.g * weightB) / total,
            (a.b * weightA + b.b * weightB) / total};
}

uint16_t readU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// The colour part into 16 B, G, R, A pixels. In DXT1 a first colour not above
// the second selects three colours and transparent black.
void decodeColourBlock(const uint8_t* block, bool dxt1, uint8_t (*pixels)[4])
{
    const uint16_t c0 = readU16(block), c1 = readU16(block + 2);
    TRgb palette[4] = {unpack565(c0), unpack565(c1), {}, {}};
    // The order of the pair matters only in DXT1; the other formats use four colours whichever
    // value is larger.
    const bool threeColours = dxt1 && c0 <= c1;
    if (threeColours) {
        palette[2] = mix(palette[0], palette[1], 1, 1);
        palette[3] = {0, 0, 0};
    } else {
        palette[2] = mix(palette[0], palette[1], 2, 1);
        palette[3] = mix(palette[0], palette[1], 1, 2);
    }
    for (int i = 0; i < 16; ++i) {
        // Each index byte holds one row, leftmost pixel in the lowest bits: pixel 6 is row 1,
        // column 2, hence byte 5 shifted right by 4.
        const int index = block[4 + i / 4] >> (2 * (i % 4)) & 3;
        pixels[i][0] = uint8_t(palette[index].b);
        pixels[i][1] = uint8_t(palette[index].g);
        pixels[i][2] = uint8_t(palette[index].r);
        pixels[i][3] = threeColours && index == 3 ? 0 : 255;
    }
}

void decodeExplicitAlpha(const uint8_t* block, uint8_t (*pixels)[4])
{
    for (int i = 0; i < 16; ++i)
        pixels[i][3] = uint8_t((block[i / 2] >> (4 * (i % 2)) & 15) * 17);
}

void decodeInterpolatedAlpha(const uint8_t* block, uint8_t (*pixels)[4])
{
    const int a0 = block[0], a1 = block[1];
    int palette[8] = {a0, a1};
    // The order of the two end values selects the palette. A larger first value gives six steps
    // between them: 255 and 0 yield 218 at index 2. Otherwise there are four steps, and the last
    // two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (int k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
    } else {
        for (int k = 2; k < 6; ++k)
            palette[k] = ((6 - k) * a0 + (k - 1) * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are gathered
    // into one integer first.
    uint64_t indices = 0;
    for (int b = 0; b < 6; ++b)
        indices |= uint64_t(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i)
        pixels[i][3] = uint8_t(palette[indices >> (3 * i) & 7]);
}

void unpremultiply(uint8_t* bgra)
{
    // With zero alpha the original colour cannot be recovered, and dividing would fail, so the
    // colour stays as stored.
    if (bgra[3] == 0)
        return;
    // A colour of 64 at alpha 128 returns to (64 * 255 + 64) / 128 = 128. The limit catches
    // colours above their alpha, which lossy blocks can contain.
    for (int c = 0; c < 3; ++c)
        bgra[c] = uint8_t(std::min(255, (bgra[c] * 255 + bgra[3] / 2) / bgra[3]));
}

void decodeBlock(D3DFORMAT format, const uint8_t* block, uint8_t (*pixels)[4])
{
    if (format == D3DFMT_DXT1) {
        decodeColourBlock(block, true, pixels);
        return;
    }
    // Colours come first because their decoder also writes alpha 255, which the alpha half then
    // overwrites. Unpremultiplying must come last, as it needs the final alpha.
    decodeColourBlock(block + 8, false, pixels);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
        decodeExplicitAlpha(block, pixels);
    else
        decodeInterpolatedAlpha(block, pixels);
    if (isPremultiplied(format))
        for (int i = 0; i < 16; ++i)
            unpremultiply(pixels[i]);
}

int blockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

void decodeBlocks(D3DFORMAT format, const uint8_t* bytes, UINT pitch, TPixels& pixels)
{
    uint8_t block[16][4];
    // Block counts round up: a width of 5 takes two blocks, and the pixels of the second beyond
    // column 4 are dropped below. Here the pitch is the distance between rows of blocks, not of
    // pixels.
    for (int by = 0; by < (pixels.height + 3) / 4; ++by)
        for (int bx = 0; bx < (pixels.width + 3) / 4; ++bx) {
            decodeBlock(format, bytes + size_t(by) * pitch + size_t(bx) * size_t(blockBytes(format)), block);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < pixels.width && y < pixels.height)
                    std::memcpy(&pixels.bgra[(size_t(y) * size_t(pixels.width) + size_t(x)) * 4], block[i], 4);
            }
        }
}

// A DXT1 block with transparent pixels: the colour pair in ascending order
// selects the mode whose fourth index is transparent. Packing keeps the order
// of the channel-wise minimum and maximum, so the pair is ascending as made.
void encodeTransparentDxt1Block(const uint8_t* rgba, uint8_t* block)
{
    TRgb low{255, 255, 255}, high{0, 0, 0};
    bool anyOpaque = false;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = rgba + i * 4;
        // Pixels that will be transparent must not widen the colour range, which would cost the
        // visible ones precision.
        if (p[3] < 128)
            continue;
        anyOpaque = true;
        low = {std::min(low.r, int(p[0])), std::min(low.g, int(p[1])), std::min(low.b, int(p[2]))};
        high = {std::max(high.r, int(p[0])), std::max(high.g, int(p[1])), std::max(high.b, int(p[2]))};
    }
    // Without any opaque pixel both colours are 0. Equal values still select the three-colour
    // mode, and every index stays 3.
    const uint16_t c0 = anyOpaque ? pack565(low) : 0, c1 = anyOpaque ? pack565(high) : 0;
    const TRgb palette[3] = {unpack565(c0), unpack565(c1), mix(unpack565(c0), unpack565(c1), 1, 1)};
    std::memset(block, 0, 8);
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = rgba + i * 4;
        int index = 3;
        if (p[3] >= 128) {
            // Above any possible distance (3 * 255 * 255 = 195075), so the first palette entry is
            // always accepted.
            int best = 1 << 30;
            for (int k = 0; k < 3; ++k) {
                const int dr = palette[k].r - p[0], dg = palette[k].g - p[1], db = palette[k].b - p[2];
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < best) {
                    best = distance;
                    index = k;
                }
            }
        }
        block[4 + i / 4] = uint8_t(block[4 + i / 4] | index << (2 * (i % 4)));
    }
}

void encodeExplicitAlpha(const uint8_t* rgba, uint8_t* block)
{
    std::memset(block, 0, 8);
    // Rounds to 4 bits: 128 gives (128 * 15 + 127) / 255 = 8, which decodes as 136. The bits are
    // merged with OR, hence the clearing above.
    for (int i = 0; i < 16; ++i)
        block[i / 2] = uint8_t(block[i / 2] | ((rgba[i * 4 + 3] * 15 + 127) / 255) << (4 * (i % 2)));
}

void encodeBlock(D3DFORMAT format, uint8_t* rgba, uint8_t* block)
{
    // Multiplies the caller's buffer in place, so it must be filled anew for each block.
    if (isPremultiplied(format))
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                rgba[i * 4 + c] = uint8_t((rgba[i * 4 + c] * rgba[i * 4 + 3] + 127) / 255);
    switch (format) {
    case D3DFMT_DXT1: {
        bool transparent = false;
        for (int i = 0; i < 16; ++i)
            transparent = transparent || rgba[i * 4 + 3] < 128;
        // A single pixel below 128 sends the whole block to the three-colour encoder, since only
        // that mode has a transparent index.
        if (transparent)
            encodeTransparentDxt1Block(rgba, block);
        else
            stb_compress_dxt_block(block, rgba, 0, STB_DXT_NORMAL);
        break;
    }
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        encodeExplicitAlpha(rgba, block);
        stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_NORMAL);
        break;
    default:
        // DXT4 and DXT5. The flag 1 makes stb write 16 bytes with the alpha half first; with 0 it
        // writes just the 8 colour bytes, so the explicit-alpha case places them itself.
        stb_compress_dxt_block(block, rgba, 1, STB_DXT_NORMAL);
        break;
    }
}

// Blocks past the picture's right or bottom edge repeat its last column or row.
void encodeBlocks(D3DFORMAT format, const TPixels& pixels, uint8_t* bytes, UINT pitch)
{
    uint8_t rgba[16 * 4];
    for (int by = 0; by < (pixels.height + 3) / 4; ++by)
        for (int bx = 0; bx < (pixels.width + 3) / 4; ++bx) {
            for (int i = 0; i < 16; ++i) {
                // With a width of 5, the second block reads column 4 for all four of its columns,
                // so the padding adds no foreign colours to the compression.
                const int x = std::min(bx * 4 + i % 4, pixels.width - 1), y = std::min(by * 4 + i / 4, pixels.height - 1);
                const uint8_t* p = &pixels.bgra[(size_t(y) * size_t(pixels.width) + size_t(x)) * 4];
                // stb expects R, G, B, A order, so red and blue trade places.
                rgba[i * 4 + 0] = p[2];
                rgba[i * 4 + 1] = p[1];
                rgba[i * 4 + 2] = p[0];
                rgba[i * 4 + 3] = p[3];
            }
            encodeBlock(format, rgba, bytes + size_t(by) * pitch + size_t(bx) * size_t(blockBytes(format)));
        }
}

} // namespace

bool isConvertibleFormat(D3DFORMAT format)
{
    return findLayout(format) || isBlockFormat(format);
}

bool decodePixels(D3DFORMAT format, const uint8_t* bytes, UINT pitch, int width, int height, TPixels& pixels)
{
    const TChannelLayout* layout = findLayout(format);
    // Rejected before the output is touched, so on failure the caller's picture keeps its
    // contents.
    if ((!layout && !isBlockFormat(format)) || width <= 0 || height <= 0)
        return false;
    pixels.width = width;
    pixels.height = height;
    pixels.bgra.assign(size_t(width) * size_t(height) * 4, 0);
    if (layout)
        decodeLayout(*layout, bytes, pitch, pixels);
    else
        decodeBlocks(format, bytes, pitch, pixels);
    return true;
}

// The destination must hold `pitch` bytes for each pixel row, or for each row of blocks, (height +
// 3) / 4 of them, in a DXT format. Its size is not checked here.
bool encodePixels(const TPixels& pixels, D3DFORMAT format, uint8_t* bytes, UINT pitch)
{
    const TChannelLayout* layout = findLayout(format);
    if (!layout && !isBlockFormat(format))
        return false;
    if (layout)
        encodeLayout(*layout, pixels, bytes, pitch);
    else
        encodeBlocks(format, pixels, bytes, pitch);
    return true;
}

// `source` and `scaled` must be different objects, because the output is resized and cleared
// before the source is read. Strides are given in bytes, and the linear colour space setting means
// no gamma conversion takes place.
bool resizePixels(const TPixels& source, int width, int height, TPixels& scaled)
{
    scaled.width = width;
    scaled.height = height;
    scaled.bgra.assign(size_t(width) * size_t(height) * 4, 0);
    // No alpha weighting: colours under transparent pixels keep their weight,
    // as the loader's filters treat the four channels alike.
    return stbir_resize_uint8_generic(source.bgra.data(), source.width, source.height, source.width * 4, scaled.bgra.data(),
                                      width, height, width * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                      STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr) == 1;
}

namespace {

// The rounded mean of four pixels, channel by channel: two channels at a time
// in the 16-bit halves of a word, where four bytes and the rounding fit.
uint32_t meanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    constexpr uint32_t kHalves = 0x00FF00FFu, kRounding = 0x00020002u;
    // Four bytes plus the rounding reach at most 1022, so no carry enters the neighbouring
    // channel. Values 10, 11, 11, 11 give 45 >> 2 = 11.
    const uint32_t even = (a & kHalves) + (b & kHalves) + (c & kHalves) + (d & kHalves) + kRounding;
    const uint32_t odd = (a >> 8 & kHalves) + (b >> 8 & kHalves) + (c >> 8 & kHalves) + (d >> 8 & kHalves) + kRounding;
    // The shift pushes low bits of the upper half into the lower one; the mask removes them.
    return (even >> 2 & kHalves) | (odd >> 2 & kHalves) << 8;
}

uint32_t pixelAt(const uint8_t* bgra, size_t index)
{
    uint32_t pixel;
    // Copied because the bytes need not be aligned for a word. Byte order does not matter: each
    // byte is averaged alone and written back to its own place.
    std::memcpy(&pixel, bgra + index * 4, 4);
    return pixel;
}

#ifdef __SSE2__
// Two pixels of the half row from four pixels of each of two rows: the
// channels widened to 16 bits, summed, rounded and narrowed again.
void halveFourPixels(const uint8_t* top, const uint8_t* bottom, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
    const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
    // `left` holds the column sums of pixels 0 and 1, `right` those of 2 and 3. Regrouping them as
    // 0, 2 and 1, 3 lets one addition form both 2 x 2 sums.
    const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
    const __m128i means = _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(means, zero));
}
#endif

} // namespace

// Both sides must be at least 1, since a pixel is read in any case. An odd last column or row is
// left out: a width of 5 gives 2 pixels, made from columns 0 to 3.
TPixels halvePixels(const uint8_t* bgra, int width, int height)
{
    TPixels half;
    half.width = std::max(1, width / 2);
    half.height = std::max(1, height / 2);
    half.bgra.resize(size_t(half.width) * size_t(half.height) * 4);
    // A side of one pixel averages that pixel with itself.
    const size_t right = width > 1 ? 1 : 0, below = height > 1 ? size_t(width) : 0;
    const size_t stepX = width > 1 ? 2 : 1, stepY = height > 1 ? 2 * size_t(width) : size_t(width);
    uint8_t* out = half.bgra.data();
    for (int y = 0; y < half.height; ++y) {
        size_t at = size_t(y) * stepY;
        int x = 0;
#ifdef __SSE2__
        // The wide path needs a real neighbour in both directions. Its loop condition keeps the
        // 16-byte loads inside the row, and an odd last output pixel falls to the loop below,
        // which continues from the same positions.
        if (right && below)
            for (; x + 2 <= half.width; x += 2, at += 4, out += 8)
                halveFourPixels(bgra + at * 4, bgra + (at + below) * 4, out);
#endif
        for (; x < half.width; ++x, at += stepX, out += 4) {
            const uint32_t mean = meanOfFour(pixelAt(bgra, at), pixelAt(bgra, at + right), pixelAt(bgra, at + below),
                                             pixelAt(bgra, at + below + right));
            std::memcpy(out, &mean, 4);
        }
    }
    return half;
}

TPixels halvePixels(const TPixels& source)
{
    return halvePixels(source.bgra.data(), source.width, source.height);
}
