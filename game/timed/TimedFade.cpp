/*
 * Covers the back buffer with one blended quad, tinted by a colour whose alpha follows the
 * action's progress. The constructor finds or registers the optional texture once, update rewrites
 * the alpha according to the mode, and render converts the colour to bytes and draws. The action
 * holds the texture as a plain pointer and does not delete it.
 */
#include "game/timed/TimedFade.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

CTextureManager* engineTextures()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

uint32_t toByte(float component)
{
    // Clamping comes first because converting a negative or too large float to an unsigned integer
    // is undefined. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint32_t>(std::clamp(component, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A name the manager does not know yet is a file name, and a script or a
// saved game may hand any text: it is only added once it stays inside the
// game folder.
CTexture* findOrAddTexture(CTextureManager& textures, const std::string& name)
{
    if (textures.findTexture(name))
        return textures.getTexture(name);
    // An empty path means the name was refused. The fade then keeps a null texture and goes on
    // with its colour.
    if (resolveGameFile(name, "new_timed_fade").empty())
        return nullptr;
    // The lookup below uses this copy, so it would still find the texture if addTexture changed
    // the name it was handed.
    std::string registered = name;
    if (!textures.addTexture(registered, name, false))
        return nullptr;
    return textures.getTexture(registered);
}

} // namespace

CTimedFade::CTimedFade(const TColor* colour, int mode, const std::string& textureName)
    : CTimedFade(colour, mode, textureName, engineTextures())
{
}

CTimedFade::CTimedFade(const TColor* colour, int mode, const std::string& textureName, CTextureManager* textures)
    : CTimedAction(SPACE_SCREEN), mode(mode), colour(colour ? *colour : TColor(1.0f, 1.0f, 1.0f, 1.0f))
{
    if (textureName.empty())
        return;
    // The name is kept even when no texture is found for it, so writeLua still writes it.
    this->textureName = textureName;
    if (textures)
        texture = findOrAddTexture(*textures, textureName);
}

bool CTimedFade::update(float)
{
    // Only alpha is replaced, so for these three modes the alpha given to the constructor lasts no
    // longer than the first update.
    switch (mode) {
    case FADE_IN:
        colour.a = 1.0f - getProgress();
        break;
    case FADE_OUT:
        colour.a = getProgress();
        break;
    case FADE_CONSTANT:
        colour.a = 1.0f;
        break;
    default:
        break;
    }
    return false;
}

D3DCOLOR CTimedFade::getDrawColour() const
{
    return D3DCOLOR_ARGB(toByte(colour.a), toByte(colour.r), toByte(colour.g), toByte(colour.b));
}

void CTimedFade::render(TRenderContext& context)
{
    const float width = float(context.backBufferWidth), height = float(context.backBufferHeight);
    const D3DCOLOR tint = getDrawColour();
    TScreenVertex quad[4];
    // The order is top left, top right, bottom left, bottom right, so the strip's two triangles
    // share a diagonal and fill the screen. The same 0 and 1 values serve as texture coordinates,
    // which stretches the picture over the whole screen.
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0] * width;
        quad[i].y = corners[i][1] * height;
        quad[i].u = corners[i][0];
        quad[i].v = corners[i][1];
        quad[i].colour = tint;
    }
    setModulateTextureStages();
    enableAlphaBlend();
    setModulateAlpha();
    disableCulling();
    drawScreenTriangleStrip(quad, texture, 2);
    // Culling and the alpha states are put back after the draw, so that they do not carry over to
    // whatever is drawn next.
    restoreFaceCulling();
    disableAlphaStates();
}

bool CTimedFade::writeLua(std::ostream& out) const
{
    // The colour goes out with its current alpha. The three known modes compute it again in
    // update, so only other modes depend on the saved value.
    out << "new_timed_fade( " << colour.toString() << ", " << mode << ", " << luaStringLiteral(textureName) << " )";
    return true;
}
