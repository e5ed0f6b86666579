#pragma once
#include <functional>
#include <string>
#include <vector>

namespace UI {

// One row of a wrapped text; rows that end a paragraph are the ones a text
// area makes interactive.
struct TTextRow {
    std::string text;
    bool endsParagraph = false;
};

// How wide a text is drawn, in the units of the available width.
using TTextMeasure = std::function<float(const std::string&)>;

// Breaks a text into rows for the text areas: "|" separates paragraphs
// (empty ones are dropped), each paragraph starts a new row, and words (runs
// without spaces) are added to a row while the row, with a space after the
// word, stays narrower than the width. Rows keep their trailing space. A
// first word already too wide makes an empty row before it, so a word is
// never cut.
std::vector<TTextRow> wrapText(const std::string& text, float width, const TTextMeasure& measure);

} // namespace UI
