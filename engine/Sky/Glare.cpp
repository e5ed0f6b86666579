#include "engine/Sky/Glare.h"

#include <algorithm>
#include <cmath>

#include "engine/Sky/Atmosphere.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "platform/Direct3DDevice9.h"

namespace {

// The glare fades fast as the view turns away from the sun: the facing
// cosine is raised to this power.
constexpr int kFacingSharpness = 8;

// A colour byte of a 0..1 value.
DWORD colourByte(float value)
{
    return DWORD(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

void Glare::update(TRenderContext& context, const CAtmosphere& atmosphere)
{
    strength = 0.0f;
    if (!context.device || context.backBufferWidth <= 0 || context.backBufferHeight <= 0)
        return;
    const float facing = facingSun(context, atmosphere);
    if (!context.r_occlusions) {
        sunVisibility = 1.0f;
    } else {
        setZFuncLessEqual();
        disableCulling();
        issue(context);
        restoreFaceCulling();
        fetchResult(context);
        const float screenPixels = float(context.backBufferWidth) * float(context.backBufferHeight);
        sunVisibility = std::min(1.0f, float(getVisiblePixels()) / screenPixels);
    }
    strength = std::min(kMaxStrength, color.a * sunVisibility * facing);
}

void Glare::render(TRenderContext& context)
{
    if (!context.device || colourByte(strength) == 0)
        return;
    const D3DCOLOR wash = (colourByte(strength) << 24) | (colourByte(color.r) << 16) | (colourByte(color.g) << 8) |
                          colourByte(color.b);
    context.device->SetTexture(0, nullptr);
    // The wash's own colour and alpha, whatever the world left in the stages.
    disableAlphaStates();
    setModulateTextureStages();
    setModulateAlpha();
    disableZBuffer();
    disableCulling();
    enableAdditiveBlend();
    drawScreenQuad(0.0f, 0.0f, wash);
    disableAlphaStates();
    restoreFaceCulling();
    enableZBuffer();
}

void Glare::drawProxy(TRenderContext& context)
{
    const float width = float(context.backBufferWidth), height = float(context.backBufferHeight);
    TScreenVertex quad[4];
    const float corners[4][2] = {{0.0f, height}, {width, height}, {0.0f, 0.0f}, {width, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = kProxyDepth;
        // Opaque, so that an alpha test left on by the world keeps every pixel.
        quad[i].colour = 0xFFFFFFFFu;
    }
    context.device->SetTexture(0, nullptr);
    context.device->SetFVF(TScreenVertex::FVF);
    context.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TScreenVertex));
}

float Glare::facingSun(const TRenderContext& context, const CAtmosphere& atmosphere) const
{
    if (!context.camera)
        return 0.0f;
    // The atmosphere gives the direction the light travels.
    const float cosine = -(context.camera->getFront() * atmosphere.sunDirection);
    return cosine <= 0.0f ? 0.0f : std::pow(cosine, float(kFacingSharpness));
}
