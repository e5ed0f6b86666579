/*
 * Pins floatToText to the output of a default stream in the classic locale. A small table fixes
 * the readable forms, and a long generated sequence compares it with a real stream.
 */
#include "engine/math/FloatText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

struct FloatTextCase {
    float value;
    const char* text;
};

class FloatTextForms : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatTextForms, WritesSixSignificantDigitsWithoutTrailingZeros)
{
    EXPECT_EQ(floatToText(GetParam().value), GetParam().text);
}

// Exponents start at 1234567, which has seven digits before the point, and below 0.0001. Negative
// zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(Values, FloatTextForms,
                         ::testing::Values(FloatTextCase{1.5f, "1.5"}, FloatTextCase{2.0f, "2"},
                                           FloatTextCase{0.1f, "0.1"}, FloatTextCase{1234567.0f, "1.23457e+06"},
                                           FloatTextCase{123456.0f, "123456"}, FloatTextCase{-2.0f, "-2"},
                                           FloatTextCase{0.0f, "0"}, FloatTextCase{-0.0f, "-0"},
                                           FloatTextCase{0.0001f, "0.0001"}, FloatTextCase{0.00001f, "1e-05"},
                                           FloatTextCase{3.14159265f, "3.14159"},
                                           FloatTextCase{0.498039216f, "0.498039"}));

// The text must be exactly what a default "C"-locale output stream writes, for
// any float, including rounding at the sixth digit and the switch to exponents.
TEST(FloatText, MatchesDefaultStreamOutputAcrossTheFloatRange)
{
    // The fixed seed makes a failure repeatable.
    uint32_t bits = 0x12345678u;
    for (int i = 0; i < 20000; ++i) {
        // The unsigned product wraps at 32 bits by design. With an odd increment and a multiplier
        // one above a multiple of four, no pattern repeats within the run.
        bits = bits * 1664525u + 1013904223u;
        float value;
        // Copies the raw bits, so negative, tiny and special values can turn up as well as
        // ordinary ones.
        std::memcpy(&value, &bits, sizeof value);
        std::ostringstream stream;
        // Without this the stream would follow the global locale and might write a decimal comma.
        stream.imbue(std::locale::classic());
        stream << value;
        ASSERT_EQ(floatToText(value), stream.str()) << "bits " << std::hex << bits;
    }
}

} // namespace
