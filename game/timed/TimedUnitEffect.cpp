/*
 * Draws an extra pass of a unit's model with another mesh and, depending on `kind`, its own
 * shader, blending and texture. The kind also fixes the render space, in the constructor. onStart
 * and onEnd change the unit's state and, for distortion, sign the action up with the engine as a
 * reader of the scene picture. render saves the shared model and context settings, calls the
 * method for the kind and puts the settings back.
 */
#include "game/timed/TimedUnitEffect.h"

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderConstants.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/ModelInstance.h"
#include "platform/Direct3DDevice9.h"

namespace {

const char kDistortionShader[] = "DistortionUnit";
const char kSkinShader[] = "SkinModel";

CShaderManager* engineShaders()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getShaders() : nullptr;
}

void setShader(const char* name)
{
    if (CShaderManager* shaders = engineShaders())
        shaders->setShader(name);
}

// The camera's viewing direction, w 0.
TPoint cameraFront(const TRenderContext& context)
{
    return context.camera ? context.camera->getFront() : TPoint(0.0f, 0.0f, 1.0f);
}

float letterbox(const TRenderContext& context)
{
    return context.camera ? context.camera->getLetterbox() : 0.0f;
}

void bindTexture(platform::Direct3DDevice9& device, CTexture* texture)
{
    device.SetTexture(0, texture ? texture->getD3DTexture() : nullptr);
}

} // namespace

// spaceOf is static and is given the parameter, because the base class is constructed before the
// member `kind` has its value.
CTimedUnitEffect::CTimedUnitEffect(CUnitInstance* unit, int meshIndex, int textureIndex, int kind, bool endless)
    : CTimedAction(spaceOf(kind)), watched(unit), textureIndex(textureIndex), meshIndex(meshIndex), kind(kind),
      endless(endless)
{
}

CTimedUnitEffect::~CTimedUnitEffect()
{
    // Covers an action destroyed without onEnd. After onEnd the call does nothing, as
    // pictureKeeper is null by then.
    readScenePicture(false);
}

int CTimedUnitEffect::spaceOf(int kind)
{
    // A kind not listed goes to world space together with the translucent copy; render has no case
    // for an unknown one and draws nothing.
    switch (kind) {
    case KIND_DISTORTION:
        return SPACE_BACKBUFFER;
    case KIND_REVERSED_BLEND:
    case KIND_ADDITIVE_GLOW:
        return SPACE_POSTFX;
    default:
        return SPACE_WORLD;
    }
}

void CTimedUnitEffect::readScenePicture(bool on)
{
    CEngine* engine = CEngine::instance();
    // pictureKeeper remembers which engine was told, so a repeated call with the same flag changes
    // nothing and an add is matched by at most one remove.
    if (on && !pictureKeeper && engine) {
        pictureKeeper = engine;
        engine->addScenePictureReader();
    } else if (!on && pictureKeeper) {
        // An engine made since knows nothing of this reader.
        if (pictureKeeper == engine)
            engine->removeScenePictureReader();
        pictureKeeper = nullptr;
    }
}

void CTimedUnitEffect::onStart()
{
    if (!unit())
        return;
    unit()->setVisualState(CUnitInstance::EFFECT_PASS);
    if (kind == KIND_DISTORTION) {
        unit()->set_visible_to_enemies(false);
        readScenePicture(true);
    }
}

void CTimedUnitEffect::onEnd()
{
    // Comes before the unit test, so that the reader is given back even when the unit has been
    // destroyed.
    readScenePicture(false);
    if (!unit() || kind != KIND_DISTORTION)
        return;
    unit()->setVisualState(CUnitInstance::NORMAL);
    unit()->set_visible_to_enemies(true);
}

bool CTimedUnitEffect::matches(int code, int value)
{
    return code == REMOVE_UNIT_LEFT_GAME && unit() && unit()->get_net_id() == value;
}

float CTimedUnitEffect::getDistortionLevel() const
{
    // Climbs over the first tenth of the time, holds 1, and falls over the last tenth: progress
    // 0.05 and 0.95 both give 0.5.
    const float t = getProgress();
    if (t < 0.1f)
        return 10.0f * t;
    if (t > 0.9f)
        return 1.0f - 10.0f * (t - 0.9f);
    return 1.0f;
}

void CTimedUnitEffect::render(TRenderContext& context)
{
    CModelInstance* model = unit() ? unit()->getBody() : nullptr;
    if (!model || !context.device || !unit()->isDrawnIn(context))
        return;
    // The pass borrows the unit's own model, so the mesh index is saved here and put back at the
    // end, like the two context flags below. The methods for the kinds return to this one even
    // when they stop early, so the settings are restored then too.
    const int previousMesh = model->getMeshIndex();
    model->setMeshIndex(meshIndex);
    CMatrixStack* stack = context.matrixStack;
    if (stack) {
        stack->push();
        stack->multMatrixLocal(unit()->getWorldMatrix());
    }
    const bool shadows = context.r_shadows;
    context.r_shadows = false;
    // The pass draws at once with its own states: a batch drawn later would
    // draw the plain model instead.
    const bool collecting = context.r_models_collector;
    context.r_models_collector = false;
    switch (kind) {
    case KIND_DISTORTION:
        renderDistortion(context, *model);
        break;
    case KIND_REVERSED_BLEND:
        renderReversedBlend(context, *model);
        break;
    case KIND_ADDITIVE_GLOW:
        renderGlow(context, *model);
        break;
    case KIND_TRANSLUCENT_COPY:
        renderTranslucent(context, *model);
        break;
    default:
        break;
    }
    context.r_models_collector = collecting;
    context.r_shadows = shadows;
    if (stack)
        stack->pop();
    model->setMeshIndex(previousMesh);
}

// The scene behind the unit, bent through a noise texture on the model's
// shape.
void CTimedUnitEffect::renderDistortion(TRenderContext& context, CModelInstance& model)
{
    CShaderManager* shaders = engineShaders();
    const CShader* shader = shaders ? shaders->getShader(kDistortionShader) : nullptr;
    // Leaves before any state is touched, so there is nothing to undo.
    if (!shader)
        return;
    platform::Direct3DDevice9& device = *context.device;
    const float level = getDistortionLevel();
    // The ground offset factor runs against the level: 1 without distortion, 0 at full distortion.
    unit()->setGroundOffsetFactor(1.0f - level);
    shaders->setShader(kDistortionShader);
    for (const auto& constants : {shader->vertexConstants, shader->pixelConstants})
        if (constants && constants->find("effect_time"))
            constants->setFloat(&device, "effect_time", level);
    // A negative index means that the shader has no such sampler. The engine cannot be null at the
    // bind, since the shader manager was obtained from it.
    const int backBuffer = shader->getSamplerIndex("backbuffer");
    if (backBuffer >= 0)
        CEngine::instance()->bindSceneTexture(backBuffer);

    // render has already multiplied the unit's world matrix onto the stack, so the inverse of the
    // top takes the viewing direction into the model's space. Without a stack the direction stays
    // as the camera gives it.
    TMatrix toModel = TMatrix::identity();
    if (context.matrixStack)
        context.matrixStack->getTop()->getInverse(toModel);
    const TPoint front = toModel.transformNormal(cameraFront(context));
    // The two vectors go into the last two vertex shader constants, counted from the device limit:
    // a limit of 256 gives 254 and 255.
    const int count = CShaderManager::getMaxVertexShaderConstants();
    setVertexShaderVector(device, UINT(count - 2), front.x, front.y, front.z, 0.0f);
    // With letterbox 0.2 the second component is 0.8 x -0.5 = -0.4. The last one shrinks with the
    // back buffer's width, 0.01 at 1000 pixels, and a width of zero counts as 1 to avoid the
    // division by zero.
    setVertexShaderVector(device, UINT(count - 1), 0.5f, (1.0f - letterbox(context)) * -0.5f, 0.8f,
                          10.0f / float(context.backBufferWidth > 0 ? context.backBufferWidth : 1));
    if (level != 1.0f)
        enableZWrite();

    const D3DCOLOR colour = model.getColor();
    // The stage and the colour belong to the unit's model, so both are saved and put back after
    // the draw.
    const int override = model.stage;
    model.stage = shader->getSamplerIndex("noise");
    // The model's own colour darkens as the distortion grows: at level 0.25 a channel of 200
    // becomes 150, and at level 1 all three are 0.
    const float keep = 1.0f - level;
    model.setColor(D3DCOLOR_ARGB(255, unsigned(float((colour >> 16) & 0xFF) * keep),
                                  unsigned(float((colour >> 8) & 0xFF) * keep), unsigned(float(colour & 0xFF) * keep)));
    enableAlphaTest(128);
    model.render(context);
    model.setColor(colour);
    model.stage = override;
    disableZWrite();
    disableAlphaTest();
    CShaderManager::unsetShaders();
}

void CTimedUnitEffect::renderReversedBlend(TRenderContext& context, CModelInstance& model)
{
    platform::Direct3DDevice9& device = *context.device;
    setShader(kSkinShader);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The usual blend factors are swapped, so a higher source alpha shows less of the model: at
    // alpha 0.25 the result is 0.75 of the model and 0.25 of what is behind it.
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
    bindTexture(device, model.getModelTexture(textureIndex));
    disableAlphaTest();
    const int override = model.stage;
    model.stage = -1;
    model.render(context);
    model.stage = override;
    disableAlphaStates();
    disableAlphaBlend();
    CShaderManager::unsetShaders();
}

void CTimedUnitEffect::renderGlow(TRenderContext& context, CModelInstance& model)
{
    platform::Direct3DDevice9& device = *context.device;
    setShader(kSkinShader);
    model.setNeedsNormals(true);
    // Additive light should not hide what is drawn after it, so depth writes are off for the draw
    // and are turned on again below.
    disableZWrite();
    disableAlphaTest();
    enableAdditiveBlend();
    restoreFaceCulling();
    bindTexture(device, model.getModelTexture(textureIndex));
    const TPoint front = cameraFront(context);
    // Unlike in renderDistortion, the viewing direction is passed without a change into the
    // model's space, and the constants are addressed by fixed numbers.
    setVertexShaderVector(device, 254, front.x, front.y, front.z, 0.0f);
    setVertexShaderVector(device, 255, 0.5f, (1.0f - letterbox(context)) * -0.5f, 0.8f, 0.0f);
    model.render(context);
    restoreFaceCulling();
    enableZWrite();
    disableAlphaBlend();
    CShaderManager::unsetShaders();
}

void CTimedUnitEffect::renderTranslucent(TRenderContext& context, CModelInstance& model)
{
    // The mask keeps the model's red, green and blue, and the new top byte sets alpha to 128 of
    // 255, about half.
    setBlendColour((model.getColor() & 0x00FFFFFFu) | 0x80000000u, 128);
    model.render(context);
    disableAlphaStates();
}
