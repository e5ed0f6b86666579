/*
 * Checks the text conversions on both sides of the XML code: UTF-8 to single bytes for reading,
 * and escaping plus the fixed header for writing. Tables of input and expected output feed one
 * parameterised test each, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/support/XMLText.h"

namespace {

std::string convert(const std::string& utf8)
{
    // The length is passed along with the pointer, so a NUL byte inside the text does not end it.
    return utf8ToSingleByte(utf8.data(), static_cast<unsigned>(utf8.size()));
}

struct TConversionCase {
    const char* what;
    std::string utf8;
    std::string expected;
};

class Utf8ToSingleByte : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(Utf8ToSingleByte, GivesOneBytePerSequence)
{
    EXPECT_EQ(convert(GetParam().utf8), GetParam().expected) << GetParam().what;
}

// Two bytes D0 94 decode to U+0414, and ISO-8859-5 places Cyrillic letters 0x360 lower, giving B4.
// Other characters keep just their low byte, so U+20AC becomes AC. Some literals are split because
// a hex escape would otherwise swallow a following b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToSingleByte,
    ::testing::Values(
        TConversionCase{"ASCII is copied", "config x=1", "config x=1"},
        TConversionCase{"a NUL byte is copied", std::string("a\0b", 3), std::string("a\0b", 3)},
        TConversionCase{"Latin-1 letter", "\xC3\xA9", "\xE9"},
        TConversionCase{"U+0080", "\xC2\x80", "\x80"},
        TConversionCase{"U+00FF", "\xC3\xBF", "\xFF"},
        TConversionCase{"Cyrillic capital De to ISO-8859-5", "\xD0\x94", "\xB4"},
        TConversionCase{"Cyrillic capital A", "\xD0\x90", "\xB0"},
        TConversionCase{"Cyrillic capital Io", "\xD0\x81", "\xA1"},
        TConversionCase{"Cyrillic small io", "\xD1\x91", "\xF1"},
        TConversionCase{"Cyrillic small ya", "\xD1\x8F", "\xEF"},
        TConversionCase{"U+0460 is past the block: low byte", "\xD1\xA0", "\x60"},
        TConversionCase{"euro sign: low byte of U+20AC", "\xE2\x82\xAC", "\xAC"},
        TConversionCase{"four-byte sequence: low byte of U+1F642", "\xF0\x9F\x99\x82", "\x42"},
        TConversionCase{"DEL is dropped", "a\x7F" "b", "ab"},
        TConversionCase{"stray continuation byte is dropped", "a\x80" "b", "ab"},
        TConversionCase{"0xFE and 0xFF are dropped", "\xFE" "a\xFF", "a"},
        TConversionCase{"a cut two-byte sequence ends the text", "ab\xD0", "ab"},
        TConversionCase{"a cut three-byte sequence ends the text", "ab\xE2\x82", "ab"},
        TConversionCase{"a cut sequence ends the text, even with text after it", "a\xF0\x9F" "b", "a"}));

TEST(XMLText, HeaderIsTheExactDeclaration)
{
    EXPECT_STREQ(getXMLHeader(), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n");
}

struct TEscapeCase {
    std::string text;
    std::string expected;
};

class EscapeXMLText : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(EscapeXMLText, KeepsTheValueReadable)
{
    EXPECT_EQ(escapeXMLText(GetParam().text), GetParam().expected);
}

// An existing &amp; is escaped again, so it reads back as typed. Tab, line feed and carriage
// return become references, while NUL, 01 and 1F are dropped, as XML 1.0 has no way to write them.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeXMLText,
    ::testing::Values(TEscapeCase{"plain text", "plain text"},
                      TEscapeCase{"say \"hi\"", "say &quot;hi&quot;"},
                      TEscapeCase{"a<b>c", "a&lt;b&gt;c"},
                      TEscapeCase{"Tom & Jerry", "Tom &amp; Jerry"},
                      TEscapeCase{"&amp;", "&amp;amp;"},
                      TEscapeCase{"it's", "it's"},
                      TEscapeCase{"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
                      TEscapeCase{std::string("a\0b\x01\x1F" "c", 6), "abc"},
                      TEscapeCase{"\xE9\xB4\xFF", "\xE9\xB4\xFF"}));

} // namespace
