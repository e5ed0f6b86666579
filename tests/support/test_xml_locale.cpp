/*
 * Checks that numbers in XML attributes are read and written with a decimal point while the
 * process locale uses a comma. The tests follow the text both ways: from a set string to a number,
 * from a set number to the written tag, and from a parsed document through a getter called in the
 * start handler.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/support/XMLParser.h"
#include "test_xml_support.h"

namespace {

TEST_F(CommaDecimalLocale, GettersReadPointDecimals)
{
    CXMLAttributes attributes;
    attributes.setString("f", "2.5");
    attributes.setString("p", "0.5 -1.25 3.75");
    attributes.setString("c", "0.5 0.25 0.125 1");
    EXPECT_EQ(attributes.getFloat("f", 0.0f), 2.5f);
    TPoint point = attributes.getPoint("p");
    EXPECT_EQ(point.x, 0.5f);
    EXPECT_EQ(point.y, -1.25f);
    EXPECT_EQ(point.z, 3.75f);
    TColor color = attributes.getColor("c");
    EXPECT_EQ(color.g, 0.25f);
    EXPECT_EQ(color.b, 0.125f);
}

TEST_F(CommaDecimalLocale, SettersWritePointDecimals)
{
    CXMLAttributes attributes;
    attributes.setFloat("f", 2.5f);
    attributes.setFloat("big", 1234567.0f);
    attributes.setInt("i", 1234567);
    attributes.setPoint("p", TPoint(0.5f, -1.25f, 3.0f));
    attributes.setColor("c", TColor(0.5f, 0.25f, 0.0f, 1.0f));
    std::ostringstream stream;
    attributes.writeEmptyTag(stream, "e");
    // The float 1234567 is written with six significant digits, as 1.23457e+06, while the integer
    // keeps its seven digits and gets no grouping marks. Attributes come out sorted by name, not
    // in the order they were set.
    EXPECT_EQ(stream.str(), "<e\n"
                            "\tbig=\"1.23457e+06\"\n"
                            "\tc=\"0.500000 0.250000 0.000000 1.000000\"\n"
                            "\tf=\"2.5\"\n"
                            "\ti=\"1234567\"\n"
                            "\tp=\"0.5 -1.25 3\"\n"
                            "\t/>\n");
}

TEST_F(CommaDecimalLocale, ParsedFloatsReadBackExactly)
{
    struct CReader : CXMLParser {
        float value = 0.0f;
        void startElement(const std::string&, const CXMLAttributes& attributes) override
        {
            value = attributes.getFloat("v", -1.0f);
        }
    } reader;
    std::istringstream stream("<e v=\"0.75\"/>");
    ASSERT_TRUE(reader.parse(stream, "e.xml"));
    EXPECT_EQ(reader.value, 0.75f);
}

} // namespace
