/*
 * Checks the fonts and measures that CFontManager makes of a fonts file, without looking at a
 * drawn pixel. Most tests build a small XML file in the fixture's temporary folder, load it, and
 * compare grid, letter widths, texture references or scale with numbers worked out by hand.
 * Reported warnings count as results too, so the loops that expect one per case clear the record
 * before they load. The last two tests read the game's own fonts file; one of them also parses it
 * with a small reader of its own, to set what the file says against what the manager kept.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/FontManager.h"
#include "engine/support/XMLParser.h"
#include "engine/test_fonts_screen.h"
#include "engine/test_fonts_support.h"

namespace {

// Adds a font manager to the running game of ScreenTest, along with helpers that put fonts files
// together from strings. The strings go into the XML unescaped, so callers must pass letters and
// attributes that are already valid there.
class FontsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base must run first: it creates the texture manager and finds the render context
        // that the font manager is built on.
        ScreenTest::SetUp();
        // A failed ASSERT in the base only leaves the base's own SetUp. Without this check the
        // next line would dereference a null texture manager or context.
        if (HasFatalFailure())
            return;
        fonts = std::make_unique<CFontManager>(*textures, *context);
    }

    std::string writeFonts(const std::string& body) { return folder.write("fonts.xml", "<fonts>" + body + "</fonts>"); }

    // A font element of the test atlas with the given grid attributes.
    std::string fontElement(const std::string& name, const std::string& grid, const std::string& letters = "")
    {
        // The atlas is written as a side effect of building the element, so the file it names is
        // there by the time the fonts are loaded.
        return "<font name=\"" + name + "\" filename=\"" + writeTestAtlas(folder) + "\" " + grid + ">" + letters + "</font>";
    }

    static std::string widthElement(const std::string& letter, const std::string& pixels)
    {
        return "<width letter=\"" + letter + "\" width=\"" + pixels + "\"/>";
    }

    // Screen width of `pixels` back-buffer pixels.
    float pixelsWide(float pixels) const { return pixels / float(width); }

    // Members of a derived class are destroyed before those of its base, so the manager goes while
    // the texture manager it was given still exists.
    std::unique_ptr<CFontManager> fonts;
};

TEST_F(FontsTest, EachFontIsCutIntoItsGrid)
{
    // The expected fractions come from the cut cell, not from the number of cells: a third of 128
    // pixels is cut to 42, so cellU is 42 / 128 and not 1 / 3. Rows are divided out of the same
    // width, the atlas being square: 64 / 2 gives 32.
    const struct {
        const char* grid;
        int cellWidth, cellHeight;
        float cellU, cellV;
    } cases[] = {
        {"width=\"64\" numspritesX=\"4\" numspritesY=\"2\"", 16, 32, 0.25f, 0.5f},
        // Integer divisions: 128 / 3 = 42 and 128 / 5 = 25 pixels.
        {"width=\"128\" numspritesX=\"3\" numspritesY=\"5\"", 42, 25, 42.0f / 128, 25.0f / 128},
        {"", 256, 256, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        // The name "grid" is read again in each pass by the same manager, so a later reading must
        // also replace the grid of a font it already knows.
        ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("grid", c.grid))));
        const TSpriteFont* font = fonts->getCurrentFont();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font, fonts->findFont("grid"));
        EXPECT_EQ(font->cellWidth, c.cellWidth);
        EXPECT_EQ(font->cellHeight, c.cellHeight);
        EXPECT_FLOAT_EQ(font->cellU, c.cellU);
        EXPECT_FLOAT_EQ(font->cellV, c.cellV);
    }
    // The message after << is evaluated only when the expectation fails, and then there is a first
    // warning to show.
    EXPECT_TRUE(WarningRecorder::texts().empty()) << WarningRecorder::texts().front();
}

TEST_F(FontsTest, LetterWidthsAreFractionsOfTheirFontsTextureWidth)
{
    // The same 8 pixels stand in both fonts, so the results differ only by the texture: 8 / 64 =
    // 0.125 against 8 / 128 = 0.0625.
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("narrow", "width=\"64\"", widthElement("A", "8")) +
                                            fontElement("wide", "width=\"128\"", widthElement("A", "8") + "<width letter=\"B\"/>"))));
    EXPECT_EQ(fonts->getCurrentFont(), fonts->findFont("wide")) << "the last font read is current";
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('A'), 8.0f / 128);
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('B'), 25.0f / 128) << "a width defaults to 25 pixels";
    // A letter without a width element gives exactly zero, which is how callers tell it from a
    // known one.
    EXPECT_EQ(fonts->getLetterWidth('C'), 0.0f);
    ASSERT_TRUE(fonts->selectFont("narrow"));
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('A'), 8.0f / 64);
}

TEST_F(FontsTest, TheFirstWidthOfALetterWinsAlsoWhenItsFontIsReadAgain)
{
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("f", "width=\"64\"", widthElement("A", "8") + widthElement("A", "16")))));
    // Widths outlive a second reading of their font: 'A' keeps the 8 pixels of the first file over
    // both 16 and 32, while 'B', new here, is added.
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("f", "width=\"64\"", widthElement("A", "32") + widthElement("B", "4")))));
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('A'), 8.0f / 64);
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('B'), 4.0f / 64);
}

TEST_F(FontsTest, FontTexturesAreSharedFontTexturesWithOneReferencePerFont)
{
    const std::string file = writeFonts(fontElement("one", "width=\"64\"") + fontElement("two", "width=\"64\""));
    ASSERT_TRUE(fonts->loadFonts(file));
    // The pointer is kept to watch the texture through later loads and after the manager is gone,
    // which works because the texture object outlives its references.
    CTexture* texture = textures->findTexture("test_font");
    ASSERT_NE(texture, nullptr) << "a font's texture is named after its file";
    EXPECT_EQ(fonts->findFont("one")->texture, texture);
    EXPECT_EQ(fonts->findFont("two")->texture, texture);
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(texture->getTextureType(), "fonts");
    EXPECT_FALSE(texture->getHasMipmaps());
    EXPECT_EQ(textures->getTextureType(), "") << "the type is set back";

    // Reading the file again (as restoring resources does) keeps one reference per font.
    ASSERT_TRUE(fonts->loadFonts(file));
    // Two fonts read twice would make 4 if a font did not give back its old reference when it
    // takes the new one.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    fonts.reset();
    EXPECT_FALSE(texture->isLoaded()) << "the manager lets go of its fonts' textures";
}

// A level left lets go of every texture; the fonts read again afterwards
// hold theirs loaded, one reference per font.
TEST_F(FontsTest, FontsReadAgainAfterEveryTextureWasLetGoHoldTheirTextures)
{
    const std::string file = writeFonts(fontElement("one", "width=\"64\"") + fontElement("two", "width=\"64\""));
    ASSERT_TRUE(fonts->loadFonts(file));
    CTexture* texture = textures->findTexture("test_font");
    ASSERT_NE(texture, nullptr);
    textures->releaseAll();
    ASSERT_FALSE(texture->isLoaded());
    // The order matters: releaseAll has already dropped the references the fonts counted on, so
    // the manager has to forget them before it reads the file again. The count of 2 below shows
    // that the new references are neither lost nor doubled.
    fonts->forgetReleasedTextures();
    ASSERT_TRUE(fonts->loadFonts(file));
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture->getReferenceCount(), 2);
}

TEST_F(FontsTest, OtherElementsAreIgnoredAndStrayWidthsReported)
{
    // The first width comes before any font and must be reported; the one inside the note still
    // counts for the font "f" around it.
    ASSERT_TRUE(fonts->loadFonts(writeFonts("<width letter=\"A\" width=\"8\"/><glyph letter=\"A\"/>" +
                                            fontElement("f", "width=\"64\"", "<note><width letter=\"B\" width=\"8\"/></note>"))));
    EXPECT_TRUE(warned("CFontManager: width of letter 'A' outside any font")) << "before any font";
    // The stray width is dropped, not kept for the font that follows.
    EXPECT_EQ(fonts->getLetterWidth('A'), 0.0f);
    EXPECT_FLOAT_EQ(fonts->getLetterWidth('B'), 8.0f / 64) << "nesting is not checked";
}

// A bad texture width becomes 256, too few cells 1, too many the width.
TEST_F(FontsTest, GridValuesWithoutCellsAreReportedAndReplaced)
{
    // The cells follow from the replaced values: width 0 becomes 256, and 256 / 4 gives 64; 100
    // columns on 64 pixels become 64 columns of one pixel.
    const struct {
        const char* grid;
        const char* warning;
        int cellWidth, cellHeight;
    } cases[] = {
        {"width=\"0\" numspritesX=\"4\" numspritesY=\"4\"", "has texture width 0", 64, 64},
        {"width=\"-64\"", "has texture width -64", 256, 256},
        {"width=\"64\" numspritesX=\"0\" numspritesY=\"4\"", "has numspritesX 0", 64, 16},
        {"width=\"64\" numspritesX=\"4\" numspritesY=\"-3\"", "has numspritesY -3", 16, 64},
        {"width=\"64\" numspritesX=\"100\" numspritesY=\"4\"", "has numspritesX 100", 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        // Without this a warning left by the case before could satisfy the checks of this one.
        warnings.clear();
        ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("bad", c.grid, widthElement("A", "8")))));
        EXPECT_TRUE(warned(std::string("CFontManager: font 'bad' ") + c.warning));
        EXPECT_TRUE(warned("fonts.xml, line 1")) << "the warning says where";
        const TSpriteFont* font = fonts->getCurrentFont();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->cellWidth, c.cellWidth);
        EXPECT_EQ(font->cellHeight, c.cellHeight);
        // 'A' has a width and 'B' has none, so both ways of adding a letter are taken; a cell
        // count of zero getting through would show up as an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(fonts->getTextWidth("AB")));
    }
}

TEST_F(FontsTest, LettersThatAreNotOneCharacterOrHaveNoFiniteWidthAreReported)
{
    for (const char* element : {"<width letter=\"AB\" width=\"8\"/>", "<width width=\"8\"/>", "<width letter=\"A\" width=\"nan\"/>",
                                "<width letter=\"A\" width=\"inf\"/>"}) {
        SCOPED_TRACE(element);
        warnings.clear();
        // Widths survive a second reading of the same font, so each case gets a manager of its own
        // and the empty list below can only be due to this element.
        auto manager = std::make_unique<CFontManager>(*textures, *context);
        ASSERT_TRUE(manager->loadFonts(writeFonts(fontElement("f", "width=\"64\"", element))));
        EXPECT_TRUE(warned("CFontManager: bad width of letter"));
        EXPECT_TRUE(manager->getCurrentFont()->letterWidths.empty());
    }
}

TEST_F(FontsTest, AFontWithoutAUsableTextureIsReportedAndKept)
{
    // Two ways to have no texture: no filename at all, and a filename in the folder where nothing
    // was written.
    ASSERT_TRUE(fonts->loadFonts(writeFonts("<font name=\"none\" width=\"64\"/><font name=\"missing\" filename=\"" + (folder / "gone.tga") +
                                            "\" width=\"64\"/>")));
    EXPECT_TRUE(warned("CFontManager: font 'none' has no usable texture, "));
    EXPECT_TRUE(warned("CFontManager: font 'missing' has no usable texture, "));
    ASSERT_NE(fonts->findFont("missing"), nullptr);
    // The font stays in the list with a null texture, so code that uses a font's texture has to
    // allow for null.
    EXPECT_EQ(fonts->findFont("missing")->texture, nullptr);
}

TEST_F(FontsTest, AnUnreadableFileLeavesTheFontsAsTheyWere)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    // Comparing the address afterwards shows that the current font is still the same object, not
    // one of the same name built anew.
    const TSpriteFont* before = fonts->getCurrentFont();
    EXPECT_FALSE(fonts->loadFonts(folder / "no_such_fonts.xml"));
    EXPECT_TRUE(warned("no_such_fonts.xml"));
    EXPECT_EQ(fonts->getCurrentFont(), before);

    warnings.clear();
    // The text breaks off inside an open font element, so this load fails within the document
    // rather than on opening the file.
    EXPECT_FALSE(fonts->loadFonts(folder.write("broken.xml", "<fonts><font name=\"late\" width=\"64\">")));
    EXPECT_FALSE(WarningRecorder::texts().empty()) << "a document cut short is reported";
    EXPECT_NE(fonts->findFont("test"), nullptr);
}

TEST_F(FontsTest, SelectingAnUnknownFontKeepsTheCurrentOne)
{
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("a", "width=\"64\"") + fontElement("b", "width=\"64\""))));
    // After loading, "b" is current as the last font read. Choosing "a" first lets the check tell
    // keeping the selection from falling back to the last font.
    ASSERT_TRUE(fonts->selectFont("a"));
    EXPECT_FALSE(fonts->selectFont("c"));
    EXPECT_EQ(fonts->getCurrentFont(), fonts->findFont("a"));
}

TEST_F(FontsTest, ApplyingAFontAlwaysTakesItsScaleAndColour)
{
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("a", "width=\"64\"") + fontElement("b", "width=\"64\""))));
    EXPECT_TRUE(fonts->applyFont(CUIFont("a", 0.5f, TColor(1, 0, 0, 1))));
    EXPECT_EQ(fonts->getCurrentFont(), fonts->findFont("a"));

    // The result tells only whether the font was found; scale and colour are taken even when it is
    // false. The scale 0.3 becomes 1228 / 4096, since 0.3 * 4096 = 1228.8 loses its fraction.
    EXPECT_FALSE(fonts->applyFont(CUIFont("nameless", 0.3f, TColor(0, 0, 1, 0.5f))));
    EXPECT_EQ(fonts->getCurrentFont(), fonts->findFont("a"));
    EXPECT_EQ(fonts->getScale(), 1228.0f / 4096);
    EXPECT_EQ(fonts->getColor().b, 1.0f);
    EXPECT_EQ(fonts->getColor().a, 0.5f);
}

TEST_F(FontsTest, ScalesLieOnTheGridOfOne4096th)
{
    // Fractions of a step are cut towards zero, not rounded: -0.3 gives -1228.8 steps and is
    // stored as -1228, and 1 / 8192, half a step, becomes 0.
    const struct {
        float given, stored;
    } cases[] = {
        {0.5f, 0.5f},          {0.3f, 1228.0f / 4096}, {-0.3f, -1228.0f / 4096},
        {1.0f / 8192, 0.0f}, {2.00001f, 2.0f},       {1000.3f, 1000.0f + 1228.0f / 4096},
    };
    for (const auto& c : cases) {
        fonts->setScale(c.given);
        EXPECT_EQ(fonts->getScale(), c.stored) << c.given;
    }
    // The value expected to remain is the one from the last row of the table, so a row added after
    // it changes the check below.
    fonts->setScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(fonts->getScale(), 1000.0f + 1228.0f / 4096) << "not a number is ignored";
    EXPECT_TRUE(warned("CFontManager: scale"));
}

TEST_F(FontsTest, BeforeAnyFontNothingMeasures)
{
    EXPECT_EQ(fonts->getLineHeight(), 0.0f);
    EXPECT_EQ(fonts->getTextWidth("abc"), 0.0f);
    EXPECT_EQ(fonts->getLetterWidth('a'), 0.0f);
}

TEST_F(FontsTest, ALineIsOneCellHighAtTheScale)
{
    // Two rows on a 64-pixel atlas make cells 32 pixels high; the result is a fraction of the
    // screen's height, and scale 1.5 makes it 48 pixels.
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("f", "width=\"64\" numspritesX=\"4\" numspritesY=\"2\""))));
    EXPECT_FLOAT_EQ(fonts->getLineHeight(), 32.0f / float(height));
    fonts->setScale(1.5f);
    EXPECT_FLOAT_EQ(fonts->getLineHeight(), 48.0f / float(height));
}

// The test font's cells are 16 pixels (CW at scale 1). '!' is 8 wide with a
// 4-pixel margin each side, '"' 4 wide with margins of 6, '$' fills its cell,
// '#' has no width. The sum starts at CW / 2; a known letter adds its width,
// the last one (width + margin) / 2 - margin; an unknown one adds CW.
TEST_F(FontsTest, TextWidthsFollowTheGlyphSteps)
{
    ASSERT_TRUE(fonts->loadFonts(writeTestFonts(folder)));
    const struct {
        std::string text;
        float pixels;
    } cases[] = {
        {"", 8},                // half a cell
        {"!", 8 - 4 + 6},       // last glyph: (8 + 4) / 2 - 4
        {"!!", 8 + 8 - 4 + 6},
        {"!\"", 8 + 8 - 6 + 5}, // last: (4 + 6) / 2 - 6
        {"$", 8 + 8},
        {"#", 8 + 16},
        {"!#", 8 + 8 + 16},     // an unknown last letter still adds a whole cell
        {"#!", 8 + 16 - 4 + 6},
        {"!\x1f", 8 + 8},       // the control byte ends it: the glyph before takes its full step
        {"\x1f!\x1f\x1f!", 8 + 8 - 4 + 6},
    };
    // These scales lie exactly on the 1 / 4096 grid, so setScale stores them unchanged. Each term
    // of the sum grows with the scale, so one table serves all three: "!\"" is 8 + 8 - 6 + 5 = 15
    // pixels, and 30 at scale 2.
    for (const float scale : {1.0f, 2.0f, 0.5f}) {
        fonts->setScale(scale);
        for (const auto& c : cases)
            EXPECT_NEAR(fonts->getTextWidth(c.text), pixelsWide(c.pixels * scale), 1e-6f) << '"' << c.text << "\" at " << scale;
    }
}

TEST_F(FontsTest, AFontWithoutLetterWidthsMeasuresNothing)
{
    // The cells are 16 pixels wide, yet the result is zero: the whole-cell step for unknown
    // letters applies only in a font that has some widths.
    ASSERT_TRUE(fonts->loadFonts(writeFonts(fontElement("bare", "width=\"64\" numspritesX=\"4\""))));
    EXPECT_EQ(fonts->getTextWidth("!!"), 0.0f);
}

// The width elements of a fonts file, font by font, each letter as the
// reader turns it into text of the game.
class CLetterWidthsReader : public CXMLParser {
public:
    struct TFont {
        int textureWidth = 0;
        // A list rather than a map, so that two letters turned into the same byte both stay and
        // can be counted.
        std::vector<std::pair<std::string, float>> letters;
    };

    // A width belongs to the font element started last, since the end of an element is not
    // followed; widths before the first font are skipped.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "font") {
            // The pointer stays valid while further fonts are added, because a std::map does not
            // move its elements on insertion.
            current = &fonts[attributes.getString("name", "")];
            current->textureWidth = attributes.getInt("width", 0);
        } else if (name == "width" && current) {
            current->letters.emplace_back(attributes.getString("letter", ""), attributes.getFloat("width", 0.0f));
        }
    }

    std::map<std::string, TFont> fonts;

private:
    // Points into this object's own map, so a copied reader would go on writing to the original's
    // fonts.
    TFont* current = nullptr;
};

// The game's fonts file, as the generator made it: "default" and "bold" hold
// Latin-1, "cyrillic" the letters the reader puts at their ISO-8859-5 bytes.
// The reader makes other bytes of the numero sign (0xF0) and the section sign
// (0xFD), so those two cells stay empty.
TEST_F(FontsTest, TheGameFontsHaveAWidthForEveryLetterTheReaderProduces)
{
    ASSERT_TRUE(fonts->loadFonts("data/ui/fonts/fonts.xml"));
    EXPECT_TRUE(WarningRecorder::texts().empty()) << WarningRecorder::texts().front();
    const struct {
        const char* name;
        std::vector<int> withoutLetter;
    } cases[] = {
        {"default", {}},
        {"bold", {}},
        {"cyrillic", {0xF0, 0xFD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fonts->selectFont(c.name));
        const TSpriteFont* font = fonts->getCurrentFont();
        ASSERT_NE(font->texture, nullptr);
        ASSERT_TRUE(font->texture->isLoaded());
        int textureWidth = 0, textureHeight = 0;
        font->texture->getImageSize(textureWidth, textureHeight);
        EXPECT_EQ(textureWidth, textureHeight) << "the atlas is square";
        // Holds only if the columns divide the texture without a remainder; three columns on 128
        // pixels would give 3 * 42 = 126.
        EXPECT_EQ(font->cellWidth * font->numSpritesX, textureWidth);
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int byte = 0; byte < 256; ++byte) {
            // The control ranges 0x00 to 0x1F and 0x7F to 0x9F must have no width; they take the
            // same branch as the cells listed as empty.
            const bool printable = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
            const bool held = printable && std::count(c.withoutLetter.begin(), c.withoutLetter.end(), byte) == 0;
            const float width = fonts->getLetterWidth(static_cast<unsigned char>(byte));
            if (!held) {
                EXPECT_EQ(width, 0.0f) << "byte " << byte;
                continue;
            }
            EXPECT_GT(width, 0.0f) << "byte " << byte;
            // Both values are fractions of the texture's width, so they compare directly.
            EXPECT_LE(width, font->cellU) << "byte " << byte << " is wider than its cell";
        }
    }
}

// Two letters that the reader turned into one byte would leave one of them
// shown in the other's cell: every letter of the file must reach a byte of its
// own, with its width.
TEST_F(FontsTest, EveryLetterOfTheGameFontsHasAByteOfItsOwn)
{
    CLetterWidthsReader file;
    ASSERT_TRUE(file.parseFile("data/ui/fonts/fonts.xml"));
    ASSERT_TRUE(fonts->loadFonts("data/ui/fonts/fonts.xml"));
    // Fonts are keyed by name, so two elements of the same name would merge and lower this count.
    EXPECT_EQ(file.fonts.size(), 3u);
    for (const auto& [name, fileFont] : file.fonts) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fonts->selectFont(name));
        // This finds the collisions: the manager keeps one width per byte, the first, so two
        // letters on one byte leave it with fewer entries than the file's list.
        EXPECT_EQ(fonts->getCurrentFont()->letterWidths.size(), fileFont.letters.size());
        for (const auto& [letter, pixels] : fileFont.letters) {
            // Must come before letter[0] is used; a letter that is missing or still several bytes
            // long stops the test here.
            ASSERT_EQ(letter.size(), 1u) << letter;
            // The cast matters for bytes from 0x80 up, which are negative where char is signed.
            // The quotient is worked out from the file alone, so it checks the manager's value
            // independently.
            EXPECT_FLOAT_EQ(fonts->getLetterWidth(static_cast<unsigned char>(letter[0])), pixels / float(fileFont.textureWidth))
                << "byte " << int(static_cast<unsigned char>(letter[0]));
        }
    }
}

} // namespace
