/*
 * Draws full-screen passes that carry a finished scene texture into another target, either
 * plainly, blended with earlier frames, or through a pixel shader. The effects share one
 * textured-quad routine, which the shader effect uses just as its fallback. Each effect opens and
 * closes the destination's scene itself and puts device states back afterwards, since later
 * drawing relies on them.
 */
#include "engine/render/PostEffects.h"

#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderManager.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;

// The diffuse alpha alone decides how much of the texture is blended in: the
// alpha a scene leaves in its target is whatever its last draw wrote.
void takeAlphaFromDiffuse(platform::Direct3DDevice9& device)
{
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// The part of the texture the back buffer's picture covers.
void coveredPart(const TRenderContext& context, const CRenderTexture& texture, float& u, float& v)
{
    // A texture may be larger than the back buffer: 1280 pixels of a 2048-wide one give u = 0.625,
    // so the unused margin is not stretched onto the screen.
    u = texture.getWidth() > 0 ? float(context.backBufferWidth) / float(texture.getWidth()) : 1.0f;
    v = texture.getHeight() > 0 ? float(context.backBufferHeight) / float(texture.getHeight()) : 1.0f;
}

} // namespace

void drawTargetOverScreen(TRenderContext& context, CRenderTexture& texture, unsigned colour)
{
    platform::Direct3DDevice9* device = context.device;
    if (!device)
        return;
    disableZBuffer();
    disableCulling();
    // A wireframe view still shows whole pictures.
    if (context.r_wireframe)
        setSolidFill();
    setModulateTextureStages();
    texture.setTexture(0);
    setPointFilter(0);
    disableMipFilter(0);
    float u, v;
    coveredPart(context, texture, u, v);
    drawScreenQuad(u, v, colour);
    // Unbound so that the texture can serve as a render target again; Direct3D 9 does not allow
    // one to be both at once.
    device->SetTexture(0, nullptr);
    setMipFilterPoint(0);
    setLinearFilter(0);
    if (context.r_wireframe)
        setWireframeFill();
    restoreFaceCulling();
    enableZBuffer();
}

CMotionBlur::~CMotionBlur()
{
    release();
}

void CMotionBlur::restore(TRenderContext& context)
{
    // Frees the previous target first, as the pointer is about to be replaced. The class owns this
    // object.
    release();
    accumulation = new CRenderTexture(-1, -1);
    accumulation->create(context);
    mustRestart = true;
}

void CMotionBlur::release()
{
    delete accumulation;
    accumulation = nullptr;
}

void CMotionBlur::apply(TRenderContext& context, CRenderTexture& source, CRenderTarget& destination)
{
    if (!context.device)
        return;
    // Without an accumulation image (the device refused it) the frame passes
    // through unblurred.
    CRenderTexture* image = accumulation && accumulation->getTexture() ? accumulation : &source;
    if (image == accumulation && SUCCEEDED(accumulation->beginScene())) {
        // A new target's contents are undefined, so the first frame overwrites them instead of
        // blending.
        if (mustRestart) {
            drawTargetOverScreen(context, source, kOpaqueWhite);
            mustRestart = false;
        } else {
            // Limited before the conversion, because alpha has to fit the top 8 bits of the
            // colour: 0.5 becomes 127, or 0x7F.
            const float clamped = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
            const D3DCOLOR alpha = D3DCOLOR(clamped * 255.0f);
            enableAlphaBlend();
            takeAlphaFromDiffuse(*context.device);
            drawTargetOverScreen(context, source, (alpha << 24) | 0x00FFFFFF);
            disableAlphaStates();
        }
        accumulation->endScene();
    }
    if (SUCCEEDED(destination.beginScene())) {
        drawTargetOverScreen(context, *image, kOpaqueWhite);
        destination.endScene();
    }
}

void CShaderPostEffect::apply(TRenderContext& context, CRenderTexture& source, CRenderTarget& destination)
{
    CShader* shader = shaders.getShader(shaderName);
    // Once this scene has begun, both paths below must end it; when it cannot begin, no state has
    // been changed yet.
    if (!context.device || FAILED(destination.beginScene()))
        return;
    if (!shader) {
        drawTargetOverScreen(context, source, kOpaqueWhite);
        destination.endScene();
        return;
    }
    float u, v;
    coveredPart(context, source, u, v);
    disableZBuffer();
    disableZWrite();
    disableCulling();
    setPointFilter(0);
    disableMipFilter(0);
    shader->set(context.device);
    // A result of -1 means the shader has no such sampler; the quad is still drawn, without the
    // frame bound.
    const int sampler = shader->getSamplerIndex("back_texture");
    if (sampler != -1)
        source.setTexture(sampler);
    // The shader's alpha output is stored as well; the mask returns to colour only after the quad.
    setColorWriteMask(true, true, true, true);
    drawScreenQuad(u, v, 0);
    // The frame's target is drawn into again next frame.
    if (sampler != -1)
        context.device->SetTexture(DWORD(sampler), nullptr);
    setColorWriteRGB();
    CShaderManager::unsetShaders();
    setLinearFilter(0);
    setMipFilterPoint(0);
    enableZBuffer();
    enableZWrite();
    restoreFaceCulling();
    destination.endScene();
}
