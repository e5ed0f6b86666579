// The level's atmosphere: what it holds before any level, and what an
// "atmosphere" element leaves for the attributes it does not give.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/Sky/Atmosphere.h"
#include "engine/support/XMLAttributes.h"

namespace {

::testing::AssertionResult sameColour(const TColor& actual, const TColor& expected)
{
    // The tolerance applies to each channel separately, alpha included, so two colours that differ
    // only in alpha do not match. A channel that is NaN fails too, since the comparison with NaN
    // is false.
    if (std::fabs(actual.r - expected.r) < 1e-6f && std::fabs(actual.g - expected.g) < 1e-6f &&
        std::fabs(actual.b - expected.b) < 1e-6f && std::fabs(actual.a - expected.a) < 1e-6f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

TEST(AtmosphereTest, BeforeAnyLevelTheSunIsWhiteAndNearlyStraightAhead)
{
    const CAtmosphere atmosphere;
    // The expected direction is (1, -1, 100) scaled to unit length: the length is about 100.01,
    // which gives roughly (0.01, -0.01, 0.9999).
    const float length = std::sqrt(1.0f + 1.0f + 100.0f * 100.0f);
    EXPECT_NEAR(atmosphere.sunDirection.x, 1.0f / length, 1e-6f);
    EXPECT_NEAR(atmosphere.sunDirection.y, -1.0f / length, 1e-6f);
    EXPECT_NEAR(atmosphere.sunDirection.z, 100.0f / length, 1e-6f);
    EXPECT_TRUE(sameColour(atmosphere.sunDiffuse, TColor(1, 1, 1, 1)));
    EXPECT_TRUE(sameColour(atmosphere.sunAmbient, TColor(1, 1, 1, 1)));
    EXPECT_FLOAT_EQ(atmosphere.getFogDensity(), 0.001f);
    // Alpha is 0 here, whereas an element without fog_color leaves it at 1: the constructed state
    // and the defaults of readElement are separate sets of values.
    EXPECT_TRUE(sameColour(atmosphere.getFogColor(), TColor(1, 1, 1, 0)));
    EXPECT_TRUE(sameColour(atmosphere.glareColor, TColor(0, 0, 0, 0)));
    EXPECT_FALSE(atmosphere.glareActive);
    EXPECT_TRUE(sameColour(atmosphere.getModelsFilterColor(), TColor(1, 1, 1, 1)));
    EXPECT_TRUE(sameColour(atmosphere.billboardsColor, TColor(0, 0, 0, 0)));
}

// Every attribute is written over: a missing one takes its default, not the
// value the atmosphere held before.
TEST(AtmosphereTest, AnEmptyElementGivesEveryAttributeItsDefault)
{
    // Each attribute first gets a value unlike its default, so one that the second readElement
    // failed to write would keep the earlier value and fail below.
    CAtmosphere atmosphere;
    CXMLAttributes earlier;
    earlier.setPoint("sunDirection", TPoint(0, -3, 4));
    earlier.setColor("sunDiffuse", TColor(0.5f, 0.5f, 0.4f, 1));
    earlier.setColor("sunAmbient", TColor(0.2f, 0.2f, 0.2f, 1));
    earlier.setFloat("fog_density", 0.01f);
    earlier.setColor("fog_color", TColor(0.5f, 0.6f, 0.7f, 1));
    earlier.setColor("glare_color", TColor(1, 1, 0.5f, 1));
    earlier.setBool("activate_glare", true);
    earlier.setColor("models_filter_color", TColor(0.3f, 0.3f, 0.3f, 1));
    earlier.setColor("billboards_color", TColor(0.1f, 0.2f, 0.3f, 1));
    atmosphere.readElement(earlier);
    // The vector (0, -3, 4) has length 5, so z becomes 4 / 5 = 0.8.
    EXPECT_NEAR(atmosphere.sunDirection.z, 0.8f, 1e-6f) << "normalised";

    atmosphere.readElement(CXMLAttributes());
    // The comparison is exact on purpose: dividing a zero vector by its length would give NaN,
    // which equals nothing and would fail here.
    EXPECT_EQ(atmosphere.sunDirection.x, 0.0f) << "no sun direction stays a zero vector";
    EXPECT_EQ(atmosphere.sunDirection.y, 0.0f);
    EXPECT_EQ(atmosphere.sunDirection.z, 0.0f);
    // The billboards' expected black agrees with the sun's diffuse default, the colour they fall
    // back to.
    const struct {
        const char* name;
        TColor actual, expected;
    } colours[] = {
        {"sunDiffuse", atmosphere.sunDiffuse, TColor(0, 0, 0, 1)},
        {"sunAmbient", atmosphere.sunAmbient, TColor(0, 0, 0, 1)},
        {"fog_color", atmosphere.getFogColor(), TColor(1, 1, 1, 1)},
        {"glare_color", atmosphere.glareColor, TColor(1, 1, 1, 1)},
        {"models_filter_color", atmosphere.getModelsFilterColor(), TColor(1, 1, 1, 1)},
        {"billboards_color", atmosphere.billboardsColor, TColor(0, 0, 0, 1)},
    };
    for (const auto& c : colours)
        EXPECT_TRUE(sameColour(c.actual, c.expected)) << c.name;
    EXPECT_FLOAT_EQ(atmosphere.getFogDensity(), 0.001f);
    EXPECT_FALSE(atmosphere.glareActive);
}

TEST(AtmosphereTest, BillboardsTakeTheSunsDiffuseColourUnlessGivenTheirOwn)
{
    CAtmosphere atmosphere;
    CXMLAttributes attributes;
    attributes.setColor("sunDiffuse", TColor(0.9f, 0.8f, 0.7f, 1));
    atmosphere.readElement(attributes);
    EXPECT_TRUE(sameColour(atmosphere.billboardsColor, TColor(0.9f, 0.8f, 0.7f, 1)));
    // The same attributes still hold sunDiffuse, so this second read shows that the billboards'
    // own colour wins when both are given. Its alpha of 0.4 differs from the sun's 1, so the alpha
    // must come from billboards_color as well.
    attributes.setColor("billboards_color", TColor(0.1f, 0.2f, 0.3f, 0.4f));
    atmosphere.readElement(attributes);
    EXPECT_TRUE(sameColour(atmosphere.billboardsColor, TColor(0.1f, 0.2f, 0.3f, 0.4f)));
}

} // namespace
