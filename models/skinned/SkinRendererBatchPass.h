#pragma once
#include <memory>
#include <vector>

class CShaderManager;
class CSkinRenderer;
class CTexture;
struct TRenderContext;

// The batched pass of the skinned models: while it lives, the alpha test is
// on (reference 128) and "SkinModelBatched" is set; each model then draws the
// instances its renderers collected during the frame, with the model's
// texture bound. The model manager runs one pass a frame over every loaded
// model, so the shader is chosen once for all of them.
class CSkinRendererBatchPass {
public:
    // Without a shader manager nothing is set and nothing is drawn.
    CSkinRendererBatchPass(TRenderContext& context, CShaderManager* shaders);
    ~CSkinRendererBatchPass();
    CSkinRendererBatchPass(const CSkinRendererBatchPass&) = delete;
    CSkinRendererBatchPass& operator=(const CSkinRendererBatchPass&) = delete;

    // Binds the texture to stage 0 (none: the stage is left as it is) and
    // draws each renderer's collected instances; answers the registers drawn.
    // The renderers forget their instances either way.
    int drawModel(CTexture* texture, const std::vector<std::unique_ptr<CSkinRenderer>>& renderers);

private:
    TRenderContext& context;
    bool active;
};
