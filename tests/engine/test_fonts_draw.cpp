#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/FontManager.h"
#include "engine/support/XMLText.h"
#include "engine/test_fonts_screen.h"
#include "engine/test_fonts_support.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF202020u;

// UTF-8 text as the game's XML reader hands it on.
std::string gameText(const char* utf8)
{
    return utf8ToSingleByte(utf8, unsigned(std::strlen(utf8)));
}

// The smallest box (left, right, top, bottom, inclusive) around every pixel
// that is not the background; right < left when there is none.
struct TInkBox {
    int left, right, top, bottom;
};

TInkBox inkBox(const TPicture& frame)
{
    TInkBox box{int(frame.width), -1, int(frame.height), -1};
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x)
            if ((frame.at(x, y) | 0xFF000000u) != kBackground) {
                box.left = std::min(box.left, int(x));
                box.right = std::max(box.right, int(x));
                box.top = std::min(box.top, int(y));
                box.bottom = std::max(box.bottom, int(y));
            }
    return box;
}

// A run of one colour along a row of the screen, [from, to) in pixels.
struct TRun {
    int from, to;
    uint32_t colour;
};

// The screen as the user interface sees it, sprite text drawn through the
// game's frame and read back.
class FontDrawingTest : public SpriteTextScreenTest {
protected:
    void SetUp() override
    {
        SpriteTextScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        fonts = std::make_unique<CFontManager>(*textures, *context);
    }

    // The text drawn with its top-left corner at pixel (left, top) of the
    // screen, in point sampling so that cells map onto pixels one to one.
    // Pixel centres lie on whole coordinates, as in Direct3D: the text is
    // placed half a pixel up and left, so that every pixel samples the middle
    // of a texel rather than an edge between two.
    TPicture drawAt(int left, int top, const std::string& text)
    {
        return show([&](TRenderContext& renderContext) {
            prepareInterface(renderContext, kBackground);
            setPointFilter(0);
            fonts->drawText((float(left) - 0.5f) / float(width), 1.0f - (float(top) - 0.5f) / float(height), text);
        });
    }

    // Compares the row from `left` to `right` with the runs, background
    // elsewhere; answers the first difference.
    static std::string compareRow(const TPicture& frame, int row, int left, int right, const std::vector<TRun>& runs)
    {
        for (int x = left; x < right; ++x) {
            uint32_t expected = kBackground;
            for (const TRun& run : runs)
                if (x >= run.from && x < run.to)
                    expected = run.colour;
            const uint32_t actual = frame.at(unsigned(x), unsigned(row)) | 0xFF000000u;
            if (!nearColour(actual, expected, 2))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(row) + ") is " + hexColour(actual) + ", not " +
                       hexColour(expected);
        }
        return "";
    }

    // The rows from `top` to `bottom` that hold colour other than the background.
    static std::vector<int> inkedRows(const TPicture& frame, int left, int right)
    {
        std::vector<int> rows;
        for (unsigned y = 0; y < frame.height; ++y)
            for (int x = left; x < right; ++x)
                if ((frame.at(unsigned(x), y) | 0xFF000000u) != kBackground) {
                    rows.push_back(int(y));
                    break;
                }
        return rows;
    }

    int billboardsHanded() const { return context->stats[0].counters[CBillboardBatch::kBillboardsCounter]; }

    std::unique_ptr<CFontManager> fonts;
};

TEST_F(FontDrawingTest, GlyphsAbutAndUnknownLettersFillTheirCell)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const TPicture frame = drawAt(160, 240, "!\"#!");
    // '!' ink 8 wide from the left edge, '"' 4 wide right after it, then the
    // whole cell of '#' (16), then '!' 4 pixels into its cell.
    const std::vector<TRun> runs = {{160, 168, kRed}, {168, 172, kGreen}, {172, 188, kWhite}, {188, 196, kRed}};
    for (int row : {240, 247, 255})
        EXPECT_EQ(compareRow(frame, row, 150, 210, runs), "");
    EXPECT_EQ(inkedRows(frame, 150, 210), [] {
        std::vector<int> rows;
        for (int y = 240; y < 256; ++y)
            rows.push_back(y);
        return rows;
    }()) << "one cell high, from the top edge down";
}

TEST_F(FontDrawingTest, GlyphsShowTheirCellUprightAndUnmirrored)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const TPicture frame = drawAt(320, 100, "$");
    EXPECT_EQ(compareRow(frame, 103, 310, 345, {{320, 328, kRed}, {328, 336, kGreen}}), "");
    EXPECT_EQ(compareRow(frame, 112, 310, 345, {{320, 328, kBlue}, {328, 336, kWhite}}), "");
}

TEST_F(FontDrawingTest, ScaleAndColourApplyToEveryGlyph)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    fonts->setScale(2.0f);
    fonts->setColor(TColor(1.0f, 0.5f, 0.0f, 1.0f));
    const TPicture frame = drawAt(100, 300, "!#");
    // '!': 16 wide in red x orange; '#': 32 wide in orange.
    EXPECT_EQ(compareRow(frame, 310, 90, 160, {{100, 116, kRed}, {116, 148, 0xFFFF8000u}}), "");
    EXPECT_EQ(inkedRows(frame, 90, 160).size(), 32u);
}

TEST_F(FontDrawingTest, TheControlByteNeitherDrawsNorAdvances)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const int before = billboardsHanded();
    const TPicture frame = drawAt(160, 240, "!\x1f\"");
    EXPECT_EQ(compareRow(frame, 247, 150, 200, {{160, 168, kRed}, {168, 172, kGreen}}), "");
    EXPECT_EQ(billboardsHanded() - before, 2);
}

TEST_F(FontDrawingTest, NothingIsDrawnWithoutFontsOrForAnEmptyText)
{
    TPicture frame = drawAt(160, 240, "!!");
    EXPECT_TRUE(inkedRows(frame, 0, int(width)).empty()) << "no font read yet";
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const int before = billboardsHanded();
    frame = drawAt(160, 240, "");
    EXPECT_TRUE(inkedRows(frame, 0, int(width)).empty());
    EXPECT_EQ(billboardsHanded(), before);
}

TEST_F(FontDrawingTest, FormattedTextKeepsAtMost511Characters)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const std::string many(600, '!');
    int handed = 0;
    show([&](TRenderContext& renderContext) {
        prepareInterface(renderContext, kBackground);
        const int before = billboardsHanded();
        fonts->drawTextFormat(0.0f, 1.0f, "%s", many.c_str());
        handed = billboardsHanded() - before;
    });
    EXPECT_EQ(handed, 511);

    const TPicture frame = show([&](TRenderContext& renderContext) {
        prepareInterface(renderContext, kBackground);
        setPointFilter(0);
        fonts->drawTextFormat(159.5f / float(width), 1.0f - 239.5f / float(height), "%c%.1f", '!', 2.5);
    });
    // "!2.5": the digits and the point have no widths in the test font and
    // their cells are clear; only the '!' shows.
    EXPECT_EQ(compareRow(frame, 247, 150, 240, {{160, 168, kRed}}), "");
}

// The game's own fonts: a line of text lands inside the box its measures give.
TEST_F(FontDrawingTest, GameFontTextStaysInsideItsMeasuredBox)
{
    ASSERT_TRUE(fonts->loadFonts("data/ui/fonts/fonts.xml"));
    const struct {
        const char* font;
        const char* text;
    } cases[] = {
        {"default", "Velmora 1.0"},
        {"default", "¿Álvaro pidió maíz y ñandú?"},
        {"bold", "Velmora 1.0"},
        {"bold", "¿Álvaro pidió maíz y ñandú?"},
        {"cyrillic", "Velmora 1.0"},
        {"cyrillic", "Жук и ёж"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.font) + ": " + c.text);
        ASSERT_TRUE(fonts->selectFont(c.font));
        const std::string text = gameText(c.text);
        const float measured = fonts->getTextWidth(text) * float(width);
        const float lineHeight = fonts->getLineHeight() * float(height);
        const TPicture frame = drawAt(64, 200, text);
        const auto [left, right, top, bottom] = inkBox(frame);
        ASSERT_GE(right, left) << "no ink";
        // Anti-aliased edges may reach a pixel further.
        EXPECT_GE(left, 64 - 1);
        EXPECT_LE(left, 64 + 4) << "the first glyph starts at the left edge";
        EXPECT_LE(float(right), 64.0f + measured + 1.0f);
        EXPECT_GE(float(right), 64.0f + measured - 16.0f) << "the ink reaches the measured end";
        EXPECT_GE(top, 200);
        EXPECT_LT(float(bottom), 200.0f + lineHeight);
    }
}

// An accent shows above its letter: in each accented letter's box the ink
// rises clearly above the top of the plain letters of the same text. Drawn
// from a cell of the other character set (a Cyrillic letter for a Latin-1
// byte, or the reverse), most of these letters would show no accent there.
TEST_F(FontDrawingTest, GameFontAccentsShowAboveTheirLetters)
{
    ASSERT_TRUE(fonts->loadFonts("data/ui/fonts/fonts.xml"));
    const struct {
        const char* font;
        const char* text;
        const char* accented;
        const char* plain;
    } cases[] = {
        // Not "z": the accent of the narrow "í" reaches into its box.
        {"default", "Álvaro pidió maíz y ñandú", "íóñú", "avropmn"},
        {"bold", "Álvaro pidió maíz y ñandú", "íóñú", "avropmn"},
        {"default", "CAÑÓN ÚNICO", "ÑÓÚ", "CANIO"},
        {"cyrillic", "Пётр и йог", "ёй", "тиорг"},
        {"cyrillic", "ЁЖ И ЙОД", "ЁЙ", "ЖИОД"},
    };
    constexpr int kLeft = 64, kTop = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.font) + ": " + c.text);
        ASSERT_TRUE(fonts->selectFont(c.font));
        const std::string text = gameText(c.text), accented = gameText(c.accented), plain = gameText(c.plain);
        const TSpriteFont* font = fonts->getCurrentFont();
        const TPicture frame = drawAt(kLeft, kTop, text);
        int plainTop = int(height);
        std::vector<std::pair<size_t, int>> accentTops;
        // The glyphs' boxes abut from the left edge, each as wide as its
        // letter; a pixel in from each side, a neighbour's edge does not count.
        float boxLeft = kLeft;
        for (size_t i = 0; i < text.size(); ++i) {
            const float boxWidth = fonts->getLetterWidth(static_cast<unsigned char>(text[i])) / font->cellU * float(font->cellWidth);
            const std::vector<int> rows = inkedRows(frame, int(boxLeft) + 1, int(boxLeft + boxWidth) - 1);
            boxLeft += boxWidth;
            const bool isPlain = plain.find(text[i]) != std::string::npos;
            if (!isPlain && accented.find(text[i]) == std::string::npos)
                continue;
            ASSERT_FALSE(rows.empty()) << "no ink for letter " << i;
            if (isPlain)
                plainTop = std::min(plainTop, rows.front());
            else
                accentTops.emplace_back(i, rows.front());
        }
        EXPECT_EQ(accentTops.size(), accented.size()) << "each accented letter appears once";
        for (const auto& [index, top] : accentTops)
            EXPECT_LT(top, plainTop - 1) << "letter " << index << " shows no accent";
    }
}

// An 'L' of the game's font: its stem on the left, its foot at the bottom.
TEST_F(FontDrawingTest, GameFontGlyphsAreUpright)
{
    ASSERT_TRUE(fonts->loadFonts("data/ui/fonts/fonts.xml"));
    fonts->setScale(4.0f);
    const TPicture frame = drawAt(100, 100, "L");
    const auto [left, right, top, bottom] = inkBox(frame);
    ASSERT_GT(right - left, 20);
    ASSERT_GT(bottom - top, 40);
    auto inked = [&](int x, int y) { return (frame.at(unsigned(x), unsigned(y)) | 0xFF000000u) != kBackground; };
    EXPECT_TRUE(inked(left + 2, top + 2)) << "the stem reaches the top left";
    EXPECT_TRUE(inked(right - 2, bottom - 2)) << "the foot reaches the bottom right";
    EXPECT_FALSE(inked(right - 2, top + 2)) << "the top right is empty";
}

} // namespace
