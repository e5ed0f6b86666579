/*
 * Pins down how CXMLAttributes turns attribute texts into typed values, and values back into texts
 * and tags. The getters run over tables of texts that are present, each with the value expected
 * and, for most types, whether a warning is raised. Missing names are tested apart, since they
 * give the default in silence. Setters are checked through the stored text, and writers by their
 * exact output, with its order, line breaks and escapes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include "engine/support/XMLAttributes.h"
#include "test_xml_support.h"

namespace {

// setString stores the text as it stands, so a typed getter can be fed malformed texts that the
// typed setters would not produce.
CXMLAttributes withText(const char* name, const std::string& text)
{
    CXMLAttributes attributes;
    attributes.setString(name, text);
    return attributes;
}

// Gives just the attribute lines, with no tag around them.
std::string written(const CXMLAttributes& attributes)
{
    std::ostringstream stream;
    attributes.writeAttributes(stream);
    return stream.str();
}

// A text that is present: its value, and whether it is reported as not of the
// asked type.
struct TIntCase {
    std::string text;
    int expected;
    bool reported;
};

class GetInt : public ::testing::TestWithParam<TIntCase> {};

TEST_P(GetInt, ReadsLikeAtoi)
{
    CWarningRecorder recorder;
    // No row expects the default of 99, so falling back to it fails: a text that is present gives
    // its readable start, or 0 when there is none.
    EXPECT_EQ(withText("n", GetParam().text).getInt("n", 99), GetParam().expected) << GetParam().text;
    EXPECT_EQ(recorder.any("CXMLParser: attribute 'n'"), GetParam().reported) << GetParam().text;
}

// Blanks around a number are accepted, but other leftover text is reported while the number before
// it is kept: "12abc" gives 12 and "1.9" gives 1. A number beyond the int range gives the nearest
// limit and is reported; INT_MIN itself still fits and is not.
INSTANTIATE_TEST_SUITE_P(Cases, GetInt,
                         ::testing::Values(TIntCase{"7777", 7777, false}, TIntCase{"-1", -1, false},
                                           TIntCase{"+5", 5, false}, TIntCase{" 42 ", 42, false},
                                           TIntCase{"", 0, false}, TIntCase{"abc", 0, true},
                                           TIntCase{"12abc", 12, true}, TIntCase{"1.9", 1, true},
                                           TIntCase{"-2147483648", INT_MIN, false},
                                           TIntCase{"99999999999", INT_MAX, true},
                                           TIntCase{"-99999999999", INT_MIN, true}));

struct TFloatCase {
    std::string text;
    float expected;
    bool reported;
};

class GetFloat : public ::testing::TestWithParam<TFloatCase> {};

TEST_P(GetFloat, ReadsLikeAtofInTheCLocale)
{
    CWarningRecorder recorder;
    EXPECT_FLOAT_EQ(withText("f", GetParam().text).getFloat("f", 99.0f), GetParam().expected) << GetParam().text;
    EXPECT_EQ(recorder.any("CXMLParser: attribute 'f'"), GetParam().reported) << GetParam().text;
}

// Reading stops at the first character that does not fit: "2,5" gives 2 and "1.5f" gives 1.5, both
// reported. Hexadecimal is accepted, so "0x10" is 16. Only one sign may lead, so "+-1" gives 0 and
// is reported.
INSTANTIATE_TEST_SUITE_P(Cases, GetFloat,
                         ::testing::Values(TFloatCase{"2.5", 2.5f, false}, TFloatCase{"-0.75", -0.75f, false},
                                           TFloatCase{"+.5", 0.5f, false}, TFloatCase{"1e-3", 0.001f, false},
                                           TFloatCase{" 10 ", 10.0f, false}, TFloatCase{"0x10", 16.0f, false},
                                           TFloatCase{"", 0.0f, false}, TFloatCase{"abc", 0.0f, true},
                                           TFloatCase{"2,5", 2.0f, true}, TFloatCase{"1.5f", 1.5f, true},
                                           TFloatCase{"+-1", 0.0f, true}));

TEST(GetFloatRange, OutOfRangeTextsReadAsStrtodReadsThem)
{
    // 1e999 is too large even for a double and becomes infinity, while 1e-999 becomes zero. Each
    // default differs from the expected result, so neither check can pass through it.
    EXPECT_TRUE(std::isinf(withText("f", "1e999").getFloat("f", 0.0f)));
    EXPECT_EQ(withText("f", "1e-999").getFloat("f", 1.0f), 0.0f);
}

struct TBoolCase {
    std::string text;
    bool expected;
    bool reported;
};

class GetBool : public ::testing::TestWithParam<TBoolCase> {};

TEST_P(GetBool, TrueOnlyForTheSevenForms)
{
    CWarningRecorder recorder;
    // The default is the opposite of the expected value, so a getter that falls back to it fails
    // on each row.
    EXPECT_EQ(withText("b", GetParam().text).getBool("b", !GetParam().expected), GetParam().expected)
        << GetParam().text;
    EXPECT_EQ(recorder.any("CXMLParser: attribute 'b'"), GetParam().reported) << GetParam().text;
}

// Letter case is not folded: lower, upper and capitalised forms count, but "tRuE" is false and
// reported. Blanks are not trimmed as they are for numbers, so " true" is refused too, and "2" is
// not true although it is not zero.
INSTANTIATE_TEST_SUITE_P(Cases, GetBool,
                         ::testing::Values(TBoolCase{"1", true, false}, TBoolCase{"yes", true, false},
                                           TBoolCase{"YES", true, false}, TBoolCase{"Yes", true, false},
                                           TBoolCase{"true", true, false}, TBoolCase{"TRUE", true, false},
                                           TBoolCase{"True", true, false}, TBoolCase{"0", false, false},
                                           TBoolCase{"false", false, false}, TBoolCase{"No", false, false},
                                           TBoolCase{"", false, false}, TBoolCase{" true", false, true},
                                           TBoolCase{"tRuE", false, true}, TBoolCase{"2", false, true}));

TEST(CXMLAttributesGetters, MissingAttributesGiveTheDefaultsSilently)
{
    CWarningRecorder recorder;
    CXMLAttributes none;
    EXPECT_EQ(none.getString("s", "fallback"), "fallback");
    EXPECT_EQ(none.getInt("i", -7), -7);
    EXPECT_EQ(none.getFloat("f", 2.5f), 2.5f);
    EXPECT_TRUE(none.getBool("b", true));
    // Without a default of its own, a missing point is the origin, and a missing colour has alpha
    // 1, not 0.
    TPoint point = none.getPoint("p");
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 0.0f);
    TColor color = none.getColor("c");
    EXPECT_EQ(color.r, 0.0f);
    EXPECT_EQ(color.a, 1.0f);
    EXPECT_EQ(none.getColor("c", TColor(0.1f, 0.2f, 0.3f, 0.4f)).g, 0.2f);
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST(CXMLAttributesGetters, GetStringConvertsFromUtf8)
{
    // Each two-byte UTF-8 sequence becomes a single byte, D0 94 giving B4 and C3 A9 giving E9, so
    // four bytes come back as two.
    EXPECT_EQ(withText("name", "\xD0\x94\xC3\xA9").getString("name", ""), "\xB4\xE9");
    EXPECT_EQ(withText("name", "").getString("name", "unnamed"), "");
}

struct TPointCase {
    std::string text;
    float x, y, z;
    bool reported;
};

class GetPoint : public ::testing::TestWithParam<TPointCase> {};

TEST_P(GetPoint, ReadsThreeNumbers)
{
    CWarningRecorder recorder;
    TPoint point = withText("p", GetParam().text).getPoint("p");
    EXPECT_FLOAT_EQ(point.x, GetParam().x);
    EXPECT_FLOAT_EQ(point.y, GetParam().y);
    EXPECT_FLOAT_EQ(point.z, GetParam().z);
    EXPECT_EQ(recorder.any("CXMLParser: attribute 'p'"), GetParam().reported) << GetParam().text;
}

// Numbers are parted by blanks or tabs. Reading stops at the first misfit and leaves the remaining
// components at 0: "1,2,3" gives 1, 0, 0 and "1 2" gives 1, 2, 0, both reported. A fourth number
// is reported as well, but the first three are kept.
INSTANTIATE_TEST_SUITE_P(Cases, GetPoint,
                         ::testing::Values(TPointCase{"1 2.5 -3", 1, 2.5f, -3, false},
                                           TPointCase{"  0.5\t1e2  7 ", 0.5f, 100, 7, false},
                                           TPointCase{"", 0, 0, 0, false}, TPointCase{"1 2", 1, 2, 0, true},
                                           TPointCase{"1,2,3", 1, 0, 0, true}, TPointCase{"x", 0, 0, 0, true},
                                           TPointCase{"1 2 3 4", 1, 2, 3, true}));

struct TColorCase {
    std::string text;
    float r, g, b, a;
};

class GetColor : public ::testing::TestWithParam<TColorCase> {};

TEST_P(GetColor, ReadsUnitOrByteComponents)
{
    TColor color = withText("c", GetParam().text).getColor("c");
    // The small tolerance allows for rounding when byte components are scaled to floats.
    EXPECT_NEAR(color.r, GetParam().r, 1e-6) << GetParam().text;
    EXPECT_NEAR(color.g, GetParam().g, 1e-6) << GetParam().text;
    EXPECT_NEAR(color.b, GetParam().b, 1e-6) << GetParam().text;
    EXPECT_NEAR(color.a, GetParam().a, 1e-6) << GetParam().text;
}

// The factor is about 1/255, so 128 comes to roughly 0.50196 and not 0.5.
constexpr float kHalfByte = 128 * 0.003921569f;

// "255 128 0" is scaled as bytes, but "1 1 1 1" is not, though it too is all whole numbers;
// scaled, it would be almost black instead of white. A fourth byte is scaled like the others, 128
// giving about 0.502, and with only three components alpha is 1.
INSTANTIATE_TEST_SUITE_P(Cases, GetColor,
                         ::testing::Values(TColorCase{"255 128 0", 255 * 0.003921569f, kHalfByte, 0, 1},
                                           TColorCase{"255 255 255 128", 255 * 0.003921569f,
                                                      255 * 0.003921569f, 255 * 0.003921569f, kHalfByte},
                                           TColorCase{"0.5 0.5 0.5", 0.5f, 0.5f, 0.5f, 1},
                                           TColorCase{"1 1 1 1", 1, 1, 1, 1},
                                           TColorCase{"1 0 0 0", 1, 0, 0, 0},
                                           // not all whole numbers: taken as they are
                                           TColorCase{"2.5 1 0", 2.5f, 1, 0, 1},
                                           TColorCase{"", 0, 0, 0, 1}));

TEST(CXMLAttributesGetters, ColorTextThatIsNoColorGivesTheDefaultAndIsReported)
{
    CWarningRecorder recorder;
    // An unreadable colour gives the whole default, whereas an unreadable number or point gives
    // zeros.
    TColor color = withText("c", "red").getColor("c", TColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.b, 0.75f);
    EXPECT_TRUE(recorder.any("CXMLParser: attribute 'c' is \"red\", not a colour"));
}

TEST(CXMLAttributesGetters, AnEmptyColorTextGivesTheGivenDefault)
{
    // The default's alpha of 0 survives, so the alpha of 1 used for three-component texts is not
    // forced onto a default.
    TColor color = withText("c", "").getColor("c", TColor(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.a, 0.0f);
}

TEST(CXMLAttributesSetters, StoreTheTextForms)
{
    CXMLAttributes attributes;
    attributes.setInt("i", -1);
    // Both stored forms, "1" and "0", are among those getBool reads without a warning.
    attributes.setBool("yes", true);
    attributes.setBool("no", false);
    attributes.setFloat("f1", 0.75f);
    attributes.setFloat("f2", 10.0f);
    // Floats are written with six significant digits, so 1234567 becomes 1.23457e+06 and would
    // read back as 1234570. Whoever needs the exact value cannot rely on this form.
    attributes.setFloat("f3", 1234567.0f);
    attributes.setFloat("f4", 0.1f);
    attributes.setFloat("f5", 1e-7f);
    attributes.setPoint("p", TPoint(0.0f, 1.5f, -3.0f));
    // Colours take another form than single floats: six fixed decimals for each component, alpha
    // included.
    attributes.setColor("white", TColor(1.0f, 1.0f, 1.0f, 1.0f));
    attributes.setColor("c", TColor(0.5f, 0.25f, 0.0f, 1.0f));
    attributes.setString("s", "as it <stands>");
    EXPECT_EQ(*attributes.findText("i"), "-1");
    EXPECT_EQ(*attributes.findText("yes"), "1");
    EXPECT_EQ(*attributes.findText("no"), "0");
    EXPECT_EQ(*attributes.findText("f1"), "0.75");
    EXPECT_EQ(*attributes.findText("f2"), "10");
    EXPECT_EQ(*attributes.findText("f3"), "1.23457e+06");
    EXPECT_EQ(*attributes.findText("f4"), "0.1");
    EXPECT_EQ(*attributes.findText("f5"), "1e-07");
    EXPECT_EQ(*attributes.findText("p"), "0 1.5 -3");
    EXPECT_EQ(*attributes.findText("white"), "1.000000 1.000000 1.000000 1.000000");
    EXPECT_EQ(*attributes.findText("c"), "0.500000 0.250000 0.000000 1.000000");
    EXPECT_EQ(*attributes.findText("s"), "as it <stands>");
}

TEST(CXMLAttributesSetters, SettingANameAgainReplacesItsText)
{
    CXMLAttributes attributes;
    attributes.setInt("a", 1);
    attributes.setString("a", "two");
    // The type of the setter makes no difference: a string replaces the number stored under the
    // same name, and no second entry is added.
    EXPECT_EQ(attributes.size(), 1u);
    EXPECT_EQ(*attributes.findText("a"), "two");
}

TEST(CXMLAttributesWriters, EmptyTagTakesOneLinePerAttributeSortedByName)
{
    CXMLAttributes attributes;
    // The names are added in reverse, so the output shows sorting by name and not the order of
    // setting.
    attributes.setString("b", "x");
    attributes.setInt("a", 1);
    std::ostringstream stream;
    attributes.writeEmptyTag(stream, "tag");
    EXPECT_EQ(stream.str(), "<tag\n\ta=\"1\"\n\tb=\"x\"\n\t/>\n");
}

TEST(CXMLAttributesWriters, OpenAndCloseTags)
{
    CXMLAttributes attributes;
    attributes.setInt("z", 26);
    attributes.setInt("a", 1);
    std::ostringstream stream;
    attributes.writeOpenTag(stream, "level");
    // The closing tag takes only the element name; the attributes of the set are not repeated in
    // it.
    attributes.writeCloseTag(stream, "level");
    EXPECT_EQ(stream.str(), "<level\n\ta=\"1\"\n\tz=\"26\"\n>\n</level>\n");
}

TEST(CXMLAttributesWriters, AnEmptySetWritesBareTags)
{
    CXMLAttributes attributes;
    std::ostringstream stream;
    attributes.writeEmptyTag(stream, "e");
    // Even with no attributes the line break and tab before the end of the tag stay.
    EXPECT_EQ(stream.str(), "<e\n\t/>\n");
}

struct TWrittenValueCase {
    std::string value;
    std::string line;
};

class WrittenValue : public ::testing::TestWithParam<TWrittenValueCase> {};

TEST_P(WrittenValue, IsEscapedOnlyWhereXMLNeedsIt)
{
    // The tab, name, quotes and line break are added here, so a row holds only the escaped value.
    EXPECT_EQ(written(withText("v", GetParam().value)), "\tv=\"" + GetParam().line + "\"\n");
}

// Values stand in double quotes, so those are escaped and an apostrophe is not. A raw line feed in
// an attribute would be read back as a space by XML rules, hence &#10;. Bytes above 7F pass
// unchanged: E9 is not turned into UTF-8 on writing.
INSTANTIATE_TEST_SUITE_P(Cases, WrittenValue,
                         ::testing::Values(TWrittenValueCase{"a<b", "a&lt;b"},
                                           TWrittenValueCase{"\"q\"", "&quot;q&quot;"},
                                           TWrittenValueCase{"x>y", "x&gt;y"},
                                           TWrittenValueCase{"it's", "it's"},
                                           TWrittenValueCase{"R&D", "R&amp;D"},
                                           TWrittenValueCase{"two\nlines", "two&#10;lines"},
                                           TWrittenValueCase{"\xE9t\xE9", "\xE9t\xE9"}));

} // namespace
