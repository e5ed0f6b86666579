#include "engine/math/Color.h"
#include "engine/math/FloatText.h"
#include "engine/math/Point.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Saved games, network commands and attribute files must read the same on
// every machine, so a comma-decimal process locale must not change a byte.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousC = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
        try {
            previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            FAIL() << "the de_DE.UTF-8 locale is not installed for C++ streams";
        }
        switched = true;
    }
    void TearDown() override
    {
        if (switched)
            std::locale::global(previousGlobal);
        std::setlocale(LC_ALL, previousC.c_str());
    }

private:
    std::string previousC;
    std::locale previousGlobal;
    bool switched = false;
};

TEST_F(CommaDecimalLocale, TextFormsKeepTheirDecimalPoint)
{
    // The locale really is in force: a plain stream now writes a comma.
    std::ostringstream plain;
    plain << 1.5;
    ASSERT_EQ(plain.str(), "1,5");

    EXPECT_EQ(floatToText(1234.5f), "1234.5");
    EXPECT_EQ(TPoint(1.5f, -0.25f, 1234567.0f).to_net_code(), "TPoint(1.5,-0.25,1.23457e+06)");
    std::ostringstream attribute;
    attribute << TPoint(0.1f, 2.0f, -3.75f);
    EXPECT_EQ(attribute.str(), "0.1 2 -3.75");
    EXPECT_EQ(TColor(1.0f, 0.5f, 0.0f, 0.75f).toString(), "TColor( 1, 0.5, 0, 0.75 )");
}

} // namespace
