/*
 * Maps bytes to grid cells: with 16 columns, 'A' (65) has index 33, so column 1, row 2.
 */
#include "engine/Engine/SpriteFont.h"

namespace {

int cellIndex(unsigned char letter)
{
    return static_cast<unsigned char>(letter - 32);
}

} // namespace

void TSpriteFont::setGrid(int spritesX, int spritesY, int textureWidth)
{
    numSpritesX = spritesX;
    numSpritesY = spritesY;
    // Integer division drops leftover pixels, and the fractions follow the whole-pixel cells: 250
    // pixels over 16 columns gives 15 and 0.06.
    cellWidth = textureWidth / spritesX;
    cellHeight = textureWidth / spritesY;
    cellU = float(cellWidth) / float(textureWidth);
    cellV = float(cellHeight) / float(textureWidth);
}

float TSpriteFont::getLetterWidth(unsigned char letter) const
{
    const auto found = letterWidths.find(std::string(1, char(letter)));
    return found == letterWidths.end() ? 0.0f : found->second;
}

int TSpriteFont::getColumn(unsigned char letter) const
{
    return cellIndex(letter) % numSpritesX;
}

int TSpriteFont::getRow(unsigned char letter) const
{
    return cellIndex(letter) / numSpritesX;
}
