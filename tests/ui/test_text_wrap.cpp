// Texts broken into rows for the text areas: paragraphs at "|", words kept
// whole, rows that end a paragraph marked.
#include <gtest/gtest.h>

#include "ui/TextWrap.h"

namespace {

// One unit per character, ten to a row.
constexpr float kWidth = 10.0f;

float characters(const std::string& text)
{
    return float(text.size());
}

std::string describe(const std::vector<UI::TTextRow>& rows)
{
    std::string text;
    for (const UI::TTextRow& row : rows)
        text += "[" + row.text + (row.endsParagraph ? "]." : "]");
    return text;
}

TEST(TextWrap, RowsParagraphsAndWords)
{
    const struct {
        const char* text;
        const char* rows;
    } cases[] = {
        {"one two three", "[one two ][three ]."},
        {"abcd efgh", "[abcd ][efgh ]."}, // a row as wide as the width breaks
        {"abc efgh", "[abc efgh ]."},
        {"first|second", "[first ].[second ]."},
        {"first||second|", "[first ].[second ]."},
        {"a   b", "[a b ]."},
        {" lead", "[lead ]."},
        {"abcdefghijkl x", "[][abcdefghijkl ][x ]."},
        {"one two three four five six", "[one two ][three ][four ][five six ]."},
        {"", ""},
        {"   ", ""},
        {"|", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(UI::wrapText(c.text, kWidth, characters)), c.rows) << c.text;
}

} // namespace
