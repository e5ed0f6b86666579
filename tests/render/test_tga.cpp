/*
 * Checks writeTGA and CTGAImage against each other and against TGA files built by hand. A
 * generated block of pixels is the known picture: it goes to disk through writeTGA or through a
 * small file builder, load() reads it back, and the result is compared with the block's rows, top
 * row first and without filler. Further tests feed in arguments and files that must be refused and
 * match the warning text that comes with each refusal. The fixture gives each test a scratch
 * folder and a warning recorder, which loops clear before each case so that warnings can be
 * counted case by case.
 */
#include "engine/render/TGAImage.h"
#include "engine/support/FileUtils.h"

#include "support/test_file_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A block of `height` rows, `pitch` bytes apart, whose every byte depends on
// its row, column and channel; the bytes between rows are filler that must
// never reach a file.
struct TPixelBlock {
    int width;
    int height;
    int bytesPerPixel;
    // Distance in bytes from one row's start to the next, at least rowSize(). With padding 3,
    // seven pixels of 3 bytes give a row of 21 bytes and a pitch of 24.
    int pitch;
    // Must stay declared after pitch: members are initialised in declaration order, and the size
    // of this buffer is computed from pitch.
    std::vector<uint8_t> bytes;

    TPixelBlock(int width, int height, int bytesPerPixel, int padding = 0)
        : width(width), height(height), bytesPerPixel(bytesPerPixel), pitch(width * bytesPerPixel + padding),
          bytes(size_t(pitch) * size_t(height), 0xEE)
    {
        // Here x counts bytes, not pixels, so the channels of one pixel differ too: row 0 starts
        // 1, 12, 23 and row 1 starts at 38. Values wrap at 256. Filler keeps the 0xEE set by the
        // constructor.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * bytesPerPixel; ++x)
                bytes[size_t(y) * size_t(pitch) + size_t(x)] = uint8_t(y * 37 + x * 11 + 1);
    }

    int rowSize() const { return width * bytesPerPixel; }
    const uint8_t* row(int y) const { return bytes.data() + size_t(y) * size_t(pitch); }
    // The rows without the filler, top row first.
    std::vector<uint8_t> packed() const
    {
        std::vector<uint8_t> rows;
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), row(y), row(y) + rowSize());
        return rows;
    }
};

std::vector<uint8_t> pixelsOf(const CTGAImage& image)
{
    const uint8_t* pixels = image.getPixels();
    // After a refused load or free() there are no pixels, yet getFileSize() may still give the old
    // size, so the pointer has to be tested before the range is built.
    if (!pixels)
        return {};
    // The pixel count in bytes comes from the image itself: its file size covers the 18 header
    // bytes and the pixels, without any image ID. An image that kept the wrong amount of data
    // therefore fails the comparison by length.
    return std::vector<uint8_t>(pixels, pixels + (image.getFileSize() - CTGAImage::HEADER_SIZE));
}

// A TGA file made byte by byte, as other programs lay it out.
struct TTgaFile {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    int width = 0;
    int height = 0;
    uint8_t bitsPerPixel = 24;
    uint8_t descriptor = 0;

    std::string header() const
    {
        std::string bytes(CTGAImage::HEADER_SIZE, '\0');
        bytes[0] = char(idLength);
        bytes[1] = char(colourMapType);
        bytes[2] = char(imageType);
        // Sizes are stored low byte first: 300 becomes 0x2C, 0x01. Two bytes hold at most 65535.
        bytes[12] = char(width & 0xFF);
        bytes[13] = char(width >> 8);
        bytes[14] = char(height & 0xFF);
        bytes[15] = char(height >> 8);
        bytes[16] = char(bitsPerPixel);
        bytes[17] = char(descriptor);
        // The ID follows the 18 header bytes directly and comes before the pixels, so the returned
        // string is longer than a header when idLength is not 0.
        return bytes + std::string(idLength, 'I');
    }

    // The block stored in the order the descriptor declares.
    std::string with(const TPixelBlock& block) const
    {
        std::string bytes = header();
        // Bit 0x20 set means the top row comes first, and bit 0x10 set means each row runs from
        // right to left. Both clear is the bottom-left origin.
        const bool topFirst = descriptor & 0x20;
        const bool rightFirst = descriptor & 0x10;
        for (int i = 0; i < block.height; ++i) {
            // With four rows and the bottom row first, i = 0 takes row 3 and i = 3 takes row 0.
            const uint8_t* row = block.row(topFirst ? i : block.height - 1 - i);
            for (int x = 0; x < block.width; ++x) {
                const int column = rightFirst ? block.width - 1 - x : x;
                // Pixels are copied whole, so a mirrored row keeps the channel order within each
                // pixel. The filler is never reached, because column stays below the block's
                // width.
                bytes.append(reinterpret_cast<const char*>(row) + column * block.bytesPerPixel,
                             size_t(block.bytesPerPixel));
            }
        }
        return bytes;
    }
};

class TgaTest : public ::testing::Test {
protected:
    TempFolder folder;
    WarningRecorder warnings;
};

// --- Written by writeTGA and read back -------------------------------------

class TgaRoundTrip : public TgaTest, public ::testing::WithParamInterface<int> {};

TEST_P(TgaRoundTrip, WrittenBlockReadsBackTopRowFirst)
{
    const int bits = GetParam();
    // 15 / 8 would give 1, but a 15-bit pixel takes two bytes, so this depth needs its own case.
    const int bytesPerPixel = bits == 15 ? 2 : bits / 8;
    // Without padding, a writer that ignored the pitch would pass; with 3 extra bytes it would put
    // 0xEE filler into the file and shift the rows after it.
    for (int padding : {0, 3}) {
        SCOPED_TRACE("padding " + std::to_string(padding));
        const TPixelBlock block(7, 5, bytesPerPixel, padding);
        const std::string path = folder / "round.tga";
        ASSERT_EQ(writeTGA(path, block.width, block.height, block.bytes.data(), bits, block.pitch), 0);

        CTGAImage image;
        ASSERT_TRUE(image.load(path));
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.height, 5);
        EXPECT_EQ(image.bitsPerPixel, bytesPerPixel * 8);
        EXPECT_EQ(pixelsOf(image), block.packed());
        // The left side is the size the image reports and the right side is the size on disk. They
        // agree because writeTGA adds neither an ID nor a footer.
        EXPECT_EQ(image.getFileSize(), getFileSize(path));

        const uint8_t* header = image.getFileImage();
        EXPECT_EQ(header[2], bits == 8 ? 3 : 2) << "greyscale at 8 bits, true colour otherwise";
        EXPECT_EQ(header[16], bytesPerPixel * 8) << "15 bits are stored as 16";
        EXPECT_EQ(header[17], 0) << "bottom row first";
        EXPECT_TRUE(warnings.texts().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BitDepths, TgaRoundTrip, ::testing::Values(8, 15, 16, 24, 32));

TEST_F(TgaTest, WrittenFileStoresLittleEndianSizesAndTheBottomRowFirst)
{
    // The width 200 fits in one byte and the height 300 does not, so the header shows both the
    // byte order and the use of the high byte.
    const TPixelBlock block(200, 300, 3);
    const std::string path = folder / "layout.tga";
    ASSERT_EQ(writeTGA(path, 200, 300, block.bytes.data(), 24, block.pitch), 0);
    const std::string file = readFileText(path);
    ASSERT_EQ(file.size(), 18u + 200u * 300u * 3u);
    // The length 18 is passed explicitly, since the literal contains zero bytes and would
    // otherwise end at the first one.
    EXPECT_EQ(file.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xC8\0\x2C\x01\x18\0", 18));
    // One row is 200 * 3 = 600 bytes. The last row of the block, 299, must follow the header, and
    // row 0 must end the file.
    EXPECT_EQ(file.compare(18, 600, reinterpret_cast<const char*>(block.row(299)), 600), 0);
    EXPECT_EQ(file.compare(file.size() - 600, 600, reinterpret_cast<const char*>(block.row(0)), 600), 0);

    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 300);
}

TEST_F(TgaTest, WriteReplacesAnExistingFileWhole)
{
    // The old file is much longer than the new one, so leftover bytes would show up in the size:
    // 18 + 2 * 2 * 4 = 34 bytes are expected.
    const std::string path = folder.write("picture.tga", std::string(5000, 'x'));
    const TPixelBlock block(2, 2, 4);
    ASSERT_EQ(writeTGA(path, 2, 2, block.bytes.data(), 32, block.pitch), 0);
    EXPECT_EQ(getFileSize(path), 18 + 16);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().string(), path) << "no temporary file is left";
}

TEST_F(TgaTest, WriteIntoAMissingFolderFailsWithoutAFile)
{
    const TPixelBlock block(2, 2, 3);
    const std::string path = folder / "missing/picture.tga";
    EXPECT_EQ(writeTGA(path, 2, 2, block.bytes.data(), 24, block.pitch), -1);
    EXPECT_FALSE(fileExists(path));
}

TEST_F(TgaTest, ArgumentsATgaFileCannotHoldAreRefused)
{
    // A valid call for this block is 4 x 4 at 32 bits with pitch 16, and most cases spoil one
    // argument of it. The block holds 64 bytes, so the case 70000 pixels wide must be refused
    // before any pixel is read.
    const TPixelBlock block(4, 4, 4);
    struct TCase {
        const char* name;
        int width, height, bits, pitch;
        const void* pixels;
    } cases[] = {
        {"no width", 0, 4, 32, 16, block.bytes.data()},
        {"wider than 16 bits", 70000, 1, 8, 70000, block.bytes.data()},
        {"negative height", 4, -4, 32, 16, block.bytes.data()},
        {"12 bits per pixel", 4, 4, 12, 16, block.bytes.data()},
        {"pitch shorter than a row", 4, 4, 32, 15, block.bytes.data()},
        {"no pixels", 4, 4, 32, 16, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string path = folder / "refused.tga";
        EXPECT_EQ(writeTGA(path, c.width, c.height, c.pixels, c.bits, c.pitch), -1);
        EXPECT_FALSE(fileExists(path));
        ASSERT_EQ(warnings.texts().size(), 1u);
        // rfind with position 0 tests for a prefix, so the wording after the path is left open.
        EXPECT_EQ(warnings.texts()[0].rfind("writeTGA: '" + path + "'", 0), 0u) << warnings.texts()[0];
    }
}

// --- Files laid out by other programs ---------------------------------------

TEST_F(TgaTest, EveryOriginLoadsToTheSameTopFirstBlock)
{
    // No two corners of this block are alike, so a row or column order that is not undone changes
    // the bytes.
    const TPixelBlock block(5, 4, 4);
    // 0x08 and 0x28 carry 8 alpha bits beside the origin bits.
    for (uint8_t descriptor : {0x00, 0x08, 0x20, 0x28, 0x10, 0x30}) {
        SCOPED_TRACE("descriptor " + std::to_string(descriptor));
        TTgaFile file;
        file.width = 5;
        file.height = 4;
        file.bitsPerPixel = 32;
        file.descriptor = descriptor;
        CTGAImage image;
        ASSERT_TRUE(image.load(folder.write("origin.tga", file.with(block))));
        EXPECT_EQ(pixelsOf(image), block.packed());
        // The kept descriptor tells how the file was stored, not how getPixels() is ordered: the
        // pixels are top row first for each of these values.
        EXPECT_EQ(image.getFileImage()[17], descriptor) << "the header is kept as read";
    }
}

TEST_F(TgaTest, ImageIdIsSkippedAndNotKept)
{
    const TPixelBlock block(3, 2, 3);
    TTgaFile file;
    file.idLength = 9;
    file.width = 3;
    file.height = 2;
    CTGAImage image;
    ASSERT_TRUE(image.load(folder.write("id.tga", file.with(block))));
    EXPECT_EQ(pixelsOf(image), block.packed());
    EXPECT_EQ(image.getFileImage()[0], 0) << "the kept header announces no ID";
    // 18 header bytes and 3 * 2 * 3 = 18 pixel bytes; the nine ID bytes are not counted.
    EXPECT_EQ(image.getFileSize(), 18 + 18);
}

TEST_F(TgaTest, BytesAfterThePixelsAreIgnored)
{
    const TPixelBlock block(3, 2, 3);
    TTgaFile file;
    file.width = 3;
    file.height = 2;
    // A TGA 2.0 footer of 8 + 17 + 1 = 26 bytes. The length of a file may therefore exceed what
    // its header asks for, and only a shorter one is an error.
    const std::string footer = std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    CTGAImage image;
    ASSERT_TRUE(image.load(folder.write("footer.tga", file.with(block) + footer)));
    EXPECT_EQ(pixelsOf(image), block.packed());
}

TEST_F(TgaTest, NameIsMatchedWithoutRegardToCase)
{
    const TPixelBlock block(2, 2, 1);
    std::filesystem::create_directory(folder / "Maps");
    ASSERT_EQ(writeTGA(folder / "Maps/LightMap.tga", 2, 2, block.bytes.data(), 8, block.pitch), 0);
    CTGAImage image;
    ASSERT_TRUE(image.load(folder / "maps/lightmap.TGA"));
    EXPECT_EQ(pixelsOf(image), block.packed());

    // Writing back under another spelling replaces the one file.
    const TPixelBlock other(3, 1, 1);
    ASSERT_EQ(writeTGA(folder / "MAPS/lightmap.tga", 3, 1, other.bytes.data(), 8, other.pitch), 0);
    // The empty braces become a default-constructed directory_iterator, which is the end iterator,
    // so this counts the entries of the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Maps"), {}), 1);
    ASSERT_TRUE(image.load(folder / "Maps/LightMap.tga"));
    EXPECT_EQ(pixelsOf(image), other.packed());
}

// --- Damaged and unsupported files ------------------------------------------

TEST_F(TgaTest, DamagedOrUnsupportedFilesAreRefusedWithAWarning)
{
    const TPixelBlock small(4, 4, 3);
    auto fileOf = [](uint8_t type, int width, int height, uint8_t bits) {
        TTgaFile file;
        file.imageType = type;
        file.width = width;
        file.height = height;
        file.bitsPerPixel = bits;
        return file;
    };
    // The colour map byte alone is enough for refusal, even with true-colour type 2. The case of
    // type 1 below has that byte at 0, so both fields must be looked at.
    TTgaFile colourMapped = fileOf(2, 4, 4, 24);
    colourMapped.colourMapType = 1;
    TTgaFile longId = fileOf(2, 1, 1, 24);
    // header() appends 200 ID bytes, and the case cuts them to five, so the file ends before its
    // pixels begin.
    longId.idLength = 200;

    // Some cases also fix the order of the checks. The run-length files hold fewer bytes than 4 x
    // 4 raw pixels need, and the 12-bit file holds 16 bytes where 24 would be needed, yet the
    // encoding and the depth must be reported, not a truncation.
    struct TCase {
        const char* name;
        std::string bytes;
        // The start of the message after the path; a shorter text here leaves the rest of the
        // wording unchecked.
        const char* says;
    } cases[] = {
        {"empty file", "", "is shorter than a TGA header"},
        {"half a header", fileOf(2, 4, 4, 24).header().substr(0, 10), "is shorter than a TGA header"},
        {"pixels cut short", fileOf(2, 4, 4, 24).with(small).substr(0, 18 + 20),
         "is truncated: 4 x 4 pixels need 48 bytes, 20 follow the header"},
        {"header only", fileOf(2, 4, 4, 24).header(), "is truncated"},
        {"dimensions far beyond the data", fileOf(2, 4000, 4000, 24).header() + std::string(100, 'p'),
         "is truncated: 4000 x 4000 pixels need 48000000 bytes, 100 follow the header"},
        {"absurd dimensions", fileOf(2, 65535, 65535, 32).header() + std::string(64, 'p'),
         "is too large (65535 x 65535 at 32 bits per pixel)"},
        {"ID longer than the file", longId.header().substr(0, 18 + 5), "is truncated"},
        {"no width", fileOf(2, 0, 4, 24).header(), "has no pixels (0 x 4)"},
        {"run-length encoded colour", fileOf(10, 4, 4, 24).header() + "\x83\1\2\3", "is run-length encoded"},
        {"run-length encoded grey", fileOf(11, 4, 4, 8).header() + "\x8F\7", "is run-length encoded"},
        {"colour-mapped type", fileOf(1, 4, 4, 8).with(TPixelBlock(4, 4, 1)), "has a colour map"},
        {"colour map beside true colour", colourMapped.with(small), "has a colour map"},
        {"no image data", fileOf(0, 4, 4, 24).with(small), "has image type 0"},
        {"12 bits per pixel", fileOf(2, 4, 4, 12).with(TPixelBlock(4, 4, 1)), "has 12 bits per pixel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string path = folder.write("damaged.tga", c.bytes);
        CTGAImage image;
        EXPECT_FALSE(image.load(path));
        EXPECT_EQ(image.getPixels(), nullptr);
        EXPECT_EQ(image.getFileImage(), nullptr);
        ASSERT_EQ(warnings.texts().size(), 1u);
        const std::string& text = warnings.texts()[0];
        EXPECT_EQ(text.rfind("CTGAImage: '" + path + "' " + c.says, 0), 0u) << text;
    }
}

TEST_F(TgaTest, MissingFileOrFolderIsReported)
{
    CTGAImage image;
    const std::string missing = folder / "none.tga";
    EXPECT_FALSE(image.load(missing));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Can't open TGA file '" + missing + "'");

    warnings.clear();
    // On POSIX systems a folder can be opened for reading like a file, so a successful open alone
    // does not prove that there is a picture to read.
    EXPECT_FALSE(image.load(folder.path));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Can't open TGA file '" + folder.path + "'");
    EXPECT_EQ(image.getPixels(), nullptr);

    // A pipe would wait for a writer for ever.
    const std::string pipe = folder / "pipe.tga";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    warnings.clear();
    EXPECT_FALSE(image.load(pipe));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Can't open TGA file '" + pipe + "'");
}

TEST_F(TgaTest, LoadReplacesTheImageOnlyWhenItSucceeds)
{
    const TPixelBlock first(2, 3, 4);
    const TPixelBlock second(6, 1, 3);
    ASSERT_EQ(writeTGA(folder / "first.tga", 2, 3, first.bytes.data(), 32, first.pitch), 0);
    ASSERT_EQ(writeTGA(folder / "second.tga", 6, 1, second.bytes.data(), 24, second.pitch), 0);
    // 25 bytes are a complete header and 7 of the 18 pixel bytes. The header is valid, so the
    // failure comes to light only after the new sizes are known, and they must not have reached
    // the image by then.
    folder.write("broken.tga", readFileText(folder / "second.tga").substr(0, 25));

    CTGAImage image;
    ASSERT_TRUE(image.load(folder / "first.tga"));
    EXPECT_FALSE(image.load(folder / "broken.tga"));
    // Sizes, depth and pixels must all still belong to first.tga; a mix of old pixels and new
    // sizes would make readers run past the buffer.
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(pixelsOf(image), first.packed());

    ASSERT_TRUE(image.load(folder / "second.tga"));
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(pixelsOf(image), second.packed());
}

TEST_F(TgaTest, FreeDropsThePixelsButKeepsTheSizes)
{
    const TPixelBlock block(256, 256, 1);
    ASSERT_EQ(writeTGA(folder / "grey.tga", 256, 256, block.bytes.data(), 8, block.pitch), 0);
    CTGAImage image;
    ASSERT_TRUE(image.load(folder / "grey.tga"));
    image.free();
    EXPECT_EQ(image.getPixels(), nullptr);
    EXPECT_EQ(image.getFileImage(), nullptr);
    EXPECT_EQ(image.width, 256);
    // 18 + 256 * 256 = 65554, still reported although the buffer is gone. Callers must test the
    // pointers, not the size, to learn whether pixels are present.
    EXPECT_EQ(image.getFileSize(), 65554);
}

} // namespace
