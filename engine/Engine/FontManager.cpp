#include "engine/Engine/FontManager.h"

#include <cmath>
#include <cstdarg>

#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

const char kFontTextureType[] = "fonts";
constexpr int kAlphaBlending = 2;
constexpr float kNoFade = 1.0f;
constexpr int kAlphaReference = 1;

constexpr int kMaxTextureWidth = 1 << 16;

void reportGridValue(const std::string& font, const char* what, int value, const std::string& where, int used)
{
    logWarning("CFontManager: font '%s' has %s %d, %s; %d used", font.c_str(), what, value, where.c_str(), used);
}

// A cell count within 1..textureWidth, so that every cell is at least a pixel.
int checkedCellCount(const std::string& font, const char* what, int value, int textureWidth, const std::string& where)
{
    const int used = value < 1 ? 1 : value > textureWidth ? textureWidth : value;
    if (used != value)
        reportGridValue(font, what, value, where, used);
    return used;
}

} // namespace

CFontManager::CFontManager(CTextureManager& textures, TRenderContext& context) : textures(textures), context(context) {}

CFontManager::~CFontManager()
{
    for (auto& entry : fonts)
        if (entry.second.texture)
            entry.second.texture->release();
}

bool CFontManager::loadFonts(const std::string& path)
{
    return parseFile(resolvePath(path));
}

void CFontManager::forgetReleasedTextures()
{
    for (auto& entry : fonts)
        entry.second.texture = nullptr;
}

void CFontManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "font")
        readFont(attributes);
    else if (name == "width")
        readLetterWidth(attributes);
}

// Every quantity below divides by the texture width or by the cell counts, and
// a cell must be at least one pixel wide: values that break this are replaced.
void CFontManager::readFont(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    const std::string where = describePosition();
    int width = attributes.getInt("width", kDefaultTextureWidth);
    if (width < 1 || width > kMaxTextureWidth) {
        reportGridValue(name, "texture width", width, where, kDefaultTextureWidth);
        width = kDefaultTextureWidth;
    }
    const int spritesX = checkedCellCount(name, "numspritesX", attributes.getInt("numspritesX", 1), width, where);
    const int spritesY = checkedCellCount(name, "numspritesY", attributes.getInt("numspritesY", 1), width, where);

    TSpriteFont& font = fonts[name];
    textureWidth = width;
    font.setGrid(spritesX, spritesY, width);
    takeTexture(font, attributes.getString("filename", ""));
    if (!font.texture)
        logWarning("CFontManager: font '%s' has no usable texture, %s", name.c_str(), where.c_str());
    currentFont = &font;
}

// A font read again takes its new reference before it lets go of the old one:
// a texture it keeps is not freed and read again in between, and its old
// reference is not leaked.
void CFontManager::takeTexture(TSpriteFont& font, const std::string& fileName)
{
    CTexture* texture = nullptr;
    if (!fileName.empty()) {
        textures.setTextureType(kFontTextureType);
        texture = textures.addTextureFile(fileName, false);
        textures.setTextureType("");
        if (!textures.loadTexture(texture))
            texture = nullptr;
    }
    if (font.texture)
        font.texture->release();
    font.texture = texture;
}

void CFontManager::readLetterWidth(const CXMLAttributes& attributes)
{
    const std::string letter = attributes.getString("letter", "");
    if (!currentFont) {
        logWarning("CFontManager: width of letter '%s' outside any font, %s", letter.c_str(), describePosition().c_str());
        return;
    }
    const float pixels = attributes.getFloat("width", kDefaultLetterWidth);
    if (letter.size() != 1 || !std::isfinite(pixels)) {
        logWarning("CFontManager: bad width of letter '%s', %s", letter.c_str(), describePosition().c_str());
        return;
    }
    // The first definition of a letter wins.
    currentFont->letterWidths.emplace(letter, pixels / float(textureWidth));
}

bool CFontManager::selectFont(const std::string& name)
{
    const auto found = fonts.find(name);
    if (found == fonts.end())
        return false;
    currentFont = &found->second;
    return true;
}

bool CFontManager::applyFont(const CUIFont& font)
{
    const bool found = selectFont(font.name);
    setScale(font.size);
    setColor(font.colour);
    return found;
}

const TSpriteFont* CFontManager::findFont(const std::string& name) const
{
    const auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : &found->second;
}

void CFontManager::setScale(float value)
{
    if (!std::isfinite(value)) {
        logWarning("CFontManager: scale %f ignored", double(value));
        return;
    }
    // Steps of a power of two are exact in a float; the product is taken in
    // double so that large scales truncate the same way.
    scale = float(std::trunc(double(value) * kScaleSteps) / kScaleSteps);
}

void CFontManager::setColor(const TColor& value)
{
    colour = value;
}

float CFontManager::getLineHeight() const
{
    if (!currentFont || context.backBufferHeight <= 0)
        return 0.0f;
    return float(currentFont->cellHeight) / float(context.backBufferHeight) * scale;
}

float CFontManager::getLetterWidth(unsigned char letter) const
{
    return currentFont ? currentFont->getLetterWidth(letter) : 0.0f;
}

bool CFontManager::getCellMetrics(TCellMetrics& metrics) const
{
    if (!currentFont || context.backBufferWidth <= 0 || context.backBufferHeight <= 0)
        return false;
    metrics.unscaledWidth = float(currentFont->cellWidth) / float(context.backBufferWidth);
    metrics.unscaledHeight = float(currentFont->cellHeight) / float(context.backBufferHeight);
    metrics.cellWidth = metrics.unscaledWidth * scale;
    return true;
}

CFontManager::TGlyphMetrics CFontManager::getGlyphMetrics(float letterWidth, const TCellMetrics& cell) const
{
    const float cellU = currentFont->cellU;
    TGlyphMetrics glyph;
    glyph.width = letterWidth / cellU * cell.cellWidth;
    glyph.margin = (cellU - letterWidth) / (2.0f * cellU) * cell.cellWidth;
    return glyph;
}

// Each known glyph steps by its own width; the last one counts only half its
// step (glyph and right margin), an unknown letter a whole cell wherever it is.
float CFontManager::getTextWidth(const std::string& text) const
{
    TCellMetrics cell;
    if (!currentFont || currentFont->letterWidths.empty() || !getCellMetrics(cell))
        return 0.0f;
    float total = cell.cellWidth / 2.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto letter = static_cast<unsigned char>(text[i]);
        if (letter == TSpriteFont::kControlByte)
            continue;
        const float width = currentFont->getLetterWidth(letter);
        if (width <= 0.0f) {
            total += cell.cellWidth;
            continue;
        }
        const TGlyphMetrics glyph = getGlyphMetrics(width, cell);
        const float step = glyph.width + glyph.margin;
        total = total - glyph.margin + (i + 1 == text.size() ? step / 2.0f : step);
    }
    return total;
}

bool CFontManager::canDraw(TCellMetrics& cell) const
{
    return currentFont && currentFont->texture && currentFont->texture->isLoaded() && getCellMetrics(cell);
}

void CFontManager::drawText(float x, float y, const std::string& text)
{
    CBillboardBatch* batch = CBillboardBatch::get3DBatch();
    TCellMetrics cell;
    if (!batch || !canDraw(cell))
        return;
    currentFont->texture->set(0);
    batch->begin(context, kAlphaBlending, kNoFade, currentFont->cellU, currentFont->cellV);
    setModulateTextureStages();
    enableAlphaTest(kAlphaReference);
    const int count = fillSprites(x, y, text, cell);
    if (count > 0)
        batch->render(context, count, sprites.data(), int(sizeof(TBillboard)));
    batch->end(context);
}

// The pen starts half a cell right of x. A known glyph's quad is centred its
// margin left of the pen, and the pen moves on by the glyph's width, so that
// the glyphs' ink abuts; an unknown letter's whole cell is centred on the pen.
// The quad lies with its width along the batch's first axis and its height
// along the second, as the batch maps the cell's texture onto them.
int CFontManager::fillSprites(float x, float y, const std::string& text, const TCellMetrics& cell)
{
    sprites.resize(text.size());
    float pen = x + cell.cellWidth / 2.0f;
    const float rowY = y - cell.unscaledHeight * scale / 2.0f;
    int count = 0;
    for (char character : text) {
        const auto letter = static_cast<unsigned char>(character);
        if (letter == TSpriteFont::kControlByte)
            continue;
        TBillboard& sprite = sprites[size_t(count++)];
        sprite = TBillboard();
        sprite.column = float(currentFont->getColumn(letter));
        sprite.row = float(currentFont->getRow(letter));
        sprite.colour = colour;
        sprite.firstAxis = TPoint(cell.unscaledWidth, 0.0f, 0.0f);
        sprite.secondAxis = TPoint(0.0f, cell.unscaledHeight, 0.0f);
        sprite.size = scale;
        const float width = currentFont->getLetterWidth(letter);
        if (width > 0.0f) {
            const TGlyphMetrics glyph = getGlyphMetrics(width, cell);
            pen -= glyph.margin;
            sprite.position = TPoint(pen, rowY, 0.0f);
            pen += glyph.width + glyph.margin;
        } else {
            sprite.position = TPoint(pen, rowY, 0.0f);
            pen += cell.cellWidth;
        }
    }
    return count;
}

// The batch centres each quad on its position, half its scaled cell to each
// side along the two axes, and maps the cell (column, row) of the sheet onto
// it with the top-left corner at the cell's origin.
CTexture* CFontManager::getGlyphQuads(float x, float y, const std::string& text, std::vector<TGlyphQuad>& quads)
{
    quads.clear();
    TCellMetrics cell;
    if (!canDraw(cell))
        return nullptr;
    const int count = fillSprites(x, y, text, cell);
    const float halfWidth = cell.unscaledWidth * scale / 2.0f;
    const float halfHeight = cell.unscaledHeight * scale / 2.0f;
    quads.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TBillboard& sprite = sprites[size_t(i)];
        TGlyphQuad& quad = quads[size_t(i)];
        quad.left = sprite.position.x - halfWidth;
        quad.right = sprite.position.x + halfWidth;
        quad.top = sprite.position.y + halfHeight;
        quad.bottom = sprite.position.y - halfHeight;
        quad.u0 = sprite.column * currentFont->cellU;
        quad.u1 = (sprite.column + 1.0f) * currentFont->cellU;
        quad.v0 = sprite.row * currentFont->cellV;
        quad.v1 = (sprite.row + 1.0f) * currentFont->cellV;
    }
    return currentFont->texture;
}

void CFontManager::drawTextFormat(float x, float y, const char* format, ...)
{
    char text[kMaxFormattedLength + 1];
    va_list args;
    va_start(args, format);
    formatDebugText(text, sizeof text, format, args);
    va_end(args);
    drawText(x, y, text);
}
