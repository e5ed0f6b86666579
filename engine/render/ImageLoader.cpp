/*
 * Turns the bytes of DDS, TGA, PNG, JPEG and BMP pictures into a TImage, and a TImage into a
 * Direct3D 9 texture. The first bytes choose the reader; DDS levels are kept as stored, while the
 * other kinds are decoded to one level of B, G, R, A rows. Headers are checked before pixel
 * buffers are sized from them, and for stb_image extra checks run over the raw bytes before it
 * decodes. Reading only the information shares these header parsers, so it reports the size and
 * format that decoding would. Building a texture copies the levels that match it and filters the
 * others. Failures return false or a failed HRESULT, with a text in `error` that has no subject,
 * such as "is empty".
 */
#include "engine/render/ImageLoader.h"

#include "engine/render/PixelConversion.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFormat.h"
#include "platform/Direct3DTexture9.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

// Only the three formats we take from stb_image are compiled in, files are
// read by us, and the symbols stay private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Must stay in step with kMaxSide, so that stb_image and checkPictureSize refuse the same sides.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

namespace {

// Bounds far above any texture the game uses: a header that promises more is
// taken as damaged and never allocated.
constexpr int kMaxSide = 16384;
// 67,108,864 pixels, or 256 MiB at four bytes each. 16384 x 4096 just fits, while 16384 x 16384 is
// refused although both sides are allowed.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
// 256 MiB. This also keeps a size that passed checkFileSize within the int that stb_image takes
// for its length.
constexpr size_t kMaxFileBytes = size_t(256) << 20;
// Enough for the header of every kind but a JPEG with large metadata, which
// is then read whole.
constexpr size_t kInfoPrefixBytes = 64 * 1024;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

std::string sizeText(int width, int height)
{
    return intToString(width) + " x " + intToString(height);
}

// The product is taken in 64 bits. Later code relies on this bound: width * height * 4 is at most
// 2^28, which fits size_t even when that has 32 bits.
bool checkPictureSize(int width, int height, std::string& error)
{
    if (width <= 0 || height <= 0) {
        error = "has no pixels (" + sizeText(width, height) + ")";
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels) {
        error = "is too large (" + sizeText(width, height) + ")";
        return false;
    }
    return true;
}

// Runs before kindOf in both public readers, as an empty input would otherwise be taken for a TGA
// file.
bool checkFileSize(size_t size, std::string& error)
{
    if (size == 0) {
        error = "is empty";
        return false;
    }
    if (size > kMaxFileBytes) {
        error = "is too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    return true;
}

// `needed` has 64 bits because a header can promise more than a 32-bit size_t can count.
std::string truncation(uint64_t needed, size_t present)
{
    return "is truncated: " + std::to_string(needed) + " bytes needed, " + std::to_string(present) + " present";
}

// Little-endian, put together byte by byte so that neither the alignment of `bytes` nor the host's
// byte order matters. 7C 00 00 00 gives 124. The caller makes sure that four bytes are present.
uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

int readHeaderU16(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// The decoded B, G, R, A rows become the image's one level, moved rather
// than copied: they are the picture's largest buffer.
void keepDecodedPixels(TImage& image, std::vector<uint8_t>& bgra)
{
    // The stored format can differ from info.format: a 24-bit TGA picture reports X8R8G8B8 but is
    // held as A8R8G8B8. Code that reads `levels` must go by storedFormat.
    image.storedFormat = D3DFMT_A8R8G8B8;
    image.levels.clear();
    image.levels.push_back(std::move(bgra));
}

enum class EFileKind { Dds, Png, Jpeg, Bmp, Tga };

// The kind comes from the content, never from a file name. TGA has no signature at its start, so
// it takes whatever is left, and parseTgaHeader then refuses what is not a TGA picture.
EFileKind kindOf(const uint8_t* data, size_t size)
{
    // The length is tested before the comparison, so that an input shorter than a signature is not
    // read past its end.
    auto startsWith = [&](const char* magic, size_t length) { return size >= length && std::memcmp(data, magic, length) == 0; };
    if (startsWith("DDS ", 4))
        return EFileKind::Dds;
    if (startsWith("\x89PNG", 4))
        return EFileKind::Png;
    if (startsWith("\xFF\xD8\xFF", 3))
        return EFileKind::Jpeg;
    if (startsWith("BM", 2))
        return EFileKind::Bmp;
    return EFileKind::Tga;
}

// ---- TGA

constexpr size_t kTgaHeaderBytes = 18;
// Added to the image type of a run-length picture: type 10 is type 2 packed, and type 11 is type 3
// packed.
constexpr uint8_t kTgaRunLength = 8;
constexpr uint8_t kTgaRightToLeft = 0x10;
constexpr uint8_t kTgaTopToBottom = 0x20;

// What the later steps need from the header. imageType keeps its run-length bit, bytesPerPixel is
// the size in the file rather than in memory, and pixelOffset counts from the start of the file.
struct TTgaLayout {
    int imageType = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    uint8_t descriptor = 0;
    size_t pixelOffset = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// 24-bit pictures become X8R8G8B8 as Direct3D hardware has no 24-bit textures;
// 16-bit ones keep their alpha bit only when the descriptor counts it.
D3DFORMAT tgaFormat(int bitsPerPixel, uint8_t descriptor)
{
    switch (bitsPerPixel) {
    case 8:
        return D3DFMT_L8;
    case 15:
        return D3DFMT_X1R5G5B5;
    case 16:
        return (descriptor & 0x0F) ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    case 24:
        return D3DFMT_X8R8G8B8;
    default:
        return D3DFMT_A8R8G8B8;
    }
}

// The layout is filled in while the checks go on, so its contents count only when the answer is
// true.
bool parseTgaHeader(const uint8_t* data, size_t size, TTgaLayout& layout, std::string& error)
{
    if (size < kTgaHeaderBytes) {
        error = truncation(kTgaHeaderBytes, size);
        return false;
    }
    const int idLength = data[0], colourMapType = data[1], mapLength = readHeaderU16(data + 5), mapEntryBits = data[7];
    const int bitsPerPixel = data[16];
    layout.imageType = data[2];
    layout.width = readHeaderU16(data + 12);
    layout.height = readHeaderU16(data + 14);
    layout.descriptor = data[17];
    // With the run-length bit cleared, packed and plain pictures go through the same tests: 1 is
    // colour-mapped, 2 true colour, 3 greyscale.
    const int baseType = layout.imageType & ~kTgaRunLength;
    if (baseType == 1) {
        error = "is a colour-mapped TGA picture, which is not read";
        return false;
    }
    if (baseType != 2 && baseType != 3) {
        error = "is not a texture file (TGA image type " + intToString(layout.imageType) + ")";
        return false;
    }
    if (colourMapType > 1) {
        error = "has an invalid TGA colour map type " + intToString(colourMapType);
        return false;
    }
    const bool depthFits = baseType == 3 ? bitsPerPixel == 8
                                         : bitsPerPixel == 15 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (!depthFits) {
        error = "has " + intToString(bitsPerPixel) + " bits per pixel, which a TGA picture of type " + intToString(layout.imageType) +
                " cannot have";
        return false;
    }
    if (!checkPictureSize(layout.width, layout.height, error))
        return false;
    // A colour map that true-colour pictures may carry is skipped.
    const size_t mapBytes = colourMapType ? size_t(mapLength) * size_t((mapEntryBits + 7) / 8) : 0;
    // The pixels follow the header, the identification text and the colour map. With 5 bytes of
    // text and 256 map entries of 24 bits, that is 18 + 5 + 768 = 791.
    layout.pixelOffset = kTgaHeaderBytes + size_t(idLength) + mapBytes;
    // readTgaPixels subtracts this offset from the size, so it must not lie past the end. An
    // offset equal to the size passes here and fails there for want of pixels.
    if (layout.pixelOffset > size) {
        error = truncation(layout.pixelOffset, size);
        return false;
    }
    // Rounded up to whole bytes, so a 15-bit pixel takes two.
    layout.bytesPerPixel = (bitsPerPixel + 7) / 8;
    layout.format = tgaFormat(bitsPerPixel, layout.descriptor);
    return true;
}

// The pixels in file order: in the file itself, or expanded from the
// run-length packets into `expanded`.
const uint8_t* readTgaPixels(const uint8_t* data, size_t size, const TTgaLayout& layout, std::vector<uint8_t>& expanded,
                             std::string& error)
{
    const size_t pixelSize = size_t(layout.bytesPerPixel), total = size_t(layout.width) * size_t(layout.height);
    const uint8_t* at = data + layout.pixelOffset;
    const uint8_t* end = data + size;
    if (!(layout.imageType & kTgaRunLength)) {
        if (size_t(end - at) < total * pixelSize) {
            error = truncation(layout.pixelOffset + total * pixelSize, size);
            return nullptr;
        }
        // Points into the caller's bytes without a copy, so they must outlive the use of the
        // pixels.
        return at;
    }
    // A packet of one count byte and at least one pixel gives at most 128
    // pixels: a header promising more than the packets left can hold is
    // refused before anything is allocated.
    const size_t packetsRoom = size_t(end - at) / (1 + pixelSize);
    // A 256 x 256 picture has 65536 pixels and needs at least 512 packets; at 24 bits these take
    // at least 2048 bytes.
    if (total > packetsRoom * 128) {
        error = "is truncated: " + std::to_string(end - at) + " bytes of run-length packets cannot hold " +
                sizeText(layout.width, layout.height) + " pixels";
        return nullptr;
    }
    expanded.resize(total * pixelSize);
    for (size_t done = 0; done < total;) {
        if (at == end) {
            error = "is truncated: the run-length packets end after " + std::to_string(done) + " of " + std::to_string(total) + " pixels";
            return nullptr;
        }
        const uint8_t packet = *at++;
        // The low seven bits hold the count less one and the top bit marks a repeated pixel: 0x82
        // is one pixel written three times, 0x02 is three pixels stored one after another.
        const size_t count = size_t(packet & 0x7F) + 1;
        // Measured against the whole picture rather than the row, so a packet may run on from one
        // row into the next.
        if (count > total - done) {
            error = "has a run-length packet that runs past the picture's last pixel";
            return nullptr;
        }
        // A repeating packet carries a single pixel however many it gives.
        const size_t needed = packet & 0x80 ? pixelSize : count * pixelSize;
        if (size_t(end - at) < needed) {
            error = "is truncated inside a run-length packet";
            return nullptr;
        }
        uint8_t* out = &expanded[done * pixelSize];
        if (packet & 0x80) {
            for (size_t i = 0; i < count; ++i)
                std::memcpy(out + i * pixelSize, at, pixelSize);
        } else {
            std::memcpy(out, at, needed);
        }
        at += needed;
        done += count;
    }
    // The pointer goes into the caller's vector and is valid only until that is resized or
    // destroyed.
    return expanded.data();
}

// Writes one file pixel as B, G, R, A. Grey is repeated in the three colours, and the formats
// without alpha become opaque, so the output can be used as A8R8G8B8 whatever the depth was.
void tgaPixelToBgra(const uint8_t* in, int bytesPerPixel, bool alphaBit, uint8_t* out)
{
    switch (bytesPerPixel) {
    case 1:
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
        break;
    case 2: {
        const int value = readHeaderU16(in);
        const int r = value >> 10 & 31, g = value >> 5 & 31, b = value & 31;
        // The top bits of each five-bit value are repeated below it, so that the full range is
        // reached: 31 becomes 255, 16 becomes 132 and 0 stays 0. A plain shift would stop at 248.
        out[0] = uint8_t(b << 3 | b >> 2);
        out[1] = uint8_t(g << 3 | g >> 2);
        out[2] = uint8_t(r << 3 | r >> 2);
        // The condition is the whole `||` expression: without an alpha bit the pixel is opaque,
        // otherwise bit 15 chooses between 255 and 0.
        out[3] = !alphaBit || (value & 0x8000) ? 255 : 0;
        break;
    }
    case 3:
        std::memcpy(out, in, 3);
        out[3] = 255;
        break;
    default:
        std::memcpy(out, in, 4);
        break;
    }
}

// Parses the header, finds or expands the pixels, then writes them top row first and left to
// right, whatever order the file used. `expanded` lives here because filePixels may point into it.
bool decodeTga(const uint8_t* data, size_t size, TImage& image, std::string& error)
{
    TTgaLayout layout;
    std::vector<uint8_t> expanded;
    const uint8_t* filePixels = nullptr;
    // The order matters: readTgaPixels trusts the layout that parseTgaHeader has just checked.
    if (!parseTgaHeader(data, size, layout, error) || !(filePixels = readTgaPixels(data, size, layout, expanded, error)))
        return false;
    // The descriptor bit set means top row first, so a picture without it is stored bottom row
    // first.
    const bool bottomUp = !(layout.descriptor & kTgaTopToBottom), rightToLeft = layout.descriptor & kTgaRightToLeft;
    const bool alphaBit = layout.format == D3DFMT_A1R5G5B5;
    const size_t fileRowBytes = size_t(layout.width) * size_t(layout.bytesPerPixel), rowBytes = size_t(layout.width) * 4;
    std::vector<uint8_t> bgra;
    if (layout.bytesPerPixel == 4 && !rightToLeft) {
        // Already B, G, R, A in rows: copied whole (not cleared first), rows
        // turned over in place for a bottom-up picture.
        bgra.assign(filePixels, filePixels + rowBytes * size_t(layout.height));
        // Only half the rows are visited, as each swap settles two. With five rows, 0 changes with
        // 4 and 1 with 3, while the middle one stays; going on further would undo the swaps.
        for (int row = 0; bottomUp && row < layout.height / 2; ++row)
            std::swap_ranges(bgra.begin() + std::ptrdiff_t(size_t(row) * rowBytes), bgra.begin() + std::ptrdiff_t(size_t(row + 1) * rowBytes),
                             bgra.begin() + std::ptrdiff_t(size_t(layout.height - 1 - row) * rowBytes));
        image.info = {layout.width, layout.height, 1, layout.format};
        keepDecodedPixels(image, bgra);
        return true;
    }
    bgra.resize(rowBytes * size_t(layout.height));
    for (int row = 0; row < layout.height; ++row) {
        const uint8_t* in = filePixels + size_t(row) * fileRowBytes;
        // In a bottom-up picture of four rows, file row 0 lands in row 3 and file row 3 in row 0.
        uint8_t* out = &bgra[size_t(bottomUp ? layout.height - 1 - row : row) * rowBytes];
        for (int column = 0; column < layout.width; ++column) {
            const int x = rightToLeft ? layout.width - 1 - column : column;
            tgaPixelToBgra(in + size_t(column) * size_t(layout.bytesPerPixel), layout.bytesPerPixel, alphaBit, out + size_t(x) * 4);
        }
    }
    image.info = {layout.width, layout.height, 1, layout.format};
    keepDecodedPixels(image, bgra);
    return true;
}

// ---- DDS

constexpr size_t kDdsHeaderBytes = 128; // magic and the 124-byte header
// The same value as kDdsLuminance, but in another word: this one is tested in the header flags at
// byte 8, that one in the pixel-format flags at byte 80.
constexpr uint32_t kDdsMipMapCount = 0x20000;
constexpr uint32_t kDdsAlphaPixels = 0x1;
constexpr uint32_t kDdsAlphaOnly = 0x2;
constexpr uint32_t kDdsFourCC = 0x4;
constexpr uint32_t kDdsRgb = 0x40;
constexpr uint32_t kDdsLuminance = 0x20000;
// This flag and kDdsVolume are tested in the capabilities word at byte 112.
constexpr uint32_t kDdsCubeMap = 0x200;
constexpr uint32_t kDdsVolume = 0x200000;

// The pixel-format fields as the file gives them. parseDdsHeader fills them by position, so the
// order of the fields must match its list.
struct TDdsMasks {
    uint32_t flags, bits, red, green, blue, alpha;
};

// The uncompressed layouts read, by their pixel-format masks. The kind flag
// is compared as RGB, luminance or alpha-only; alpha counts only with its flag.
struct TDdsLayout {
    D3DFORMAT format;
    uint32_t kind, bits, red, green, blue, alpha;
};

// No two rows match the same masks, so their order does not matter. The usual 32-bit RGB masks
// with alpha 0xFF000000 give A8R8G8B8 when the alpha flag is set and X8R8G8B8 when it is not.
// decodeDds needs each format listed here to be known to platform::findFormatInfo.
constexpr TDdsLayout kDdsLayouts[] = {
    {D3DFMT_A8R8G8B8, kDdsRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, kDdsRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, kDdsRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, kDdsRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_R8G8B8, kDdsRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, kDdsRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, kDdsRgb, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_X1R5G5B5, kDdsRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, kDdsRgb, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_X4R4G4B4, kDdsRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_L8, kDdsLuminance, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, kDdsLuminance, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_A8, kDdsAlphaOnly, 8, 0, 0, 0, 0xFF},
};

// The Direct3D values of the DXT formats are their four-character codes, so they compare directly
// with the header's word. Other codes give D3DFMT_UNKNOWN, which the caller refuses.
D3DFORMAT ddsFourCCFormat(uint32_t fourCC)
{
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
        if (fourCC == uint32_t(format))
            return format;
    return D3DFMT_UNKNOWN;
}

D3DFORMAT ddsMaskFormat(const TDdsMasks& masks)
{
    // Kept as a combination and compared for equality, so a header that sets two of these flags
    // matches no row.
    const uint32_t kind = masks.flags & (kDdsRgb | kDdsLuminance | kDdsAlphaOnly);
    // Without an alpha flag the file's alpha mask is ignored, even when it is filled in.
    const uint32_t alpha = masks.flags & (kDdsAlphaPixels | kDdsAlphaOnly) ? masks.alpha : 0;
    for (const TDdsLayout& layout : kDdsLayouts)
        if (layout.kind == kind && layout.bits == masks.bits && layout.red == masks.red && layout.green == masks.green &&
            layout.blue == masks.blue && layout.alpha == alpha)
            return layout.format;
    return D3DFMT_UNKNOWN;
}

// Reads the lowest byte first, which is the order of the letters in the file. Bytes outside
// printable ASCII become '?', so a damaged code cannot put control characters into the message.
std::string fourCCText(uint32_t fourCC)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char(fourCC >> (8 * i));
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// `info` is complete only when the answer is true: the format is written before the mip level
// count has been checked, the other fields after it.
bool parseDdsHeader(const uint8_t* data, size_t size, TImageInfo& info, std::string& error)
{
    if (size < kDdsHeaderBytes) {
        error = truncation(kDdsHeaderBytes, size);
        return false;
    }
    // Both structures carry their own size, 124 for the header and 32 for the pixel format inside
    // it. The fixed offsets used below hold only for these sizes.
    if (readU32(data + 4) != 124 || readU32(data + 76) != 32) {
        error = "has a damaged DDS header";
        return false;
    }
    const uint32_t height = readU32(data + 12), width = readU32(data + 16), mipMapCount = readU32(data + 28);
    if (readU32(data + 112) & (kDdsCubeMap | kDdsVolume)) {
        error = "is a cube or volume texture, which is not read";
        return false;
    }
    // Compared while still unsigned, since a value of 2^31 or more would turn negative in the
    // casts to int below.
    if (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)) {
        error = "is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    if (!checkPictureSize(int(width), int(height), error))
        return false;
    const TDdsMasks masks{readU32(data + 80), readU32(data + 88), readU32(data + 92),
                          readU32(data + 96), readU32(data + 100), readU32(data + 104)};
    const uint32_t fourCC = readU32(data + 84);
    info.format = masks.flags & kDdsFourCC ? ddsFourCCFormat(fourCC) : ddsMaskFormat(masks);
    if (info.format == D3DFMT_UNKNOWN) {
        error = masks.flags & kDdsFourCC ? "has the DDS pixel format '" + fourCCText(fourCC) + "', which is not read"
                                         : "has a DDS pixel layout of " + std::to_string(masks.bits) + " bits that is not read";
        return false;
    }
    const uint32_t chain = platform::fullChainLevels(width, height);
    // The count matters only when its flag is set, and a count of 0 means the one level that is
    // there.
    const uint32_t levels = readU32(data + 8) & kDdsMipMapCount && mipMapCount ? mipMapCount : 1;
    // A full chain halves the longer side down to 1: 256 x 64 has nine levels, so a count of 10 is
    // refused.
    if (levels > chain) {
        error = "claims " + std::to_string(levels) + " mip levels; a picture of " + sizeText(int(width), int(height)) + " has at most " +
                std::to_string(chain);
        return false;
    }
    info.width = int(width);
    info.height = int(height);
    info.levels = int(levels);
    return true;
}

// Keeps each level's bytes as the file has them, compressed blocks included; they are converted
// only if a texture needs another format or size.
bool decodeDds(const uint8_t* data, size_t size, TImage& image, std::string& error)
{
    if (!parseDdsHeader(data, size, image.info, error))
        return false;
    const platform::Direct3DFormatInfo& format = *platform::findFormatInfo(image.info.format);
    image.storedFormat = image.info.format;
    image.levels.clear();
    // The levels follow the header without gaps, largest first. For an 8 x 8 DXT1 picture with
    // four levels they take 32, 8, 8 and 8 bytes, as no block is smaller than 4 x 4.
    size_t offset = kDdsHeaderBytes;
    for (int level = 0; level < image.info.levels; ++level) {
        const size_t bytes = platform::formatLevelBytes(format, platform::levelExtent(UINT(image.info.width), UINT(level)),
                                                        platform::levelExtent(UINT(image.info.height), UINT(level)));
        // `offset` starts within the size checked by parseDdsHeader and grows only by bytes found
        // present, so the subtraction cannot wrap. A failure here leaves the levels already copied
        // in the image.
        if (size - offset < bytes) {
            error = truncation(offset + bytes, size);
            return false;
        }
        image.levels.emplace_back(data + offset, data + offset + bytes);
        offset += bytes;
    }
    return true;
}

// ---- PNG, JPEG and BMP through stb_image

D3DFORMAT channelsFormat(int channels)
{
    // The picture's own channels, which become info.format and so the default texture format. The
    // decoded pixels have four channels whatever is answered here.
    switch (channels) {
    case 1:
        return D3DFMT_L8;
    case 2:
        return D3DFMT_A8L8;
    case 3:
        return D3DFMT_X8R8G8B8;
    default:
        return D3DFMT_A8R8G8B8;
    }
}

// The JPEG decoder of stb_image 2.27 trusts its Huffman tables: it fills a
// 256-code table with as many codes as the table's counts add up to (up to
// 4080), writing past it, and a scan that names a table no definition filled
// decodes through uninitialised memory. Every table definition and scan header
// is checked first, in file order, read as the decoder reads it (bytes past
// the end read as 0). Markers are looked for wherever they occur: the decoder
// skips unknown bytes between segments and meets tables between the scans of
// progressive pictures.
class CJpegHuffmanCheck {
public:
    // Keeps the pointer without copying, so the bytes must outlive the check.
    CJpegHuffmanCheck(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool run(std::string& error)
    {
        // Moves one byte at a time instead of jumping over segments. The order matters, as a scan
        // is tested against the tables defined before it.
        for (size_t marker = 0; marker + 1 < size; ++marker) {
            if (data[marker] != 0xFF)
                continue;
            if (data[marker + 1] == kDefineHuffmanTables && !readTables(marker, error))
                return false;
            if (data[marker + 1] == kStartOfScan && !checkScan(marker, error))
                return false;
        }
        return true;
    }

private:
    static constexpr uint8_t kDefineHuffmanTables = 0xC4, kStartOfScan = 0xDA;
    static constexpr int kMaxCodes = 256, kCountBytes = 16, kSlots = 4;

    int byteAt(size_t at) const { return at < size ? int(data[at]) : 0; }
    // Big-endian, and the length counts its own two bytes but not the marker's.
    int lengthAt(size_t marker) const { return byteAt(marker + 2) << 8 | byteAt(marker + 3); }

    bool readTables(size_t marker, std::string& error)
    {
        // One segment may define several tables. A length of 418 leaves 416 bytes, which hold two
        // tables of 12 codes (29 bytes each) and two of 162 (179 each). Every turn takes at least
        // 17 off `left`, so the loop ends even when the counts are zero or come from past the end.
        int left = lengthAt(marker) - 2;
        for (size_t table = marker + 4; left > 0;) {
            const int classAndSlot = byteAt(table);
            // The high four bits are the class, 0 for DC and 1 for AC; the low four are the slot.
            // Both are tested before they index `defined`.
            if (classAndSlot >> 4 > 1 || (classAndSlot & 15) >= kSlots)
                break; // the decoder refuses the table before filling it
            int codes = 0;
            for (int i = 1; i <= kCountBytes; ++i)
                codes += byteAt(table + size_t(i));
            if (codes > kMaxCodes) {
                error = "has a JPEG Huffman table of " + std::to_string(codes) + " codes; at most 256 exist";
                return false;
            }
            defined[classAndSlot >> 4][classAndSlot & 15] = true;
            // May go below zero when a table runs past its segment, which ends the loop as zero
            // does.
            left -= 1 + kCountBytes + codes;
            table += size_t(1 + kCountBytes + codes);
        }
        return true;
    }

    // A scan decodes its components' DC tables when it starts at coefficient
    // 0 and their AC tables when it reaches past it. Headers the decoder
    // refuses by their own shape are left to it.
    bool checkScan(size_t marker, std::string& error) const
    {
        const int components = byteAt(marker + 4);
        // Two bytes of length, one of count, two for each component and three at the end: a scan
        // of three components must state 12.
        if (components < 1 || components > 4 || lengthAt(marker) != 6 + 2 * components)
            return true;
        const size_t selection = marker + 5 + size_t(2 * components);
        // The first two closing bytes give the range of coefficients. 0 to 63 needs both kinds of
        // table, 0 to 0 only DC, and 1 to 63 only AC.
        const bool usesDc = byteAt(selection) == 0, usesAc = byteAt(selection + 1) > 0;
        for (int i = 0; i < components; ++i) {
            const int tables = byteAt(marker + 6 + size_t(2 * i));
            // 0x11 names DC table 1 and AC table 1.
            const int dc = tables >> 4, ac = tables & 15;
            if (dc >= kSlots || ac >= kSlots)
                return true;
            if ((usesDc && !defined[0][dc]) || (usesAc && !defined[1][ac])) {
                error = "has a JPEG scan that uses a Huffman table never defined";
                return false;
            }
        }
        return true;
    }

    const uint8_t* data;
    size_t size;
    // Indexed by class, then slot. Entries are set by readTables and never cleared, so each file
    // needs a new object, as checkJpegHuffmanTables makes.
    bool defined[2][kSlots] = {};
};

bool checkJpegHuffmanTables(const uint8_t* data, size_t size, std::string& error)
{
    return CJpegHuffmanCheck(data, size).run(error);
}

// stb_image keeps only its latest reason, so this must be called before another of its functions
// runs. The reason may be null.
std::string stbFailure()
{
    const char* reason = stbi_failure_reason();
    return reason && *reason ? std::string("cannot be decoded (") + reason + ")" : "cannot be decoded";
}

bool readStbInfo(EFileKind kind, const uint8_t* data, size_t size, TImageInfo& info, std::string& error)
{
    // Placed here because decodeStb calls this method first, so the tables are checked before the
    // picture is loaded as well as when only its size is asked for.
    if (kind == EFileKind::Jpeg && !checkJpegHuffmanTables(data, size, error))
        return false;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) {
        error = stbFailure();
        return false;
    }
    // A BMP stored top row first gives its height negative; the decoder
    // reads it the right way up.
    if (kind == EFileKind::Bmp && height < 0)
        height = height == INT_MIN ? 0 : -height;
    if (!checkPictureSize(width, height, error))
        return false;
    info = {width, height, 1, channelsFormat(channels)};
    return true;
}

// stb_image reads bytes missing at the end of a BMP file as zeros, header and
// rows alike: the file must hold the header it announces and the rows that
// header promises. Header sizes the decoder does not know are left to it to
// refuse.
bool checkBmpRows(const uint8_t* data, size_t size, std::string& error)
{
    constexpr size_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40, kCoreHeaderBytes = 12;
    // The file header and the four bytes that give the size of the next header, which decides how
    // the rest is laid out.
    if (size < kFileHeaderBytes + 4) {
        error = truncation(kFileHeaderBytes + 4, size);
        return false;
    }
    const uint32_t infoBytes = readU32(data + 14);
    if (infoBytes != kCoreHeaderBytes && infoBytes < kInfoHeaderBytes)
        return true;
    // Longer headers begin with the same 40 bytes, and nothing past those is read here.
    const size_t headerBytes = kFileHeaderBytes + (infoBytes == kCoreHeaderBytes ? kCoreHeaderBytes : kInfoHeaderBytes);
    if (size < headerBytes) {
        error = truncation(headerBytes, size);
        return false;
    }
    // 64 bits wide, so that std::abs has a result even for the lowest 32-bit value.
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (infoBytes == kCoreHeaderBytes) {
        // The short header has unsigned 16-bit sides. The longer ones have signed 32-bit sides,
        // where a negative height means top row first.
        width = readHeaderU16(data + 18);
        height = readHeaderU16(data + 20);
        bits = uint32_t(readHeaderU16(data + 24));
    } else {
        width = int32_t(readU32(data + 18));
        height = int32_t(readU32(data + 22));
        bits = uint32_t(readHeaderU16(data + 28));
        compression = readU32(data + 30);
    }
    // stb_image reads the compression as a signed number: one past 2^31 is
    // taken for plain rows and the missing rows made up.
    constexpr uint32_t kLastCompression = 6;
    if (compression > kLastCompression) {
        error = "has the unknown BMP compression " + std::to_string(compression);
        return false;
    }
    // Uncompressed rows (plain, bit fields or alpha bit fields) have a fixed size.
    if (compression != 0 && compression != 3 && compression != 6)
        return true;
    // Each row is padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which take
    // 16 bytes.
    const uint64_t rowBytes = (uint64_t(std::abs(width)) * bits + 31) / 32 * 4;
    // Byte 10 holds where the rows start. readStbInfo has already limited the sides, so the
    // product stays within 64 bits; this check must therefore come after it.
    const uint64_t needed = uint64_t(readU32(data + 10)) + rowBytes * uint64_t(std::abs(height));
    if (needed > size) {
        error = truncation(needed, size);
        return false;
    }
    return true;
}

// stb_image grows its buffer for a PNG's compressed data by the length each
// chunk claims, before it reads the chunk: a length past the end of the file
// would have it ask for gigabytes. Every chunk must lie inside the file.
bool checkPngChunks(const uint8_t* data, size_t size, std::string& error)
{
    // A chunk adds twelve bytes to its data: four each for the length, the type and the checksum.
    constexpr size_t kSignatureBytes = 8, kChunkFrameBytes = 12;
    size_t offset = kSignatureBytes;
    while (offset + kChunkFrameBytes <= size) {
        // PNG numbers are big-endian, so readU32 does not serve here.
        const uint32_t length = uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 |
                                uint32_t(data[offset + 2]) << 8 | uint32_t(data[offset + 3]);
        // Added in 64 bits, as a length near 2^32 could wrap a 32-bit size_t and seem to fit. A
        // first chunk with 13 bytes of data starts at 8 and ends at 33.
        const uint64_t end = uint64_t(offset) + kChunkFrameBytes + length;
        if (end > size) {
            error = truncation(end, size);
            return false;
        }
        // IEND closes the picture, so bytes after it are not looked at.
        if (std::memcmp(data + offset + 4, "IEND", 4) == 0)
            return true;
        offset = size_t(end);
    }
    // One to eleven bytes are left over, too few for a chunk without any data.
    if (offset < size) {
        error = truncation(offset + kChunkFrameBytes, size);
        return false;
    }
    return true;
}

// Memory from stb_image has to go back through its own function; the unique_ptr does that on every
// way out.
struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// The checks run before the load and in this order: readStbInfo limits the sides, then the BMP or
// PNG bytes are measured against what they promise.
bool decodeStb(EFileKind kind, const uint8_t* data, size_t size, TImage& image, std::string& error)
{
    if (!readStbInfo(kind, data, size, image.info, error) || (kind == EFileKind::Bmp && !checkBmpRows(data, size, error)) ||
        (kind == EFileKind::Png && !checkPngChunks(data, size, error)))
        return false;
    int width = 0, height = 0, channels = 0;
    // The last argument asks for R, G, B, A whatever the file holds, while `channels` still
    // receives the file's own count.
    std::unique_ptr<stbi_uc, StbFree> rgba(stbi_load_from_memory(data, int(size), &width, &height, &channels, 4));
    if (!rgba) {
        error = stbFailure();
        return false;
    }
    std::vector<uint8_t> bgra(rgba.get(), rgba.get() + size_t(width) * size_t(height) * 4);
    // Red and blue change places, as A8R8G8B8 lies in memory as B, G, R, A: 10 20 30 255 becomes
    // 30 20 10 255.
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    keepDecodedPixels(image, bgra);
    return true;
}

// ---- Textures

bool fillLevel(platform::Direct3DTexture9& texture, UINT level, const TPixels& pixels, D3DFORMAT format, std::string& error)
{
    if (format == D3DFMT_A8R8G8B8) {
        // The pixels are the format's bytes already.
        if (FAILED(texture.writeLevel(level, pixels.bgra.data()))) {
            error = "could not be written to its texture";
            return false;
        }
        return true;
    }
    D3DLOCKED_RECT locked;
    // The null rectangle locks the whole level.
    if (FAILED(texture.LockRect(level, locked, nullptr, D3DLOCK_DISCARD))) {
        error = "could not be written to its texture";
        return false;
    }
    // The pitch is taken from the lock, since the texture's rows may be spaced wider than their
    // pixels.
    encodePixels(pixels, format, static_cast<uint8_t*>(locked.pBits), UINT(locked.Pitch));
    texture.UnlockRect(level);
    return true;
}

bool copyLevel(platform::Direct3DTexture9& texture, UINT level, const std::vector<uint8_t>& bytes, std::string& error)
{
    // The image's level has the level's exact size and layout.
    if (FAILED(texture.writeLevel(level, bytes.data()))) {
        error = "could not be written to its texture";
        return false;
    }
    return true;
}

// Level `level` of the image as pixels.
bool imagePixels(const TImage& image, int level, TPixels& pixels, std::string& error)
{
    // May be null for an unknown format, which is tested below before the pitch is worked out.
    const platform::Direct3DFormatInfo* format = platform::findFormatInfo(image.storedFormat);
    const UINT width = platform::levelExtent(UINT(image.info.width), UINT(level));
    const UINT height = platform::levelExtent(UINT(image.info.height), UINT(level));
    // `level` must be one that the image holds.
    const std::vector<uint8_t>& bytes = image.levels[size_t(level)];
    // The size is compared too, so that only a level with exactly width * height pixels is taken
    // as it is.
    if (image.storedFormat == D3DFMT_A8R8G8B8 && bytes.size() == size_t(width) * height * 4) {
        // Decoded pictures are pixels already.
        pixels.width = int(width);
        pixels.height = int(height);
        pixels.bgra = bytes;
        return true;
    }
    if (!format || !decodePixels(image.storedFormat, image.levels[size_t(level)].data(), platform::formatPitch(*format, width), int(width),
                                 int(height), pixels)) {
        error = "holds pixels that cannot be converted";
        return false;
    }
    return true;
}

// Levels the image holds in the texture's format and size are copied; the
// others are filtered down from the last level copied or from the image
// scaled to the texture's size.
bool fillTexture(platform::Direct3DTexture9& texture, const TImage& image, std::string& error)
{
    // Asked of the texture, since the caller may have requested 0 levels, which in Direct3D means
    // the full chain.
    const UINT levelCount = texture.GetLevelCount();
    // The texture's own format is compared, not the one first asked for, as createTextureFromImage
    // may have fallen back to another.
    const bool sameLayout = image.storedFormat == texture.format() && texture.width() == UINT(image.info.width) &&
                            texture.height() == UINT(image.info.height);
    // A decoded 256 x 256 picture put in a nine-level A8R8G8B8 texture of its size has one level
    // copied and eight filtered. When format or size differs nothing is copied, and levels past
    // the image's first are not used.
    const UINT copied = sameLayout ? std::min<UINT>(levelCount, UINT(image.levels.size())) : 0;
    for (UINT level = 0; level < copied; ++level)
        if (!copyLevel(texture, level, image.levels[level], error))
            return false;
    if (copied == levelCount)
        return true;
    TPixels pixels;
    // The level to filter from: the last one copied, or the image's first when none was.
    const UINT last = copied ? copied - 1 : 0;
    const std::vector<uint8_t>& lastBytes = image.levels[last];
    const int lastWidth = int(platform::levelExtent(UINT(image.info.width), last));
    const int lastHeight = int(platform::levelExtent(UINT(image.info.height), last));
    if (copied && image.storedFormat == D3DFMT_A8R8G8B8 && lastBytes.size() == size_t(lastWidth) * size_t(lastHeight) * 4) {
        // Decoded pictures are pixels already: filtered down where they lie.
        pixels = halvePixels(lastBytes.data(), lastWidth, lastHeight);
    } else if (!imagePixels(image, int(last), pixels, error)) {
        return false;
    } else if (copied) {
        // The last copied level is in the texture already, so the pixels go one level down before
        // the loop starts.
        pixels = halvePixels(pixels);
    } else if (UINT(pixels.width) != texture.width() || UINT(pixels.height) != texture.height()) {
        TPixels scaled;
        if (!resizePixels(pixels, int(texture.width()), int(texture.height()), scaled)) {
            error = "could not be scaled to " + sizeText(int(texture.width()), int(texture.height()));
            return false;
        }
        pixels = std::move(scaled);
    }
    // On entry `pixels` holds level `copied`. Each level is halved from the pixels before
    // encoding, not read back from the texture, so the losses of a compressed format do not add up
    // from level to level.
    for (UINT level = copied; level < levelCount; ++level) {
        if (!fillLevel(texture, level, pixels, texture.format(), error))
            return false;
        // Nothing is halved after the last level, as the result would not be used.
        if (level + 1 < levelCount)
            pixels = halvePixels(pixels);
    }
    return true;
}

bool isCompressedFormat(D3DFORMAT format)
{
    const platform::Direct3DFormatInfo* info = platform::findFormatInfo(format);
    return info && info->isCompressed();
}

} // namespace

// Reads at most `limit` bytes from the start, and getting fewer than the whole file because of it
// counts as success. An empty file also succeeds, with no bytes; checkFileSize refuses it later.
bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t limit)
{
    std::unique_ptr<FILE, FileCloser> file(openRegularFile(resolvePath(path)));
    if (!file) {
        error = "cannot be opened";
        return false;
    }
    // Stays -1 when seeking fails, the same value std::ftell gives for its own failure, so one
    // test covers both.
    long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        error = "cannot be read";
        return false;
    }
    // The whole file's size is tested, even when only its start is wanted.
    if (size_t(length) > kMaxFileBytes) {
        error = "is too large (" + std::to_string(length) + " bytes)";
        return false;
    }
    bytes.resize(std::min(size_t(length), limit));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = "cannot be read";
        return false;
    }
    return true;
}

// Tries the first 64 KiB and reads the whole file only if these do not give an answer, so most of
// a large picture need not be loaded for its size and format.
bool readImageInfoFromFile(const std::string& path, TImageInfo& info, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readImageFile(path, bytes, error, kInfoPrefixBytes))
        return false;
    if (readImageInfo(bytes.data(), bytes.size(), info, error))
        return true;
    // Fewer bytes than the limit means the whole file has been seen, so the error stands. A file
    // of exactly 65536 bytes is read again, as its length alone does not tell the two cases apart.
    if (bytes.size() < kInfoPrefixBytes)
        return false;
    return readImageFile(path, bytes, error) && readImageInfo(bytes.data(), bytes.size(), info, error);
}

// Looks at the headers, and at the Huffman tables of a JPEG, but does not measure the pixel data.
// It can therefore succeed for a cut file that decodeImage refuses.
bool readImageInfo(const uint8_t* data, size_t size, TImageInfo& info, std::string& error)
{
    if (!checkFileSize(size, error))
        return false;
    const EFileKind kind = kindOf(data, size);
    switch (kind) {
    case EFileKind::Dds:
        return parseDdsHeader(data, size, info, error);
    case EFileKind::Tga: {
        TTgaLayout layout;
        if (!parseTgaHeader(data, size, layout, error))
            return false;
        info = {layout.width, layout.height, 1, layout.format};
        return true;
    }
    default:
        return readStbInfo(kind, data, size, info, error);
    }
}

// Takes the kind from the bytes as readImageInfo does. The image counts only when the answer is
// true, as a reader may have filled part of it before failing.
bool decodeImage(const uint8_t* data, size_t size, TImage& image, std::string& error)
{
    if (!checkFileSize(size, error))
        return false;
    const EFileKind kind = kindOf(data, size);
    switch (kind) {
    case EFileKind::Dds:
        return decodeDds(data, size, image, error);
    case EFileKind::Tga:
        return decodeTga(data, size, image, error);
    default:
        return decodeStb(kind, data, size, image, error);
    }
}

// Creates the texture and fills it from the image. `*texture` is written only on success, and the
// caller then holds the reference and has to release it.
HRESULT createTextureFromImage(platform::Direct3DDevice9& device, const TImage& image, UINT width, UINT height, UINT levels,
                               D3DFORMAT format, D3DPOOL pool, platform::Direct3DTexture9** texture, std::string& error)
{
    // fillTexture starts from level 0, so there must be one.
    if (image.levels.empty()) {
        error = "holds no picture";
        return D3DXERR_INVALIDDATA;
    }
    // A width or height of 0 takes the image's own, each on its own: 0 by 128 for a 256 x 256
    // picture gives 256 x 128.
    width = width ? width : UINT(image.info.width);
    height = height ? height : UINT(image.info.height);
    // Without a requested format the picture's own is used, so a three-channel PNG goes into
    // X8R8G8B8 although its pixels are held as A8R8G8B8.
    D3DFORMAT target = format == D3DFMT_UNKNOWN ? image.info.format : format;
    if (!isConvertibleFormat(target)) {
        error = "cannot be stored in texture format " + std::to_string(target);
        return D3DERR_INVALIDCALL;
    }
    platform::Direct3DTexture9* created = nullptr;
    HRESULT result = device.CreateTexture(width, height, levels, 0, target, pool, &created);
    // When the device lacks the requested compressed format, the picture's own is tried instead.
    // If that was the format refused, a second try would be the same call.
    if (result == D3DERR_NOTAVAILABLE && isCompressedFormat(target) && target != image.info.format)
        result = device.CreateTexture(width, height, levels, 0, image.info.format, pool, &created);
    if (FAILED(result)) {
        error = "needs a texture of " + sizeText(int(width), int(height)) + " that the device refused";
        return result;
    }
    if (!fillTexture(*created, image, error)) {
        // Gives up the only reference, so a texture that was filled in part does not reach the
        // caller.
        created->Release();
        return D3DXERR_INVALIDDATA;
    }
    *texture = created;
    return S_OK;
}
