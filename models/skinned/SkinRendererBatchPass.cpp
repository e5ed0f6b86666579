#include "models/skinned/SkinRendererBatchPass.h"

#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "models/skinned/SkinRenderer.h"

namespace {

constexpr int kAlphaReference = 128;
const char kBatchedShader[] = "SkinModelBatched";

} // namespace

CSkinRendererBatchPass::CSkinRendererBatchPass(TRenderContext& context, CShaderManager* shaders)
    : context(context), active(shaders != nullptr)
{
    if (!active)
        return;
    enableAlphaTest(kAlphaReference);
    shaders->setShader(kBatchedShader);
}

CSkinRendererBatchPass::~CSkinRendererBatchPass()
{
    if (!active)
        return;
    CShaderManager::unsetShaders();
    disableAlphaTest();
}

int CSkinRendererBatchPass::drawModel(CTexture* texture, const std::vector<std::unique_ptr<CSkinRenderer>>& renderers)
{
    if (active && texture)
        texture->set(0);
    int registers = 0;
    for (const auto& renderer : renderers) {
        if (!renderer)
            continue;
        if (active)
            registers += renderer->renderBatched(context);
        else
            renderer->clearInstances();
    }
    return registers;
}
