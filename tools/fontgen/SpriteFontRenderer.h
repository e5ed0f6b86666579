#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/fontgen/SpriteLetters.h"

typedef struct FT_LibraryRec_* FT_Library;

// What one sprite font is made of: a TrueType face rendered into a square
// atlas of equal cells, one cell per byte from 32 on (the cell index is the
// byte minus 32, row by row), as the game's font manager cuts it.
struct TSpriteFontRecipe {
    std::string name;
    std::string faceFile;
    // The atlas as the game names it, relative to the game folder.
    std::string atlasFile;
    ECharacterSet characterSet = ECharacterSet::kLatin1;
    int textureWidth = 512;
    int cellsPerSide = 16;
    // FreeType's pixel size of the em; the line (ascender to descender) must
    // fit the cell height.
    int pixelSize = 24;
};

// One rendered font: the atlas as B, G, R, A bytes, top row first (white ink,
// coverage in alpha, so that the text colour tints it), and each letter's
// advance width in pixels.
struct TRenderedSpriteFont {
    int side = 0;
    std::vector<uint8_t> pixels;
    std::map<unsigned char, int> widths;
};

// Renders sprite fonts with FreeType. Each glyph is hinted, anti-aliased, and
// placed so that its advance box is centred in its cell with the baseline at
// the same height in every cell: the game centres a letter of width w in its
// cell, so the ink then lands where the game expects it.
class CSpriteFontRenderer {
public:
    CSpriteFontRenderer();
    ~CSpriteFontRenderer();
    CSpriteFontRenderer(const CSpriteFontRenderer&) = delete;
    CSpriteFontRenderer& operator=(const CSpriteFontRenderer&) = delete;

    // False with the reason in `error` when the face cannot be read, the
    // recipe is inconsistent or a glyph does not fit its cell.
    bool render(const TSpriteFontRecipe& recipe, const std::vector<TSpriteLetter>& letters, TRenderedSpriteFont& font,
                std::string& error) const;

private:
    FT_Library library = nullptr;
};
