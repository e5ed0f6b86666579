/*
 * Converts between uncompressed TGA files and pixel rows in memory that run top row first, left
 * pixel first. Loading parses the header, refuses what it cannot take, checks that enough bytes
 * follow, then reads each row straight into its final place in a local buffer, which replaces the
 * held image only once everything has succeeded. Writing builds the whole file in memory and
 * replaces the target in one step. Both directions share one depth list and one bytes-per-pixel
 * rule. The pixel and file-image pointers point into the same buffer, so the next successful load
 * or a free leaves earlier pointers dangling.
 */
#include "engine/render/TGAImage.h"

#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t TYPE_COLOUR_MAPPED = 1;
constexpr uint8_t TYPE_TRUE_COLOUR = 2;
constexpr uint8_t TYPE_GREYSCALE = 3;
// Types 9, 10 and 11 are the run-length encoded forms of 1, 2 and 3.
constexpr uint8_t TYPE_RUN_LENGTH_FLAG = 8;

constexpr uint8_t DESCRIPTOR_RIGHT_TO_LEFT = 0x10;
constexpr uint8_t DESCRIPTOR_TOP_TO_BOTTOM = 0x20;

// 8192 x 8192 at 32 bits per pixel, far above any map or screenshot the game
// makes: a header that promises more is taken as damaged, never allocated.
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(256) << 20;

// 15 bits take two bytes.
int tgaBytesPerPixel(int bitsPerPixel)
{
    // The added one matters only at 15 bits, where 16 / 8 gives 2 instead of 1. The other accepted
    // depths are unaffected: 24 bits give 25 / 8 = 3.
    return (bitsPerPixel + 1) / 8;
}

struct TTgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    uint8_t descriptor = 0;

    size_t rowSize() const { return size_t(width) * size_t(tgaBytesPerPixel(bitsPerPixel)); }
    // Needs 64 bits because it is computed before the size limit is applied: 65535 x 65535 pixels
    // at 32 bits come to about 17 GB.
    uint64_t pixelBytes() const { return uint64_t(rowSize()) * uint64_t(height); }
};

struct TgaFileCloser {
    // A unique_ptr does not call its deleter on null, so a file that failed to open never reaches
    // fclose.
    void operator()(FILE* file) const { std::fclose(file); }
};
using TgaFileHandle = std::unique_ptr<FILE, TgaFileCloser>;

int readTgaU16(const uint8_t* bytes)
{
    // The low byte comes first: 0x00 0x02 gives 512. Building the value from single bytes makes it
    // independent of the host's byte order, and the result stays within 0 to 65535.
    return bytes[0] | bytes[1] << 8;
}

void writeU16(uint8_t* bytes, int value)
{
    bytes[0] = uint8_t(value & 0xFF);
    bytes[1] = uint8_t(value >> 8 & 0xFF);
}

// Bytes 3 to 11, the colour map description and the image origin, are not parsed; they survive
// only in the raw header that `load` keeps. The caller must supply all 18 bytes.
TTgaHeader parseHeader(const uint8_t* bytes)
{
    TTgaHeader header;
    header.idLength = bytes[0];
    header.colourMapType = bytes[1];
    header.imageType = bytes[2];
    header.width = readTgaU16(bytes + 12);
    header.height = readTgaU16(bytes + 14);
    header.bitsPerPixel = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

bool isSupportedDepth(int bitsPerPixel)
{
    return bitsPerPixel == 8 || bitsPerPixel == 15 || bitsPerPixel == 16 || bitsPerPixel == 24 ||
           bitsPerPixel == 32;
}

// Why the header describes an image this reader does not take; empty when it
// takes it.
std::string rejectionOf(const TTgaHeader& header)
{
    // Tested first, so that type 9, which is both run-length encoded and colour-mapped, is
    // reported as run-length encoded. The returned text completes a warning that starts with the
    // file name.
    if (header.imageType & TYPE_RUN_LENGTH_FLAG)
        return "is run-length encoded; only uncompressed images are read";
    if (header.colourMapType != 0 || header.imageType == TYPE_COLOUR_MAPPED)
        return "has a colour map; only true-colour and greyscale images are read";
    if (header.imageType != TYPE_TRUE_COLOUR && header.imageType != TYPE_GREYSCALE)
        return "has image type " + intToString(header.imageType) + "; only types 2 and 3 are read";
    if (!isSupportedDepth(header.bitsPerPixel))
        return "has " + intToString(header.bitsPerPixel) + " bits per pixel; 8, 15, 16, 24 or 32 are read";
    if (header.width == 0 || header.height == 0)
        return "has no pixels (" + intToString(header.width) + " x " + intToString(header.height) + ")";
    // An image of exactly the limit passes. The limit also keeps the int arithmetic of
    // `getFileSize` from overflowing.
    if (header.pixelBytes() > MAX_PIXEL_BYTES)
        return "is too large (" + intToString(header.width) + " x " + intToString(header.height) + " at " +
               intToString(header.bitsPerPixel) + " bits per pixel)";
    return {};
}

// Bytes from the current position to the end, or -1; the position is kept.
long bytesLeftIn(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0)
        return -1;
    // Can be negative, since a seek may go past the end: with a 20-byte file and a 10-byte ID, the
    // position is 28 and the result is -8.
    return end - here;
}

void mirrorRow(uint8_t* row, int width, int bytesPerPixel)
{
    // Swaps whole pixels, so the byte order inside a pixel is kept. With a width of 5, pixels 0
    // and 4 then 1 and 3 change places, and pixel 2 stays.
    for (int left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + left * bytesPerPixel, row + (left + 1) * bytesPerPixel, row + right * bytesPerPixel);
}

// Reads the rows in file order into `pixels`, top row and left pixel first.
bool readRows(FILE* file, const TTgaHeader& header, uint8_t* pixels)
{
    const size_t rowSize = header.rowSize();
    const bool topFirst = header.descriptor & DESCRIPTOR_TOP_TO_BOTTOM;
    for (int i = 0; i < header.height; ++i) {
        // In a bottom-first file of 4 rows, the first row read lands at index 3 and the last at
        // index 0, so no second flipping pass is needed.
        uint8_t* row = pixels + rowSize * size_t(topFirst ? i : header.height - 1 - i);
        if (std::fread(row, 1, rowSize, file) != rowSize)
            return false;
        if (header.descriptor & DESCRIPTOR_RIGHT_TO_LEFT)
            mirrorRow(row, header.width, tgaBytesPerPixel(header.bitsPerPixel));
    }
    return true;
}

std::string writeProblemOf(int width, int height, const void* pixels, int bitsPerPixel, int pitch)
{
    // The header stores each dimension in 16 bits. Checking this first also keeps the row size
    // computed for the pitch test small enough for an int.
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF)
        return intToString(width) + " x " + intToString(height) + " pixels do not fit a TGA file";
    if (!isSupportedDepth(bitsPerPixel))
        return intToString(bitsPerPixel) + " bits per pixel cannot be written";
    if (!pixels)
        return "no pixels given";
    // This also refuses a negative pitch, which `writeTGA` would otherwise turn into a huge offset
    // when it converts the pitch to size_t.
    if (pitch < width * tgaBytesPerPixel(bitsPerPixel))
        return "pitch " + intToString(pitch) + " is shorter than a row";
    return {};
}

} // namespace

bool CTGAImage::load(const std::string& path)
{
    TgaFileHandle file(openRegularFile(resolvePath(path)));
    if (!file) {
        logWarning("Can't open TGA file '%s'", path.c_str());
        return false;
    }
    uint8_t headerBytes[HEADER_SIZE];
    if (std::fread(headerBytes, 1, HEADER_SIZE, file.get()) != HEADER_SIZE) {
        logWarning("CTGAImage: '%s' %s", path.c_str(),
                   std::ferror(file.get()) ? "cannot be read" : "is shorter than a TGA header");
        return false;
    }
    const TTgaHeader header = parseHeader(headerBytes);
    const std::string rejection = rejectionOf(header);
    if (!rejection.empty()) {
        logWarning("CTGAImage: '%s' %s", path.c_str(), rejection.c_str());
        return false;
    }
    // The ID lies between the header and the pixels, so it is skipped before the remaining bytes
    // are counted.
    const long left = std::fseek(file.get(), header.idLength, SEEK_CUR) == 0 ? bytesLeftIn(file.get()) : -1;
    // The sign is tested before the cast, because a negative count would become a huge unsigned
    // number and pass. Doing this before the allocation means a damaged header cannot claim more
    // memory than the file has pixels for. Extra bytes after the pixels are accepted.
    if (left < 0 || uint64_t(left) < header.pixelBytes()) {
        logWarning("CTGAImage: '%s' is truncated: %d x %d pixels need %llu bytes, %ld follow the header",
                   path.c_str(), header.width, header.height, static_cast<unsigned long long>(header.pixelBytes()),
                   std::max(left, 0L));
        return false;
    }

    std::vector<uint8_t> image(HEADER_SIZE + size_t(header.pixelBytes()));
    std::memcpy(image.data(), headerBytes, HEADER_SIZE);
    // The ID is not kept, so the kept header must not announce one.
    image[0] = 0;
    if (!readRows(file.get(), header, image.data() + HEADER_SIZE)) {
        logWarning("CTGAImage: '%s' ended while its pixels were read", path.c_str());
        return false;
    }
    // The members change only from here on, after the last step that can return false, so a failed
    // load leaves the previous image and its dimensions together.
    fileImage = std::move(image);
    width = header.width;
    height = header.height;
    bitsPerPixel = header.bitsPerPixel;
    return true;
}

void CTGAImage::free()
{
    // Swapping with an empty vector gives the memory back; `clear` would keep the capacity.
    std::vector<uint8_t>().swap(fileImage);
}

uint8_t* CTGAImage::getPixels()
{
    return fileImage.empty() ? nullptr : fileImage.data() + HEADER_SIZE;
}

const uint8_t* CTGAImage::getPixels() const
{
    return fileImage.empty() ? nullptr : fileImage.data() + HEADER_SIZE;
}

uint8_t* CTGAImage::getFileImage()
{
    return fileImage.empty() ? nullptr : fileImage.data();
}

const uint8_t* CTGAImage::getFileImage() const
{
    return fileImage.empty() ? nullptr : fileImage.data();
}

int CTGAImage::getFileSize() const
{
    // Worked out from the public fields, not from the buffer, so it still gives the old size after
    // `free`, and 18 for an image never loaded.
    return width * height * tgaBytesPerPixel(bitsPerPixel) + HEADER_SIZE;
}

int writeTGA(const std::string& path, int width, int height, const void* pixels, int bitsPerPixel, int pitch,
             ETgaRowOrder order)
{
    const std::string problem = writeProblemOf(width, height, pixels, bitsPerPixel, pitch);
    if (!problem.empty()) {
        logWarning("writeTGA: '%s': %s", path.c_str(), problem.c_str());
        return -1;
    }
    const int bytesPerPixel = tgaBytesPerPixel(bitsPerPixel);
    const size_t rowSize = size_t(width) * size_t(bytesPerPixel);
    // Zero filling settles the header bytes not set below: no ID, no colour map, and an origin of
    // 0, 0.
    std::string contents(CTGAImage::HEADER_SIZE + rowSize * size_t(height), '\0');
    auto* out = reinterpret_cast<uint8_t*>(contents.data());
    out[2] = bitsPerPixel == 8 ? TYPE_GREYSCALE : TYPE_TRUE_COLOUR;
    writeU16(out + 12, width);
    writeU16(out + 14, height);
    // Rounds 15 bits up to 16, matching the two bytes each pixel takes.
    out[16] = uint8_t(bytesPerPixel * 8);
    const bool topFirst = order == TGA_TOP_ROW_FIRST;
    out[17] = topFirst ? DESCRIPTOR_TOP_TO_BOTTOM : 0;
    const auto* source = static_cast<const uint8_t*>(pixels);
    uint8_t* row = out + CTGAImage::HEADER_SIZE;
    // Steps through the source by pitch but copies only the row itself, so padding is dropped: 3
    // pixels at 24 bits with a pitch of 12 store 9 bytes per row. For bottom-first order the last
    // source row is written first.
    for (int i = 0; i < height; ++i, row += rowSize)
        std::memcpy(row, source + size_t(topFirst ? i : height - 1 - i) * size_t(pitch), rowSize);
    std::string error;
    return replaceFileContents(resolvePath(path), contents, error) ? 0 : -1;
}
