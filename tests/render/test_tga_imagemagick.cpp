// TGA files exchanged with another program: CTGAImage must read what
// ImageMagick writes as ImageMagick itself reads it, and ImageMagick must read
// what writeTGA writes as the block that was written. The files are made at
// run time in a scratch folder.

#include "engine/render/TGAImage.h"

#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Returns the status from std::system, of which only zero, meaning success, is used. The string
// goes through the shell, so callers put paths and colours in single quotes. The redirection hides
// the output of the command.
int run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str());
}

class TgaWithImageMagick : public ::testing::Test {
protected:
    // `command -v` is part of the shell and works here because run() goes through one. A fatal
    // failure in SetUp keeps the test body from running, so a missing converter shows as one clear
    // failure and not as a series of unreadable files.
    void SetUp() override
    {
        if (run("command -v convert") != 0)
            FAIL() << "ImageMagick's convert is not installed; these tests need it to write and read pictures";
    }

    // A 4 x 3 picture on `background` with three coloured corners.
    std::string drawPicture(const std::string& name, const std::string& background, const std::string& options)
    {
        // The fourth corner, at 3,2, keeps the background. With four different corners, any
        // mirrored or turned result differs from the right one.
        const std::string path = folder / name;
        // The quotes also keep the shell from taking a word that begins with # as a comment.
        // EXPECT is used because ASSERT needs a function returning void; after a failure the path
        // is still returned and the caller's load fails in turn.
        EXPECT_EQ(run("convert -size 4x3 'xc:" + background +
                      "' -fill '#FF0000' -draw 'point 0,0' -fill '#00FF00' -draw 'point 3,0'"
                      " -fill '#0000FF' -draw 'point 0,2' " +
                      options + " '" + path + "'"),
                  0)
            << "convert could not write " << name;
        return path;
    }

    // The pixels ImageMagick reads from the file, turned as the file's origin
    // says, top row first, as raw "bgr", "bgra" or "gray" bytes.
    std::vector<uint8_t> readByImageMagick(const std::string& tga, const std::string& format)
    {
        // The raw file lies beside the picture, as in magick.tga.bgr. The format prefix in the
        // command selects headerless output, and depth 8 gives one byte per channel, so the bytes
        // compare directly with getPixels().
        const std::string raw = tga + "." + format;
        EXPECT_EQ(run("convert '" + tga + "' -auto-orient -depth 8 " + format + ":'" + raw + "'"), 0)
            << "convert could not read " << tga;
        const std::string bytes = readFileText(raw);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    TempFolder folder;
    WarningRecorder warnings;
};

TEST_F(TgaWithImageMagick, PicturesWrittenByImageMagickReadAsImageMagickReadsThem)
{
    struct TCase {
        const char* name;
        const char* background;
        const char* options;
        const char* rawFormat;
        int bitsPerPixel;
        // The expected origin bits, plus 8 in the low bits for the pictures with alpha: 0x28 is
        // top row first with 8 alpha bits.
        uint8_t descriptor;
    } cases[] = {
        {"colour, bottom row first", "#102030", "-type TrueColor", "bgr", 24, 0x00},
        {"colour, top row first", "#102030", "-type TrueColor -orient TopLeft", "bgr", 24, 0x20},
        {"colour, right to left", "#102030", "-type TrueColor -orient TopRight", "bgr", 24, 0x30},
        {"alpha, bottom row first", "#10203080", "-type TrueColorAlpha", "bgra", 32, 0x08},
        {"alpha, top row first", "#10203080", "-type TrueColorAlpha -orient TopLeft", "bgra", 32, 0x28},
        {"grey, bottom row first", "#404040", "-type Grayscale -depth 8", "gray", 8, 0x00},
        {"grey, top row first", "#404040", "-type Grayscale -depth 8 -orient TopLeft", "gray", 8, 0x20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = drawPicture("magick.tga", c.background, c.options);
        CTGAImage image;
        ASSERT_TRUE(image.load(path));
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 3);
        // Fatal, because the depth of the case sets how many bytes are read from the image below:
        // 4 * 3 * 24 / 8 = 36. A lower real depth would make that read pass the end of the buffer.
        ASSERT_EQ(image.bitsPerPixel, c.bitsPerPixel);
        ASSERT_EQ(image.getFileImage()[17], c.descriptor) << "ImageMagick wrote another origin than the case is about";
        const uint8_t* pixels = image.getPixels();
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4 * 3 * c.bitsPerPixel / 8),
                  readByImageMagick(path, c.rawFormat));
    }
    // The recorder is not cleared between cases, so this covers all the loads above.
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(TgaWithImageMagick, RunLengthEncodedPictureIsRefused)
{
    const std::string path = drawPicture("packed.tga", "#102030", "-type TrueColor -compress RLE");
    CTGAImage image;
    EXPECT_FALSE(image.load(path));
    EXPECT_EQ(image.getPixels(), nullptr);
    ASSERT_EQ(warnings.texts().size(), 1u);
    // The whole message is compared here, including the advice after the semicolon.
    EXPECT_EQ(warnings.texts()[0], "CTGAImage: '" + path + "' is run-length encoded; only uncompressed images are read");
}

TEST_F(TgaWithImageMagick, ImageMagickReadsWhatWriteTgaWrote)
{
    struct TCase {
        int bitsPerPixel;
        const char* rawFormat;
        // How the rows are stored in the file. The block passed in is top row first for both
        // values, so both must read back as the same bytes.
        ETgaRowOrder order;
    } cases[] = {{8, "gray", TGA_BOTTOM_ROW_FIRST},
                 {24, "bgr", TGA_BOTTOM_ROW_FIRST},
                 {32, "bgra", TGA_BOTTOM_ROW_FIRST},
                 {32, "bgra", TGA_TOP_ROW_FIRST}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bits, row order " << c.order);
        const int width = 5, height = 4, rowSize = width * c.bitsPerPixel / 8;
        std::vector<uint8_t> block(size_t(rowSize * height));
        // The values start 3, 10, 17. The largest block has 80 bytes, and a step of 7 repeats only
        // after 256, so all its bytes differ and any swapped row, pixel or channel is noticed.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(i * 7 + 3);
        const std::string path = folder / "written.tga";
        ASSERT_EQ(writeTGA(path, width, height, block.data(), c.bitsPerPixel, rowSize, c.order), 0);
        // The reader applies the origin through -auto-orient, so a wrong descriptor turns the
        // picture and fails here even if the rows themselves are well stored.
        EXPECT_EQ(readByImageMagick(path, c.rawFormat), block);
    }
}

// Stored top row first, the rows are in the picture's order even for a
// reader that ignores the origin (ImageMagick's converter without
// -auto-orient): the thumbnails of saved games are meant for other programs.
TEST_F(TgaWithImageMagick, APictureStoredTopRowFirstNeedsNoTurning)
{
    const int width = 5, height = 4, rowSize = width * 4;
    std::vector<uint8_t> block(size_t(rowSize * height));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + 3);
    const std::string path = folder / "upright.tga";
    ASSERT_EQ(writeTGA(path, width, height, block.data(), 32, rowSize, TGA_TOP_ROW_FIRST), 0);
    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    // Only the origin bit is set; the alpha bits stay 0 for 32-bit pixels, unlike the 0x28 that
    // ImageMagick writes.
    EXPECT_EQ(image.getFileImage()[17], 0x20);
    const std::string raw = path + ".bgra";
    // Leaving out -auto-orient is the point of this call: the rows come out in stored order, so a
    // file with the bottom row first would give row 3 before row 0.
    ASSERT_EQ(run("convert '" + path + "' -depth 8 bgra:'" + raw + "'"), 0);
    const std::string bytes = readFileText(raw);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), block);
}

} // namespace
