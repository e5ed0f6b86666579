/*
 * Breaks text in two passes: split cuts it into paragraphs at "|", then wrapParagraph cuts those
 * into words and fills rows greedily. The caller supplies the measure, so the code here needs no
 * fonts.
 */
#include "ui/TextWrap.h"

namespace UI {

namespace {

// The pieces of the text between the separators, empty ones left out.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void wrapParagraph(const std::string& paragraph, float width, const TTextMeasure& measure,
                   std::vector<TTextRow>& rows)
{
    std::string line;
    for (const std::string& word : split(paragraph, ' ')) {
        const std::string candidate = line + word + " ";
        // The trailing space counts, and reaching the width is already too wide. At one unit per
        // letter and width 10, "hello you " measures 10, so "you" starts a new row.
        if (measure(candidate) >= width) {
            rows.push_back(TTextRow{line, false});
            line = word + " ";
        } else {
            line = candidate;
        }
    }
    // Empty when the paragraph held nothing but spaces, which then makes no row.
    if (!line.empty())
        rows.push_back(TTextRow{line, true});
}

} // namespace

std::vector<TTextRow> wrapText(const std::string& text, float width, const TTextMeasure& measure)
{
    std::vector<TTextRow> rows;
    for (const std::string& paragraph : split(text, '|'))
        wrapParagraph(paragraph, width, measure, rows);
    return rows;
}

} // namespace UI
