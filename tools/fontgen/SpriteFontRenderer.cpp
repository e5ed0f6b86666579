/*
 * Renders letters with FreeType into a square atlas of equal cells, one cell per byte value, and
 * records each letter's advance. render checks the recipe, opens and sizes the face, finds one
 * baseline shared by all cells, then centres each glyph in its cell and lets placeGlyph copy its
 * coverage into the alpha channel. The first problem ends the run with a text in error, and the
 * font may then be partly filled.
 */
#include "tools/fontgen/SpriteFontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <set>

namespace {

// The cells start at byte 32: control bytes have none.
constexpr int kFirstByte = 32;
constexpr size_t kBytesPerPixel = 4;

// Lets the face close itself on each of render's early returns.
struct TFaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using TFace = std::unique_ptr<FT_FaceRec_, TFaceCloser>;

bool checkRecipe(const TSpriteFontRecipe& recipe, const std::vector<TSpriteLetter>& letters, std::string& error)
{
    const int cells = recipe.cellsPerSide;
    // The remainder must be zero or the cells would not fill the side. Testing cells < 1 first
    // also keeps the division from a zero.
    if (cells < 1 || recipe.textureWidth < cells || recipe.textureWidth % cells != 0) {
        error = "the atlas side must be a whole number of cells";
        return false;
    }
    // The range depends on the grid: 8 cells per side hold 64 bytes, 32 to 95.
    for (const TSpriteLetter& letter : letters)
        if (letter.byte < kFirstByte || letter.byte - kFirstByte >= cells * cells) {
            error = "the atlas has no cell for " + formatCodePoint(letter.codePoint);
            return false;
        }
    return true;
}

// Copies the rendered glyph bitmap into the alpha of its cell with its pen at
// (penX, baselineY); false when the ink leaves the cell.
bool placeGlyph(const FT_GlyphSlot glyph, int cellX, int cellY, int cell, int penX, int baselineY, TRenderedSpriteFont& font)
{
    const FT_Bitmap& bitmap = glyph->bitmap;
    // bitmap_top counts upward from the baseline while atlas rows count downward, so it is
    // subtracted.
    const int left = penX + glyph->bitmap_left, top = baselineY - glyph->bitmap_top;
    for (int y = 0; y < int(bitmap.rows); ++y)
        for (int x = 0; x < int(bitmap.width); ++x) {
            const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
            // Empty pixels are skipped before the bounds test, so only real ink outside the cell
            // makes the glyph fail.
            if (coverage == 0)
                continue;
            const int px = left + x, py = top + y;
            if (px < cellX || px >= cellX + cell || py < cellY || py >= cellY + cell)
                return false;
            font.pixels[(size_t(py) * size_t(font.side) + size_t(px)) * kBytesPerPixel + 3] = coverage;
        }
    return true;
}

} // namespace

// A constructor has no way to return the failure, so a null library records it and render reports
// it.
CSpriteFontRenderer::CSpriteFontRenderer()
{
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
}

CSpriteFontRenderer::~CSpriteFontRenderer()
{
    if (library)
        FT_Done_FreeType(library);
}

bool CSpriteFontRenderer::render(const TSpriteFontRecipe& recipe, const std::vector<TSpriteLetter>& letters, TRenderedSpriteFont& font,
                                 std::string& error) const
{
    if (!library) {
        error = "FreeType could not be started";
        return false;
    }
    if (!checkRecipe(recipe, letters, error))
        return false;
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library, recipe.faceFile.c_str(), 0, &rawFace) != 0) {
        error = "cannot read the face " + recipe.faceFile;
        return false;
    }
    TFace face(rawFace);
    // A width of 0 means the same as the height. A face with only fixed bitmap sizes can refuse.
    if (FT_Set_Pixel_Sizes(rawFace, 0, FT_UInt(recipe.pixelSize)) != 0) {
        error = "the face has no size " + std::to_string(recipe.pixelSize);
        return false;
    }
    const int cell = recipe.textureWidth / recipe.cellsPerSide;
    // FreeType's metrics are in 64ths of a pixel; adding 63 rounds the ascender up, so 20.5 pixels
    // count as 21.
    const int ascender = int((rawFace->size->metrics.ascender + 63) / 64);
    const int descender = int(rawFace->size->metrics.descender / 64);
    if (ascender - descender > cell) {
        error = "a line of pixel size " + std::to_string(recipe.pixelSize) + " does not fit a cell of " + std::to_string(cell);
        return false;
    }
    // The descender is negative below the baseline, so subtracting it gives the line height. With
    // a cell of 32, ascender 20 and descender -5, the line is 25 high, 3 rows stay free above it
    // and the baseline is at row 23.
    const int baseline = (cell - (ascender - descender)) / 2 + ascender;

    font.side = recipe.textureWidth;
    font.widths.clear();
    // White everywhere, so that filtering at the ink's edges blends no dark fringe in.
    font.pixels.assign(size_t(font.side) * size_t(font.side) * kBytesPerPixel, 0xFF);
    // Alpha starts at zero because placeGlyph writes only where there is ink.
    for (size_t i = 3; i < font.pixels.size(); i += kBytesPerPixel)
        font.pixels[i] = 0;

    std::set<unsigned char> bytesUsed;
    for (const TSpriteLetter& letter : letters) {
        // Two letters with one byte would be drawn over each other in the same cell.
        if (!bytesUsed.insert(letter.byte).second) {
            error = "two letters share the byte of " + formatCodePoint(letter.codePoint);
            return false;
        }
        // A face without the letter would quietly give its "missing" box.
        if (FT_Get_Char_Index(rawFace, letter.codePoint) == 0 || FT_Load_Char(rawFace, letter.codePoint, FT_LOAD_RENDER) != 0 ||
            rawFace->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            error = "the face cannot render " + formatCodePoint(letter.codePoint);
            return false;
        }
        const int advance = int(rawFace->glyph->advance.x / 64);
        // Cells run left to right, then down: with 16 per side and cells of 16 pixels, byte 65 has
        // index 33, so column 1, row 2 and the corner (16, 32).
        const int index = letter.byte - kFirstByte;
        const int cellX = index % recipe.cellsPerSide * cell, cellY = index / recipe.cellsPerSide * cell;
        // Odd slack leaves the box half a pixel left of centre: shifting the
        // hinted glyph by half a pixel would blur its stems instead.
        const int penX = cellX + (cell - advance) / 2;
        if (advance > cell || !placeGlyph(rawFace->glyph, cellX, cellY, cell, penX, cellY + baseline, font)) {
            error = "the glyph " + formatCodePoint(letter.codePoint) + " does not fit its cell of " + std::to_string(cell);
            return false;
        }
        // This is the pen's advance, not the width of the ink, so the space around a letter is
        // kept.
        font.widths[letter.byte] = advance;
    }
    return true;
}
