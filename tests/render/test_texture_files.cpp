// Texture files of every kind the loader reads, written by ImageMagick (and,
// for what it does not write, by hand), loaded through the texture manager and
// sampled back through the device; damaged files are refused with a reason.

#include "test_texture_fixture.h"

#include "engine/render/ImageLoader.h"

#include <sys/stat.h>

#include <cstring>
#include <sstream>

namespace {

// Shared steps for the tests below. The usual test picture is 32 x 24 pixels, made of 12 plain
// blocks of 8 x 8, four in a row; comparing only block centres keeps filtering and compression at
// the block edges out of the result.
class TextureFiles : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        requireImageMagick();
    }

    // Has to run before the textures it concerns are loaded, since size and compression are
    // applied during loading. The assertion leaves only this helper, not the calling test.
    void readQualityLevels(const std::string& xml)
    {
        std::istringstream stream(xml);
        ASSERT_TRUE(manager->parse(stream, "quality levels"));
        manager->selectQualityLevel(0, 0);
    }

    // Every block's centre sampled through the device matches ImageMagick's
    // reading of the file.
    void expectSamplesLikeImageMagick(CTexture& texture, const std::string& path, int tolerance)
    {
        const std::vector<uint32_t> expected = readByImageMagick(path);
        // Fatal, because the block centres below are looked up by index in this vector.
        ASSERT_EQ(expected.size(), size_t(kPictureWidth * kPictureHeight));
        const std::vector<uint32_t> screen = drawTexture(texture);
        for (int block = 0; block < 12; ++block) {
            // The same block is located twice, once in the picture's own pixels and once in the
            // drawn screen, which has another size.
            const uint32_t want = blockCentreOfPicture(expected, block), got = blockCentreOnScreen(screen, block);
            EXPECT_TRUE(sameVisiblePixel(got, want, tolerance))
                << "block " << block << ": sampled " << std::hex << got << ", ImageMagick reads " << want;
        }
    }

    D3DFORMAT formatOf(const CTexture& texture) const
    {
        // A texture that is not loaded has no device texture, so it reports the unknown format
        // instead of dereferencing null.
        return texture.getD3DTexture() ? texture.getD3DTexture()->format() : D3DFMT_UNKNOWN;
    }

    // A TGA file of our own: header fields, then the given bytes.
    std::string writeTga(const std::string& name, int type, int width, int height, int bits, int descriptor, const std::string& body)
    {
        // The fields left at zero mean no identification text and no colour map, so the body
        // follows the 18 bytes directly.
        std::string header(18, '\0');
        header[2] = char(type);
        // Sizes are stored low byte first: 8192 is 0x2000 and becomes the bytes 0x00, 0x20. Two
        // bytes hold at most 65535, the value the absurd-size case uses.
        header[12] = char(width & 0xFF);
        header[13] = char(width >> 8);
        header[14] = char(height & 0xFF);
        header[15] = char(height >> 8);
        header[16] = char(bits);
        header[17] = char(descriptor);
        return folder.write(name, header + body);
    }
};

TEST_F(TextureFiles, PicturesWrittenByImageMagickSampleAsImageMagickReadsThem)
{
    // Each case names the device format the loader should choose, so a greyscale file must not be
    // widened to colour. The tolerance is 6 for the lossy JPEG and DXT files, whose decoders may
    // round differently, and 1 for the rest.
    struct TCase {
        const char* name;
        const char* file;
        const char* options;
        D3DFORMAT format;
        int tolerance;
    } cases[] = {
        {"TGA, 24 bits, bottom row first", "a.tga", "-type TrueColor -compress None", D3DFMT_X8R8G8B8, 1},
        {"TGA, 24 bits, top row first", "b.tga", "-type TrueColor -compress None -orient TopLeft", D3DFMT_X8R8G8B8, 1},
        {"TGA, 24 bits, right to left", "c.tga", "-type TrueColor -compress None -orient TopRight", D3DFMT_X8R8G8B8, 1},
        {"TGA, 32 bits, run-length, bottom row first", "d.tga", "-type TrueColorAlpha -compress RLE", D3DFMT_A8R8G8B8, 1},
        {"TGA, 32 bits, run-length, top row first", "e.tga", "-type TrueColorAlpha -compress RLE -orient TopLeft", D3DFMT_A8R8G8B8, 1},
        {"TGA, greyscale, run-length", "f.tga", "-type Grayscale -depth 8 -compress RLE", D3DFMT_L8, 1},
        {"PNG with alpha", "g.png", "-type TrueColorAlpha", D3DFMT_A8R8G8B8, 1},
        {"PNG without alpha", "h.png", "-type TrueColor", D3DFMT_X8R8G8B8, 1},
        {"PNG, greyscale with alpha", "i.png", "-type GrayscaleAlpha", D3DFMT_A8L8, 1},
        {"JPEG", "j.jpg", "-quality 100 -sampling-factor 1x1", D3DFMT_X8R8G8B8, 6},
        {"JPEG, greyscale", "k.jpg", "-type Grayscale -quality 100", D3DFMT_L8, 6},
        {"BMP, 24 bits", "l.bmp", "-type TrueColor -define bmp:format=bmp3", D3DFMT_X8R8G8B8, 1},
        {"DDS, DXT1", "m.dds", "-define dds:compression=dxt1", D3DFMT_DXT1, 6},
        {"DDS, DXT5", "o.dds", "-define dds:compression=dxt5", D3DFMT_DXT5, 6},
        {"DDS, uncompressed", "p.dds", "-define dds:compression=none", D3DFMT_A8R8G8B8, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string path = writePicture(c.file, c.options);
        CTexture* texture = load(c.file, path);
        // Fatal, because the checks after it dereference the device texture.
        ASSERT_TRUE(texture->isLoaded()) << allWarnings();
        EXPECT_EQ(formatOf(*texture), c.format);
        EXPECT_EQ(texture->getD3DTexture()->width(), UINT(kPictureWidth));
        EXPECT_EQ(texture->getD3DTexture()->height(), UINT(kPictureHeight));
        // The expectation is ImageMagick's reading of the written file, not the picture drawn, so
        // losses from encoding count against neither side.
        expectSamplesLikeImageMagick(*texture, path, c.tolerance);
        EXPECT_TRUE(WarningRecorder::texts().empty()) << allWarnings();
    }
}

TEST_F(TextureFiles, MipLevelsAreFilteredFromThePicture)
{
    // ImageMagick stores the top row first whatever origin it declares, so the
    // picture is declared top row first to keep it the right way up.
    const std::string path = writePicture("mips.tga", "-type TrueColorAlpha -orient TopLeft");
    CTexture* texture = load("mips", path);
    ASSERT_TRUE(texture->isLoaded());
    platform::Direct3DTexture9* levels = texture->getD3DTexture();
    // The six levels are 32 x 24, 16 x 12, 8 x 6, 4 x 3, 2 x 1 and 1 x 1; a side that reaches 1
    // stays there.
    ASSERT_EQ(levels->GetLevelCount(), 6u); // 32 x 24 down to 1 x 1
    // Level 1 is 16 x 12: each 8 x 8 block became a plain 4 x 4 one.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(levels->LockRect(1, locked, nullptr, D3DLOCK_READONLY), S_OK);
    for (int block = 0; block < 12; ++block) {
        // Picks a pixel inside the shrunken block. Block 5 is in the second column and second row,
        // which gives x = 1 x 4 + 2 = 6 and y = 6.
        const int x = block % 4 * 4 + 2, y = block / 4 * 4 + 2;
        uint32_t pixel;
        std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        // Compared exactly: averaging pixels of one colour gives that colour, so any difference
        // means the filter reached into a neighbouring block.
        EXPECT_EQ(pixel, blockColour(block)) << "block " << block;
    }
    levels->UnlockRect(1);

    // The third argument turns the mip chain off, which leaves the top level alone.
    CTexture* single = load("single", path, false);
    ASSERT_TRUE(single->isLoaded());
    EXPECT_EQ(single->getD3DTexture()->GetLevelCount(), 1u);
}

TEST_F(TextureFiles, DdsMipLevelsStoredInTheFileAreKept)
{
    const std::string path = folder / "chain.dds";
    ASSERT_EQ(runQuietly("convert -size 64x64 xc:'#336699' -define dds:compression=dxt1 '" + path + "'"), 0);
    const std::string file = readFileText(path);
    CTexture* texture = load("chain", path);
    ASSERT_TRUE(texture->isLoaded()) << allWarnings();
    platform::Direct3DTexture9* levels = texture->getD3DTexture();
    // 64 x 64 halves six times to reach 1 x 1, which makes seven levels with the first.
    ASSERT_EQ(levels->GetLevelCount(), 7u);
    // The blocks come straight from the file, level after level.
    size_t offset = 128;
    for (UINT level = 0; level < levels->GetLevelCount(); ++level) {
        // DXT1 stores each 4 x 4 block in 8 bytes. Level 0 has 16 x 16 blocks or 2048 bytes; at
        // sides 2 and 1 the division gives 0, and max raises it to the one block such a level
        // still takes.
        const UINT side = 64 >> level, bytes = std::max(1u, side / 4) * std::max(1u, side / 4) * 8;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(levels->LockRect(level, locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Equal bytes prove that the stored levels were copied: levels filtered and compressed
        // afresh need not match the file.
        EXPECT_EQ(std::memcmp(locked.pBits, file.data() + offset, bytes), 0) << "level " << level;
        levels->UnlockRect(level);
        offset += bytes;
    }
}

TEST_F(TextureFiles, SixteenBitTgaKeepsItsAlphaBitOnlyWhenTheDescriptorCountsIt)
{
    // Two pixels, top row first: opaque red with the alpha bit, then green
    // without it.
    const std::string pixels = std::string("\x00\xFC", 2) + std::string("\xE0\x03", 2);
    struct TCase {
        const char* name;
        // Bit 0x20 puts the top row first and the low four bits count the alpha bits. So 0x21
        // makes the second pixel transparent, while 0x20 has its clear top bit ignored and the
        // pixel opaque.
        int descriptor;
        D3DFORMAT format;
        uint32_t secondPixel;
    } cases[] = {
        {"alpha bit counted", 0x21, D3DFMT_A1R5G5B5, 0x0000FF00},
        {"no alpha bits", 0x20, D3DFMT_X1R5G5B5, 0xFF00FF00},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTga(std::string("sixteen") + c.name + ".tga", 2, 2, 1, 16, c.descriptor, pixels);
        CTexture* texture = load(c.name, path, false);
        ASSERT_TRUE(texture->isLoaded()) << allWarnings();
        EXPECT_EQ(formatOf(*texture), c.format);
        const std::vector<uint32_t> screen = drawTexture(*texture);
        // The two pixels are stretched across the screen, so a quarter and three quarters of the
        // width are the middles of the left and right one.
        EXPECT_EQ(screen.at(kWidth / 4), 0xFFFF0000u);
        const uint32_t second = screen.at(kWidth * 3 / 4);
        EXPECT_TRUE(sameVisiblePixel(second, c.secondPixel, 0)) << std::hex << second;
    }
}

TEST_F(TextureFiles, DamagedFilesAreRefusedWithTheirReason)
{
    // Most of the damaged files below start from a valid one and change a single thing, so that
    // the refusal can be put down to that change.
    const std::string goodPng = readFileText(writePicture("good.png", "-type TrueColorAlpha"));
    const std::string goodDds = readFileText(writePicture("good.dds", "-define dds:compression=dxt5"));
    std::string damagedDds = goodDds;
    damagedDds[4] = 0; // the header's own size
    std::string manyLevels = goodDds;
    // The flags are a little-endian number at byte 8, so bit 0x02 of byte 10 is 0x00020000. It is
    // set so that the count at byte 28 is declared valid; a 32 x 24 picture has room for 6 levels,
    // not 20.
    manyLevels[10] = char(manyLevels[10] | 0x02); // the flag "mip-map count"
    manyLevels[28] = 20;
    std::string otherFourCC = goodDds;
    // The four-character code sits at byte 84; the rest of the header stays that of a DXT5 file.
    std::memcpy(&otherFourCC[84], "ATI2", 4);
    std::string undefinedTable = readFileText(writePicture("grey.jpg", "-type Grayscale"));
    // After the two marker bytes come a two-byte length, the component count and the component's
    // id, so the table selector is at + 6. 0x11 selects table 1 for both the DC and the AC
    // coefficients.
    undefinedTable[undefinedTable.find("\xFF\xDA") + 6] = 0x11; // the scan's component asks for tables that only colour pictures define
    std::string oddCompression = readFileText(writePicture("odd.bmp", "-type TrueColor -define bmp:format=bmp3"));
    // The field takes bytes 30 to 33, low byte first. Setting the top byte to 0x80 gives
    // 2147483648, the number the expected reason has to print without a sign.
    oddCompression[33] = '\x80'; // compression 2^31, which the decoder reads as a negative number
    std::string hugeChunk = goodPng;
    // A PNG chunk's length is the four bytes before its type, stored high byte first.
    const size_t idat = hugeChunk.find("IDAT") - 4;
    hugeChunk.replace(idat, 4, std::string("\x7F\xFF\xFF\xF0", 4)); // a chunk length of almost 2 GiB

    // Which step refuses the file: the header read for the size, or the load.
    enum EStep { size, data };
    // The pipe has no writer, so an ordinary blocking open for reading would hang; it has to be
    // refused without waiting. In the run-length cases a byte from 0x80 up repeats one pixel: 0x84
    // asks for 5 pixels where 2 x 2 has room for 4, and 0xFF covers only 128 of the 8192 x 8192.
    // 0x0F announces 16 literal pixels, of which two follow.
    struct TCase {
        const char* name;
        std::string path;
        EStep step;
        const char* reason;
    } cases[] = {
        {"missing", folder / "missing.tga", size, "cannot be opened"},
        {"pipe", mkfifo((folder / "pipe.tga").c_str(), 0600) == 0 ? folder / "pipe.tga" : "", size, "cannot be opened"},
        {"empty", folder.write("empty.tga", ""), size, "is empty"},
        {"TGA header only", writeTga("short.tga", 2, 64, 64, 24, 0, ""), data, "is truncated"},
        {"TGA pixels cut short", writeTga("cut.tga", 2, 4, 4, 32, 0, std::string(40, '\x7F')), data, "is truncated"},
        {"TGA absurd size", writeTga("huge.tga", 2, 65535, 65535, 32, 0, std::string(64, '\0')), size, "is too large"},
        {"TGA without pixels", writeTga("none.tga", 2, 0, 16, 24, 0, ""), size, "has no pixels"},
        {"TGA packet past the end", writeTga("overrun.tga", 11, 2, 2, 8, 0, std::string("\x84\x10", 2)), data, "has a run-length packet that runs past"},
        {"TGA packets far short of the size", writeTga("promise.tga", 10, 8192, 8192, 32, 0, std::string("\xFF\x01\x02\x03\x04", 5)),
         data, "is truncated: 5 bytes of run-length packets cannot hold 8192 x 8192 pixels"},
        {"TGA packet cut short", writeTga("packet.tga", 11, 4, 4, 8, 0, std::string("\x0F\x01\x02", 3)), data,
         "is truncated inside a run-length packet"},
        {"TGA colour-mapped", writeTga("mapped.tga", 1, 4, 4, 8, 0, std::string(16, '\0')), size, "is a colour-mapped TGA picture"},
        {"TGA impossible depth", writeTga("depth.tga", 3, 4, 4, 24, 0, std::string(48, '\0')), size, "has 24 bits per pixel"},
        {"DDS damaged header", folder.write("damaged.dds", damagedDds), size, "has a damaged DDS header"},
        {"DDS too many levels", folder.write("levels.dds", manyLevels), size, "claims 20 mip levels"},
        {"DDS other format", folder.write("ati2.dds", otherFourCC), size, "has the DDS pixel format 'ATI2'"},
        {"DDS blocks cut short", folder.write("cutblocks.dds", goodDds.substr(0, goodDds.size() - 100)), data, "is truncated"},
        {"PNG cut short", folder.write("cut.png", goodPng.substr(0, goodPng.size() / 2)), data, "is truncated"},
        {"PNG chunk longer than the file", folder.write("chunk.png", hugeChunk), data, "is truncated"},
        {"JPEG scan with a table never defined", folder.write("undefined.jpg", undefinedTable), size,
         "has a JPEG scan that uses a Huffman table never defined"},
        {"BMP of an unknown compression", folder.write("odd.bmp", oddCompression), data, "has the unknown BMP compression 2147483648"},
        {"BMP header cut short", folder.write("header.bmp", oddCompression.substr(0, 39)), data, "is truncated: 54 bytes needed, 39 present"},
        {"JPEG garbage", folder.write("garbage.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\x55')), size,
         "cannot be decoded"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        CTexture* texture = load(c.name, c.path);
        EXPECT_FALSE(texture->isLoaded());
        EXPECT_EQ(texture->getD3DTexture(), nullptr);
        // The step decides which general message is due: a fault found in the header stops the
        // load at the size, a fault in the pixels only at the read.
        const std::string message = c.step == size ? "LoadTextures: Can't get size of texture file '" + c.path + "'."
                                                       : "LoadTextures: Can't read texture file '" + c.path + "'. Invalid data.";
        EXPECT_TRUE(warned(message)) << allWarnings();
        // A second warning gives the decoder's own reason with the path. Checking it keeps a file
        // from passing because it was refused for some other fault.
        EXPECT_TRUE(warned("CTexture: '" + c.path + "' " + c.reason)) << allWarnings();
        // A refused file must leave the memory total where it stood, so this is checked after each
        // case and not only at the end.
        EXPECT_EQ(CTexture::memoryUsed, memoryAtStart);
    }
    EXPECT_EQ(device->textureBytes(), 0u);
}

// Whatever part of a valid file is left, reading it never goes past the bytes
// and never makes up pixels: a cut file is refused, except a PNG file that
// lacks only chunks after its last picture data.
TEST_F(TextureFiles, EveryTruncationOfAFileIsRefused)
{
    // The cases cover run-length, block-compressed, plain and zlib-packed pixels. Only PNG may
    // succeed when cut, since its closing chunk comes after all picture data.
    struct TCase {
        std::string file;
        bool mayLackTrailer;
    } cases[] = {
        {readFileText(writePicture("trunc.tga", "-type TrueColorAlpha -compress RLE")), false},
        {readFileText(writePicture("trunc.dds", "-define dds:compression=dxt1")), false},
        {readFileText(writePicture("trunc.bmp", "-type TrueColor -define bmp:format=bmp3")), false},
        {readFileText(writePicture("trunc.png", "-type TrueColorAlpha")), true},
    };
    for (const TCase& c : cases) {
        const std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        TImage whole;
        std::string reason;
        // The complete file has to decode first, because its levels are the reference for any
        // prefix that is accepted.
        ASSERT_TRUE(decodeImage(bytes.data(), bytes.size(), whole, reason)) << reason;
        for (size_t length = 0; length < bytes.size(); ++length) {
            // The prefix gets its own vector of just that length, so a read past its end leaves
            // the vector instead of finding the rest of the file. At length 0, data() may be null,
            // and the decoder has to cope with that.
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            TImage image;
            // Cleared each time, so that a reason found after a failure comes from this call and
            // not from a shorter prefix.
            reason.clear();
            if (decodeImage(prefix.data(), prefix.size(), image, reason)) {
                EXPECT_TRUE(c.mayLackTrailer) << "length " << length;
                // An accepted prefix must yield the full picture: rows that are missing or filled
                // in would differ from the whole file's levels.
                EXPECT_EQ(image.levels, whole.levels) << "length " << length;
            } else {
                EXPECT_FALSE(reason.empty()) << "length " << length;
            }
        }
    }
}

// Other programs write BMP files top row first, with a negative height.
TEST_F(TextureFiles, ABmpStoredTopRowFirstReadsTheRightWayUp)
{
    const std::string bottomUp = readFileText(writePicture("up.bmp", "-type TrueColor -define bmp:format=bmp3"));
    // The start of the pixels is stored as four bytes from byte 10. Two are enough here, as the
    // headers are far shorter than 64 KiB.
    const size_t offset = uint8_t(bottomUp[10]) | uint8_t(bottomUp[11]) << 8;
    // BMP rows are padded to a multiple of four bytes. 32 pixels take 96 and need no padding; 33
    // would take 99 and be padded to 100.
    const size_t rowBytes = (size_t(kPictureWidth) * 3 + 3) / 4 * 4;
    // Makes sure that the file is exactly headers and rows, so that cutting it by row below takes
    // neither a gap nor a trailer for pixels.
    ASSERT_EQ(bottomUp.size(), offset + rowBytes * kPictureHeight);
    std::string topDown = bottomUp.substr(0, offset);
    // The file stores its bottom row first, so the last stored row is the top one and has to be
    // copied first.
    for (int row = kPictureHeight - 1; row >= 0; --row)
        topDown += bottomUp.substr(offset + size_t(row) * rowBytes, rowBytes);
    const int32_t negativeHeight = -kPictureHeight;
    // The height is a signed 32-bit number at byte 22. Its sign alone tells the decoder the row
    // order; without this change the reordered rows would read upside down.
    std::memcpy(&topDown[22], &negativeHeight, 4);

    TImage expected;
    std::string reason;
    ASSERT_TRUE(decodeImage(reinterpret_cast<const uint8_t*>(bottomUp.data()), bottomUp.size(), expected, reason));
    TImage image;
    ASSERT_TRUE(decodeImage(reinterpret_cast<const uint8_t*>(topDown.data()), topDown.size(), image, reason)) << reason;
    EXPECT_EQ(image.info.width, kPictureWidth);
    // The sign is only a mark of the row order, so the decoded height has to come out positive.
    EXPECT_EQ(image.info.height, kPictureHeight);
    EXPECT_EQ(image.levels, expected.levels);

    CTexture* texture = load("top-down", folder.write("down.bmp", topDown));
    ASSERT_TRUE(texture->isLoaded()) << allWarnings();
    // Compared with the untouched bottom-up file, which shows the same picture, so the check does
    // not depend on how ImageMagick reads negative heights.
    expectSamplesLikeImageMagick(*texture, folder / "up.bmp", 1);
}

TEST_F(TextureFiles, QualityLevelCompressesAtUploadAndCountsTheBlocks)
{
    readQualityLevels("<quality_levels><quality_level id='0'>"
                      "<texture name='dxt1.png' compression_level='1'/><texture name='dxt2.png' compression_level='2'/>"
                      "<texture name='dxt3.png' compression_level='3'/><texture name='dxt4.png' compression_level='4'/>"
                      "<texture name='dxt5.png' compression_level='5'/>"
                      "</quality_level></quality_levels>");
    // Three bands: blue-violet at half alpha, opaque green, clear.
    std::string bands;
    // The bands change at columns 16 and 24, both multiples of four, so no 4 x 4 block of the top
    // level mixes two of them and compression has a single colour to store in each.
    for (int pixel = 0; pixel < 32 * 32; ++pixel) {
        const int column = pixel % 32;
        bands += column < 16 ? std::string("\x20\x40\xA0\x80", 4)
                             : column < 24 ? std::string("\x80\xC0\x40\xFF", 4) : std::string("\x10\x10\x10\x00", 4);
    }
    // Blocks per level for sides 32, 16, 8, 4, 2 and 1, in all 87. At 8 bytes each, DXT1 takes 696
    // bytes; at 16 bytes the other formats take 1392.
    constexpr int kBlocksInChain = 64 + 16 + 4 + 1 + 1 + 1; // 32 x 32 down to 1 x 1
    struct TCase {
        const char* file;
        D3DFORMAT format;
        int blockBytes;
        // The source pixel is 0x802040A0. Four bits hold its alpha 128 as 8, which reads back as
        // 0x88. Premultiplying halves the colour, so 0xA0 becomes 0x50, 0x40 becomes 0x20 and 0x20
        // becomes 0x10.
        uint32_t halfAlpha; // as sampled
    } cases[] = {
        {"dxt1.png", D3DFMT_DXT1, 8, 0xFF2040A0},  // one bit of alpha: 128 is opaque
        {"dxt2.png", D3DFMT_DXT2, 16, 0x80102050}, // premultiplied, as stored
        {"dxt3.png", D3DFMT_DXT3, 16, 0x882040A0}, // four bits of alpha
        {"dxt4.png", D3DFMT_DXT4, 16, 0x80102050},
        {"dxt5.png", D3DFMT_DXT5, 16, 0x802040A0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        writeRgba(c.file, bands, 32, 32, "PNG32:");
        // Measured as a difference, because the textures of the earlier cases have not been
        // released.
        const int before = CTexture::memoryUsed;
        CTexture* texture = load(c.file, folder / c.file);
        ASSERT_TRUE(texture->isLoaded()) << allWarnings();
        EXPECT_EQ(formatOf(*texture), c.format);
        EXPECT_EQ(texture->getMemorySize(), kBlocksInChain * c.blockBytes);
        EXPECT_EQ(CTexture::memoryUsed - before, kBlocksInChain * c.blockBytes);
        const std::vector<uint32_t> screen = drawTexture(*texture);
        const size_t row = size_t(kHeight / 2) * kWidth;
        // Columns 8, 40 and 56 of the screen fall inside the first, second and third band.
        EXPECT_TRUE(near(screen.at(row + 8), c.halfAlpha, 8)) << std::hex << screen.at(row + 8);
        EXPECT_TRUE(near(screen.at(row + 40), 0xFF80C040, 8)) << std::hex << screen.at(row + 40);
        EXPECT_TRUE(sameVisiblePixel(screen.at(row + 56), 0, 0)) << std::hex << screen.at(row + 56);
    }
}

TEST_F(TextureFiles, QualityLevelLimitsTheSizeByFileTitleOrType)
{
    readQualityLevels("<quality_levels><quality_level id='0'>"
                      "<texture name='big' size='32'/>"
                      "<texture_type name='Terrain' size='16'/>"
                      "</quality_level></quality_levels>");
    ASSERT_EQ(runQuietly("convert -size 64x64 xc:'#336699' -type TrueColor '" + folder / "big.tga" + "'"), 0);
    ASSERT_EQ(runQuietly("convert -size 64x64 xc:'#336699' -type TrueColor '" + folder / "ground.tga" + "'"), 0);
    ASSERT_EQ(runQuietly("convert -size 64x64 xc:'#336699' -type TrueColor '" + folder / "other.tga" + "'"), 0);
    CTexture* big = load("big", folder / "big.tga");
    // The type set here applies to the textures loaded after it, so it has to come before the
    // load. It is written in capitals while the XML says Terrain: the match ignores case, and the
    // texture reports it in small letters.
    manager->setTextureType("TERRAIN");
    CTexture* ground = load("ground", folder / "ground.tga");
    // Cleared again, or the next texture would count as terrain too and shrink to 16 instead of
    // keeping its 64.
    manager->setTextureType("");
    CTexture* other = load("other", folder / "other.tga");
    struct TCase {
        CTexture* texture;
        UINT side;
    } cases[] = {{big, 32}, {ground, 16}, {other, 64}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(c.texture->isLoaded()) << allWarnings();
        EXPECT_EQ(c.texture->getD3DTexture()->width(), c.side) << c.texture->getFileName();
        EXPECT_EQ(c.texture->getD3DTexture()->height(), c.side) << c.texture->getFileName();
    }
    EXPECT_EQ(ground->getTextureType(), "terrain");
    // Shrinking a picture of one colour must leave that colour as it was.
    EXPECT_TRUE(near(drawTexture(*big).at(10 * kWidth + 10), 0xFF336699, 1));
}

TEST_F(TextureFiles, FileImageInMemoryLoadsInItsOwnSize)
{
    readQualityLevels("<quality_levels><quality_level id='0'>"
                      "<texture_type name='terrain' size='16' compression_level='1'/>"
                      "</quality_level></quality_levels>");
    const std::string file = readFileText(writeSolidTga("colormap.tga", 32, 32, 0xFF336699));
    // The terrain names a file it never writes and hands the file image over.
    auto* owned = new CTexture(folder / "not-written.tga", "terrain");
    ASSERT_TRUE(manager->registerTexture("colormap", owned));
    CTexture& texture = *owned;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    ASSERT_TRUE(texture.LoadFromMemory(context, bytes, int(file.size()))) << allWarnings();
    // No size limit from memory; the type's compression applies.
    EXPECT_EQ(texture.getD3DTexture()->width(), 32u);
    EXPECT_EQ(formatOf(texture), D3DFMT_DXT1);
    // Loading again while loaded succeeds and adds a reference, which is why two releases follow.
    EXPECT_TRUE(texture.LoadFromMemory(context, bytes, int(file.size())));
    EXPECT_EQ(texture.getReferenceCount(), 2);
    texture.release();
    texture.release();

    warnings.clear();
    // Both references are gone by now, so the bytes have to be decoded again. 30 bytes hold the
    // 18-byte header and 12 bytes of pixels, far too few for 32 x 32.
    EXPECT_FALSE(texture.LoadFromMemory(context, bytes, 30));
    // The message names the path given to the constructor, although the bytes came from memory and
    // no such file exists.
    EXPECT_TRUE(warned("CTexture::LoadFromMemory: Can't read texture file '" + folder / "not-written.tga" + "'")) << allWarnings();
    EXPECT_TRUE(warned("is truncated")) << allWarnings();
    EXPECT_FALSE(texture.isLoaded());
}

} // namespace
