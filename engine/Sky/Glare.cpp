#include "engine/Sky/Glare.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "platform/Direct3DDevice9.h"

namespace {

// The glare's colour until a level or a script sets one: a warm sunlight.
constexpr int kDefaultRed = 232;
constexpr int kDefaultGreen = 205;
constexpr int kDefaultBlue = 99;

DWORD colourByte(float value)
{
    return DWORD(int(value * 255.0f)) & 0xFF;
}

} // namespace

Glare::Glare()
{
    setColorBytes(kDefaultRed, kDefaultGreen, kDefaultBlue);
}

void Glare::setColorBytes(int red, int green, int blue)
{
    colour = TColor(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 1.0f);
}

D3DCOLOR Glare::getFlashColour() const
{
    const DWORD alpha = DWORD(int(visibility * facing * kFullFlashAlpha)) & 0xFF;
    return alpha << 24 | colourByte(colour.r) << 16 | colourByte(colour.g) << 8 | colourByte(colour.b);
}

void Glare::update(TRenderContext& context, const CAtmosphere& atmosphere)
{
    // The atmosphere gives the direction the light travels.
    facing = context.camera ? -(context.camera->getFront() * atmosphere.sunDirection) : 0.0f;
    if (!context.r_occlusions) {
        facing = std::max(facing, 0.0f);
        visibility = 1.0f;
        return;
    }
    // The previous frame has been handed to the rasteriser whole, so its
    // count comes without splitting the frame being drawn. A query dropped
    // with a lost device leaves the last measure.
    if (measuring && query) {
        fetchResult(context);
        measuring = false;
        const float stripPixels = float(context.backBufferWidth) * float(context.backBufferHeight) * kSkyStrip;
        visibility = stripPixels > 0.0f ? float(unsigned(getVisiblePixels())) / stripPixels : 0.0f;
    }
    if (facing > 0.0f && context.device) {
        issue(context);
        measuring = true;
    }
    facing = std::max(facing, 0.0f);
}

void Glare::render(TRenderContext& context)
{
    // A flash of no alpha adds nothing, but would still blend every pixel.
    const D3DCOLOR flash = getFlashColour();
    if (!context.device || (flash >> 24) == 0)
        return;
    disableZBuffer();
    disableZWrite();
    disableCulling();
    enableAdditiveBlend();
    if (CEngine* engine = CEngine::instance(); engine && engine->getTextures())
        engine->getTextures()->clearStage(0);
    else
        context.device->SetTexture(0, nullptr);
    // The flash's own colour and alpha, whatever the scene left in the stages.
    disableAlphaTest();
    setModulateTextureStages();
    setModulateAlpha();
    drawScreenQuad(1.0f, 1.0f, flash);
    disableAlphaBlend();
    restoreFaceCulling();
    enableZBuffer();
    enableZWrite();
}

// The depth test stays as the scene left it, so only the pixels where nothing
// nearer than the occluder was drawn pass.
void Glare::drawProxy(TRenderContext& context)
{
    const float right = float(context.backBufferWidth - 1);
    const float bottom = float(context.backBufferHeight - 1) * kSkyStrip;
    TScreenVertex quad[4];
    const float corners[4][2] = {{0.0f, bottom}, {right, bottom}, {0.0f, 0.0f}, {right, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = kOccluderDepth;
        quad[i].rhw = 1.0f;
        quad[i].colour = 0xFFFFFFFFu;
    }
    disableCulling();
    drawScreenTriangleStrip(quad, nullptr, 2);
    restoreFaceCulling();
}
