/*
 * Draws the skinned instances collected during a frame, with the shared render state set in the
 * constructor and undone in the destructor. drawModel passes this object to each renderer's
 * renderBatched, which binds the textures of its runs through it. bind moves between
 * fixed-function texturing and the picking pixel shader as runs carry one texture or several. That
 * choice and the copied sampler state carry over from one model to the next.
 */
#include "models/skinned/SkinRendererBatchPass.h"

#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr int kAlphaReference = 128;
const char kBatchedShader[] = "SkinModelBatched";
const char kPickingShader[] = "SkinModelBatchedTextures";

} // namespace

CSkinRendererBatchPass::CSkinRendererBatchPass(TRenderContext& context, CShaderManager* shaders)
    : context(context), active(shaders != nullptr)
{
    if (!active)
        return;
    enableAlphaTest(kAlphaReference);
    shaders->setShader(kBatchedShader);
    // Without a loaded pixel half, picking stays null and getMaxTextures answers 1, so each run
    // keeps to one texture.
    const CShader* shader = shaders->getShader(kPickingShader);
    if (shader && shader->hasPixelShader())
        picking = shader;
}

CSkinRendererBatchPass::~CSkinRendererBatchPass()
{
    if (!active)
        return;
    CShaderManager::unsetShaders();
    // If no run bound two textures, sampledAsZero is still 1 and neither this loop nor
    // restoreSampling touches a stage.
    if (context.device)
        for (int stage = 1; stage < sampledAsZero; ++stage)
            context.device->SetTexture(DWORD(stage), nullptr);
    restoreSampling();
    disableAlphaTest();
}

int CSkinRendererBatchPass::drawModel(CTexture* texture, const std::vector<std::unique_ptr<CSkinRenderer>>& renderers)
{
    // Must be set before renderBatched, which can ask for it through getModelTexture.
    modelTexture = texture;
    int registers = 0;
    for (const auto& renderer : renderers) {
        if (!renderer)
            continue;
        if (active)
            registers += renderer->renderBatched(context, this);
        else
            renderer->clearInstances();
    }
    return registers;
}

int CSkinRendererBatchPass::getMaxTextures() const
{
    return picking ? kPickedStages : 1;
}

void CSkinRendererBatchPass::bind(CTexture* const* textures, int count)
{
    if (!active || !context.device)
        return;
    // A null entry leaves its stage's current texture in place.
    for (int stage = 0; stage < count && stage < kPickedStages; ++stage)
        if (textures[stage])
            textures[stage]->set(stage);
    if (count > 1)
        sampleAsStageZero(count);
    pickTextures(count > 1);
}

void CSkinRendererBatchPass::pickTextures(bool on)
{
    // Skips the device call when the mode is unchanged, so consecutive runs of the same kind
    // switch nothing.
    if (on == picked || !picking)
        return;
    picked = on;
    if (on)
        picking->set(context.device);
    else
        context.device->SetPixelShader(nullptr);
}

// Stage 0's sampling stands for the whole pass, so each stage takes it once.
void CSkinRendererBatchPass::sampleAsStageZero(int stages)
{
    platform::Direct3DDevice9& device = *context.device;
    // The counter is a member, so the first two-texture run copies stage 1 and raises it to 2;
    // later runs skip the loop, which keeps the saved values from being overwritten by copied
    // ones.
    for (; sampledAsZero < stages && sampledAsZero < kPickedStages; ++sampledAsZero)
        for (DWORD type = 1; type < kSamplerStateCount; ++type) {
            const auto state = D3DSAMPLERSTATETYPE(type);
            DWORD value = 0;
            device.GetSamplerState(DWORD(sampledAsZero), state, savedSampling[size_t(sampledAsZero)][type]);
            device.GetSamplerState(0, state, value);
            device.SetSamplerState(DWORD(sampledAsZero), state, value);
        }
}

void CSkinRendererBatchPass::restoreSampling()
{
    if (!context.device)
        return;
    for (int stage = 1; stage < sampledAsZero; ++stage)
        for (DWORD type = 1; type < kSamplerStateCount; ++type)
            context.device->SetSamplerState(DWORD(stage), D3DSAMPLERSTATETYPE(type), savedSampling[size_t(stage)][type]);
}
