#pragma once
#include <array>
#include <memory>
#include <vector>

#include "models/skinned/SkinRenderer.h"
#include "platform/Direct3DStates.h"

class CShader;
class CShaderManager;
class CTexture;
struct TRenderContext;

// The batched pass of the skinned models: while it lives, the alpha test is
// on (reference 128) and "SkinModelBatched" is set; each model then draws the
// instances its renderers collected during the frame, each instance in the
// texture it wears. The model manager runs one pass a frame over every loaded
// model, so the shader is chosen once for all of them.
//
// A draw whose instances wear one texture is drawn in it by the fixed
// stages, as a model's own texture always was. A draw whose instances wear
// two (both sides' units of one kind, in their colours) binds them on
// stages 0 and 1 and sets the pixel half "SkinModelBatchedTextures", which
// takes each instance's texture from the stage its block names and modulates
// it by the instance colour as the fixed stage does; stage 1 then samples as
// stage 0 does, and gets its own sampling back when the pass ends. Instances
// sorted by texture make such draws few, and a draw never needs more than
// two unless a model's instances wear three textures or more.
class CSkinRendererBatchPass : public CSkinBatchTextures {
public:
    // Without a shader manager nothing is set and nothing is drawn.
    CSkinRendererBatchPass(TRenderContext& context, CShaderManager* shaders);
    ~CSkinRendererBatchPass() override;
    CSkinRendererBatchPass(const CSkinRendererBatchPass&) = delete;
    CSkinRendererBatchPass& operator=(const CSkinRendererBatchPass&) = delete;

    // Draws each renderer's collected instances, those that wear no texture
    // of their own in `texture` (none: in the texture stage 0 holds);
    // answers the registers drawn. The renderers forget their instances
    // either way.
    int drawModel(CTexture* texture, const std::vector<std::unique_ptr<CSkinRenderer>>& renderers);

    CTexture* getModelTexture() const override { return modelTexture; }
    int getMaxTextures() const override;
    void bind(CTexture* const* textures, int count) override;

private:
    static constexpr int kPickedStages = 2;

    void pickTextures(bool on);
    void sampleAsStageZero(int stages);
    void restoreSampling();

    TRenderContext& context;
    bool active;
    // The pixel half that picks each instance's texture; null when not loaded.
    const CShader* picking = nullptr;
    CTexture* modelTexture = nullptr;
    bool picked = false;
    // The stages past 0 whose sampling was made stage 0's, and what it was.
    int sampledAsZero = 1;
    std::array<std::array<DWORD, kSamplerStateCount>, kPickedStages> savedSampling{};
};
