#include "engine/Engine/Splash.h"

#include <cmath>

#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"

namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kClearColour = 0;
// The bar spans 80 % of the screen width from 10 % in, and starts at 90 % of
// the screen height.
constexpr float kBarWidth = 0.8f;
constexpr float kBarLeft = 0.1f;
constexpr float kBarTop = 0.9f;

TScreenVertex barVertex(float x, float y, float u, float v)
{
    TScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.colour = kOpaqueWhite;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

} // namespace

CSplash::CSplash(CTextureManager& textures, TRenderContext& context) : textures(textures), context(context) {}

CSplash::~CSplash()
{
    unload();
}

void CSplash::load(const std::string& path)
{
    setTexture(loadPicture(path));
    upTile = holdTile(kUpTileName, kUpTileFile, upTile);
    downTile = holdTile(kDownTileName, kDownTileFile, downTile);
    measureTile();
}

// A reload keeps the texture's references: the one this object holds from an
// earlier load stays its only one, and a first load takes it.
CTexture* CSplash::loadPicture(const std::string& path)
{
    std::string name = kPictureName;
    CTexture* picture = textures.addTexture(name, path, false);
    // One texture name, "splash", shows each level's own picture.
    picture->setFileName(path);
    picture->reload(context);
    return picture;
}

// The new reference is taken before the one held from an earlier load is
// dropped, so that a load without an unload between neither piles up
// references nor frees the tile and reads it again.
CTexture* CSplash::holdTile(const char* name, const char* file, CTexture* held)
{
    std::string textureName = name;
    CTexture* tile = textures.addTexture(textureName, file, false);
    if (!textures.loadTexture(tile))
        tile = nullptr;
    if (held)
        held->release();
    return tile;
}

void CSplash::measureTile()
{
    int width = 1, height = 1;
    if (upTile)
        upTile->getImageSize(width, height);
    tileAspect = width > 0 && height > 0 ? float(width) / float(height) : 1.0f;
}

void CSplash::setProgress(float fraction)
{
    progress = std::isnan(fraction) ? 0.0f : std::fmin(std::fmax(fraction, 0.0f), 1.0f);
}

void CSplash::unload()
{
    release();
    if (upTile)
        upTile->release();
    if (downTile)
        downTile->release();
    upTile = nullptr;
    downTile = nullptr;
}

// The stages are set here as well: whatever drew last, the picture and the
// tiles show as they are, tiles blended by their own alpha.
void CSplash::render(TRenderContext& renderContext)
{
    CTexture* picture = getTexture();
    if (!picture || !picture->isLoaded()) {
        clearTargetAndDepth(kClearColour);
        return;
    }
    disableCulling();
    disableZBuffer();
    disableZWrite();
    setModulateTextureStages();
    disableAlphaStates();
    setClampAddressing(0);
    bind();
    drawScreenQuad(1.0f, 1.0f, kOpaqueWhite);
    setWrapAddressing(0);
    if (upTile && downTile)
        drawBar(renderContext);
    enableZWrite();
    enableZBuffer();
    restoreFaceCulling();
}

void CSplash::drawBar(const TRenderContext& renderContext) const
{
    setClampAddressing(0);
    enableAlphaBlend();
    drawTile(downTile, 0.0f, 1.0f, renderContext);
    drawTile(upTile, 0.0f, progress, renderContext);
    setWrapAddressing(0);
    disableAlphaBlend();
}

void CSplash::drawTile(CTexture* tile, float from, float to, const TRenderContext& renderContext) const
{
    const float width = float(renderContext.backBufferWidth), height = float(renderContext.backBufferHeight);
    const float left = (kBarWidth * from + kBarLeft) * width, right = (kBarWidth * to + kBarLeft) * width;
    const float top = kBarTop * height, bottom = top + kBarWidth * width / tileAspect;
    const float bottomV = 1.0f + 1.0f / height;
    const TScreenVertex strip[4] = {barVertex(left, bottom, from, bottomV), barVertex(right, bottom, to, bottomV),
                                    barVertex(left, top, from, 0.0f), barVertex(right, top, to, 0.0f)};
    drawScreenTriangleStrip(strip, tile, 2);
}
