/*
 * Pins the conversion between four float channels and a packed 32-bit colour, with alpha in the
 * top byte and blue in the lowest. Packing scales by 255, truncates and adds without limiting a
 * channel; unpacking divides each byte by 255. The text form is compared character by character.
 */
#include "engine/math/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct PackCase {
    TColor color;
    uint32_t argb;
};

class ColorPacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(ColorPacking, TruncatesEachChannelAndAddsThemUp)
{
    EXPECT_EQ(GetParam().color.toARGB(), GetParam().argb) << std::hex << GetParam().color.toARGB();
}

// In the first case 0.5 * 255 = 127.5 becomes 0x7f and 0.25 * 255 = 63.75 becomes 0x3f. Channels
// are added, not masked, so out-of-range input spills into its neighbours and callers must limit
// it first if that matters.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorPacking,
    ::testing::Values(PackCase{TColor(1.0f, 0.5f, 0.25f, 1.0f), 0xffff7f3fu}, // truncated, not rounded
                      PackCase{TColor(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
                      PackCase{TColor(1.0f, 1.0f, 1.0f, 1.0f), 0xffffffffu},
                      PackCase{TColor(0.999f, 0.0f, 0.0f, 0.0f), 0x00fe0000u},
                      // 2 * 255 = 510 = 0x1fe: the excess carries into alpha.
                      PackCase{TColor(2.0f, 0.0f, 0.0f, 0.0f), 0x01fe0000u},
                      // -1 * 255 = -255: subtracts from the packed value.
                      PackCase{TColor(0.0f, 0.0f, -1.0f, 1.0f), 0xff000000u - 255u}));

TEST(Color, ChannelsNoIntegerCanHoldPackToADefinedValue)
{
    // Converting such a float straight to an integer is undefined in C++, so the result has to be
    // fixed by the code. Blue sits in the lowest byte, so the substitute value appears unshifted.
    const float hopeless[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
    for (float value : hopeless)
        EXPECT_EQ(TColor(0.0f, 0.0f, value, 0.0f).toARGB(), 0x80000000u) << value;
}

TEST(Color, UnpacksA8R8G8B8ByteByByte)
{
    TColor color(0x80ff3f00u);
    EXPECT_FLOAT_EQ(color.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    EXPECT_FLOAT_EQ(color.g, 63.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 0.0f);
}

TEST(Color, PackingLosesTheFractionOfAByte)
{
    // 0.5 packs to 127 and returns as about 0.498. Packing that again gives the same word, so
    // repeated conversion does not darken the colour further.
    TColor back(TColor(1.0f, 0.5f, 0.25f, 1.0f).toARGB());
    EXPECT_FLOAT_EQ(back.g, 127.0f / 255.0f);
    EXPECT_EQ(back.toARGB(), 0xffff7f3fu);
}

TEST(Color, DefaultIsTransparentBlack)
{
    TColor color;
    EXPECT_EQ(color.r + color.g + color.b + color.a, 0.0f);
    static_assert(sizeof(TColor) == 4 * sizeof(float), "colours are handed to the device as four floats");
}

TEST(Color, TextFormHasSpacesInsideTheParentheses)
{
    EXPECT_EQ(TColor(1.0f, 0.5f, 0.0f, 1.0f).toString(), "TColor( 1, 0.5, 0, 1 )");
    // Numbers carry six significant digits, hence the exponent for 1234567 and the shortened
    // 0.333333.
    EXPECT_EQ(TColor(0.1f, 1234567.0f, -0.25f, 0.333333343f).toString(), "TColor( 0.1, 1.23457e+06, -0.25, 0.333333 )");
}

} // namespace
