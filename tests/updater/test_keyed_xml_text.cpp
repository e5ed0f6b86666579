/*
 * Checks the text form of the tree in memory, with no files involved: writing, parsing a whole
 * document, and parsing one element from a given position. The root node is a mere holder; parsing
 * adds below it and writing starts at its first child. Trees are compared through describe, which
 * shows names, values and nesting but not the layout.
 */
#include <sstream>

#include "KeyedTexts.h"

#include <gtest/gtest.h>

namespace {

std::string written(const XmlNode& root)
{
    std::ostringstream out;
    EXPECT_TRUE(KeyedXmlFile().WriteTree(root.GetFirstChild(), out));
    return out.str();
}

XmlNode* addElement(XmlNode* parent, const std::string& name, const std::string& value = "")
{
    // The parent takes over the node, so the raw pointer is fetched before the move. It stays
    // usable while the parent keeps the child, which lets calls be nested to build deeper levels.
    auto node = std::make_unique<XmlNode>(parent, name, value);
    XmlNode* made = node.get();
    parent->AppendChild(std::move(node));
    return made;
}

TEST(KeyedXmlText, TheWriterIndentsWithTabsAndTheParserReadsItBack)
{
    XmlNode root(nullptr, "root", "");
    XmlNode* update = addElement(&root, "update");
    addElement(update, "version", "1.1");
    addElement(addElement(update, "file"), "name", "data/a.xml");
    addElement(update, "empty");
    // Spaces and the line break inside the value must survive both directions; trimming or
    // indenting them would change the data.
    addElement(update, "spaced", "  two\nlines  ");

    const std::string text = written(root);
    EXPECT_EQ(text, "<update>\n"
                    "\t<version>1.1</version>\n"
                    "\t<file>\n"
                    "\t\t<name>data/a.xml</name>\n"
                    "</file>\n"
                    "\t<empty></empty>\n"
                    "\t<spaced>  two\nlines  </spaced>\n"
                    "</update>\n");
    XmlNode read(nullptr, "root", "");
    ASSERT_TRUE(KeyedXmlFile().ParseAll(text, &read));
    EXPECT_EQ(describe(read.GetFirstChild()), describe(root.GetFirstChild()));
    // Depth counts from the root at 0: update is 1 and its version 2.
    EXPECT_EQ(read.GetFirstChild()->GetFirstChild()->GetDepth(), 2);
}

TEST(KeyedXmlText, AValueHidesTheChildrenFromTheWriter)
{
    XmlNode root(nullptr, "root", "");
    addElement(addElement(&root, "a", "value"), "hidden", "x");
    // An element with both a value and children is written with its value alone, so the child
    // "hidden" is lost in the text.
    EXPECT_EQ(written(root), "<a>value</a>\n");
}

TEST(KeyedXmlText, TheParserReadsItsOwnSubsetOfXml)
{
    // Blank text before a child is dropped, but the spaces in " x " belong to the value.
    // Attributes and the XML declaration are not part of the subset and make the parse fail.
    const struct {
        const char* text;
        bool parses;
        const char* tree;
    } cases[] = {
        {"<a>\n\t<b> x </b>\n</a>", true, "a()[b( x )]"},
        {"<a><b>1</b></a>", true, "a()[b(1)]"},
        {"<a>v<b>1</b></a>", true, "a(v)[b(1)]"},
        {"<a></a>", true, "a()"},
        {"<a>\n<b>1</b>\n", false, ""},
        {"<a>\n</b>", false, ""},
        {"<a x=\"1\">v</a>", false, ""},
        {"<?xml version=\"1.0\"?>\n<a>v</a>", false, ""},
        {"<a>\n<b", false, ""},
        {"<a>\n<", false, ""},
        {"<a>", false, ""},
        {"<>v</>", false, ""},
        {"</a>", false, ""},
        // The signing key element is left out; an earlier one is an element.
        {"<a>\n\t<b>1</b>\n</a>\n<key>0123</key>", true, "a()[b(1)]"},
        {"<a>\n\t<key>1</key>\n</a>\n<key>0123</key>", true, "a()[key(1)]"},
        // A closing key tag closes whatever is open.
        {"<a>\n\t<b>1</key>\n</a>", true, "a()[b(1)]"},
        // After the key the reader stands above the document: any tag fails.
        {"<a>v</a>\n<key>0123</key>\n<b>x</b>", false, ""},
    };
    for (const auto& c : cases) {
        XmlNode root(nullptr, "root", "");
        EXPECT_EQ(KeyedXmlFile().ParseAll(c.text, &root), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(describe(root.GetFirstChild()), c.tree) << c.text;
        }
    }
}

TEST(KeyedXmlText, NestingBeyondTheLimitIsRefused)
{
    // The tags are balanced at both depths, so the one level beyond MaxDepth is the sole reason
    // for the refusal.
    for (int depth : {KeyedXmlFile::MaxDepth, KeyedXmlFile::MaxDepth + 1}) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>\n";
        for (int i = 0; i < depth; ++i)
            text += "</a>\n";
        XmlNode root(nullptr, "root", "");
        EXPECT_EQ(KeyedXmlFile().ParseAll(text, &root), depth <= KeyedXmlFile::MaxDepth) << depth;
    }
}

TEST(KeyedXmlText, ParsingFromAnElementEndsWithIt)
{
    // Offsets count characters: "<list>" and its line end take 7, "<a>1</a>" and its line end take
    // 9. Parsing stops once the element is closed, so the broken text behind it does no harm.
    // Offset 4 lies beyond the three characters of "<a>" and is refused.
    const struct {
        const char* text;
        size_t start;
        bool parses;
        const char* tree;
    } cases[] = {
        {"<list>\n<a>\n\t<b>1</b>\n</a>\n<c>garbage", 7, true, "a()[b(1)]"},
        {"<a>\n\t<b>1</b>\n</a>\n</unbalanced><", 0, true, "a()[b(1)]"},
        // Read alone, a tag directly followed by another has an empty value.
        {"<a><b>1</b></a>", 0, false, ""},
        // The signing key element is read like any other.
        {"<a>1</a>\n<key>0123</key>", 9, true, "key(0123)"},
        {"<a>\n\t<b>1</b>\n", 0, false, ""},
        {"<a>", 4, false, ""},
    };
    for (const auto& c : cases) {
        XmlNode root(nullptr, "root", "");
        EXPECT_EQ(KeyedXmlFile().ParseFrom(c.text, c.start, &root), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(describe(root.GetFirstChild()), c.tree) << c.text;
        }
    }
}

} // namespace
