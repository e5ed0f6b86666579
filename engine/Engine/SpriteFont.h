#pragma once
#include <map>
#include <string>

class CTexture;

// One bitmap font: a square texture cut into a grid of equal cells, one cell
// per character, and the measured width of each letter. The cell of a byte is
// its index (byte - 32, as an unsigned 8-bit value, so control bytes wrap to
// 224 and above) counted row by row.
struct TSpriteFont {
    // The byte that is never drawn nor measured.
    static constexpr unsigned char kControlByte = 31;

    // One-character string to the glyph's width as a fraction of the texture
    // width.
    std::map<std::string, float> letterWidths;
    // One load reference, held by the font manager.
    CTexture* texture = nullptr;
    int numSpritesX = 1;
    int numSpritesY = 1;
    // Cell width and height as fractions of the texture width (the texture is
    // taken to be square), and in pixels.
    float cellU = 1.0f;
    float cellV = 1.0f;
    int cellWidth = 0;
    int cellHeight = 0;

    // Cuts a texture of `textureWidth` pixels a side into the grid; the grid
    // and width must be positive and the width at least the grid.
    void setGrid(int spritesX, int spritesY, int textureWidth);
    // The stored width, or 0 when the letter has none.
    float getLetterWidth(unsigned char letter) const;
    int getColumn(unsigned char letter) const;
    int getRow(unsigned char letter) const;
};
