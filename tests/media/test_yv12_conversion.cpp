/*
 * Checks the conversion of YV12 pictures to 32-bit pixels in two stages. Hand-worked pixels first
 * pin down convertYUVPixel, which then serves as the reference for whole pictures run through
 * convertYV12ToRGB32. A TPicture holds the planes and an output buffer filled with 0xAA, so a
 * write outside the picture shows up. Tests fill the planes, call convert and compare the output
 * with the reference or with the filler.
 */
#include "media/YV12Conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// One input pixel and its expected colour. The colour bytes stand in memory order, blue first.
struct TGolden {
    uint8_t y, u, v;
    uint8_t blue, green, red;
};

// Hand-worked pixels: grey levels, luma below the studio range, and chroma
// at both ends, whose sums leave 0..255 (and, for blue, the 16-bit range).
const TGolden goldenPixels[] = {
    {16, 128, 128, 0, 0, 0},
    {235, 128, 128, 253, 253, 253},
    {255, 128, 128, 255, 255, 255},
    {0, 128, 128, 0, 0, 0},
    {15, 128, 128, 0, 0, 0},
    {17, 128, 128, 1, 1, 1},
    {255, 255, 128, 255, 226, 255},
    {16, 0, 128, 0, 50, 0},
    {16, 128, 255, 0, 0, 202},
    {16, 128, 0, 0, 104, 0},
    {255, 0, 0, 18, 255, 72},
    {126, 90, 200, 50, 83, 241},
};

// Copies the four bytes instead of casting the pointer, so neither alignment nor aliasing rules
// matter. On a little-endian machine blue ends up in the lowest byte.
uint32_t word(const uint8_t* pixel)
{
    uint32_t value;
    std::memcpy(&value, pixel, 4);
    return value;
}

// A picture of its own planes with padded strides, converted into a
// destination of padded rows.
struct TPicture {
    // The strides differ from the width and from one another, so mixing them up changes the
    // result. A width of 34 gives a luma stride of 41, a chroma stride of 22 and, with the default
    // padding, a pitch of 148 bytes.
    int width, height, yStride, uvStride, pitch;
    std::vector<uint8_t> y, u, v, out;

    // The members must stay declared in this order: the vectors take their sizes from the strides,
    // and v takes its size from u. Chroma sizes round up, so a picture 3 wide has 2 samples in a
    // row. The 16 extra output bytes guard the end.
    TPicture(int width, int height, int rowPadding = 12)
        : width(width), height(height), yStride(width + 7), uvStride((width + 1) / 2 + 5), pitch(width * 4 + rowPadding),
          y(size_t(yStride) * size_t(height)), u(size_t(uvStride) * size_t((height + 1) / 2)), v(u.size()),
          out(size_t(pitch) * size_t(height) + 16, 0xAA)
    {
    }
    void convert()
    {
        convertYV12ToRGB32(y.data(), u.data(), v.data(), yStride, uvStride, out.data(), pitch, width, height);
    }
    uint32_t expected(int x, int row) const
    {
        // Each 2x2 block of pixels shares one chroma sample: pixel (3, 2) reads row 1, column 1.
        const size_t chroma = size_t(row / 2) * size_t(uvStride) + size_t(x / 2);
        return convertYUVPixel(y[size_t(row) * size_t(yStride) + size_t(x)], u[chroma], v[chroma]);
    }
    uint32_t at(int x, int row) const { return word(&out[size_t(row) * size_t(pitch) + size_t(x) * 4]); }
};

TEST(YV12Conversion, GoldenPixelsFollowTheStudioRangeFormulaAndClamp)
{
    for (const TGolden& golden : goldenPixels) {
        // The top byte of a converted pixel is expected to be zero.
        const uint32_t expected = golden.blue | golden.green << 8 | golden.red << 16;
        EXPECT_EQ(convertYUVPixel(golden.y, golden.u, golden.v), expected)
            << "Y " << int(golden.y) << " U " << int(golden.u) << " V " << int(golden.v);
        // The same through whole pictures, in the plain and the vector part.
        TPicture picture(34, 2);
        std::fill(picture.y.begin(), picture.y.end(), golden.y);
        std::fill(picture.u.begin(), picture.u.end(), golden.u);
        std::fill(picture.v.begin(), picture.v.end(), golden.v);
        picture.convert();
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 34; ++x)
                ASSERT_EQ(picture.at(x, row), expected) << x << "," << row;
    }
}

TEST(YV12Conversion, EveryChromaPairAndLumaGivesThePlainFormulasResult)
{
    // 256 x 256 chroma blocks: every (U, V) once, the luma running through
    // all values across the picture. Rows without padding stay aligned, so
    // they take the streaming stores.
    TPicture picture(512, 512, 0);
    // U follows the column and V the row, so the 65536 samples hold each pair once.
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            picture.u[size_t(row) * size_t(picture.uvStride) + size_t(column)] = uint8_t(column);
            picture.v[size_t(row) * size_t(picture.uvStride) + size_t(column)] = uint8_t(row);
        }
    // Seven has no factor in common with 256, so 256 neighbouring bytes within a block of 512 take
    // every luma value. The second term shifts the pattern by one with each further block.
    for (size_t index = 0; index < picture.y.size(); ++index)
        picture.y[index] = uint8_t(index * 7 + index / 512);
    picture.convert();
    for (int row = 0; row < 512; ++row)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(picture.at(x, row), picture.expected(x, row)) << x << "," << row;
}

TEST(YV12Conversion, OddSizesConvertEveryPixelAndNothingBeyond)
{
    // The widths lie on and around 8, 16 and 32, where a vector loop hands over to single pixels.
    // With an odd height the last chroma row serves one line instead of two.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {3, 5}, {15, 3}, {17, 7}, {33, 9}, {8, 2}, {16, 16}, {47, 1}};
    // The fixed seed repeats the same pictures on every run.
    std::mt19937 random(7);
    for (const auto& size : sizes) {
        TPicture picture(size.width, size.height);
        for (auto* plane : {&picture.y, &picture.u, &picture.v})
            for (uint8_t& value : *plane)
                value = uint8_t(random());
        picture.convert();
        for (int row = 0; row < size.height; ++row) {
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(picture.at(x, row), picture.expected(x, row)) << size.width << "x" << size.height << " " << x << "," << row;
            // The padding of each destination row stays untouched.
            for (int pad = size.width * 4; pad < picture.pitch; ++pad)
                ASSERT_EQ(picture.out[size_t(row) * size_t(picture.pitch) + size_t(pad)], 0xAA) << size.width << "x" << size.height;
        }
        // These are the guard bytes behind the last row and its padding.
        for (size_t index = size_t(picture.pitch) * size_t(size.height); index < picture.out.size(); ++index)
            ASSERT_EQ(picture.out[index], 0xAA);
    }
}

TEST(YV12Conversion, AnEmptyPictureWritesNothing)
{
    // The buffers have room for two rows but the height passed is 0, so even one converted row
    // would overwrite the filler.
    TPicture picture(16, 2);
    convertYV12ToRGB32(picture.y.data(), picture.u.data(), picture.v.data(), picture.yStride, picture.uvStride,
                       picture.out.data(), picture.pitch, 16, 0);
    for (uint8_t byte : picture.out)
        ASSERT_EQ(byte, 0xAA);
}

} // namespace
