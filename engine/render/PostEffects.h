#pragma once
#include <string>

class CRenderTarget;
class CRenderTexture;
class CShaderManager;
struct TRenderContext;

// A full-screen effect of the frame's post-effect chain: it reads what was
// drawn into one scene target and draws the result into another target (the
// next scene target, or the back buffer for the last effect of the chain).
class CPostEffect {
public:
    CPostEffect() = default;
    CPostEffect(const CPostEffect&) = delete;
    CPostEffect& operator=(const CPostEffect&) = delete;
    virtual ~CPostEffect() = default;

    // True for effects that keep an image of earlier frames.
    virtual bool isAccumulating() const = 0;
    // The scenes of both targets are begun and ended here; the source's
    // scene has ended before.
    virtual void apply(TRenderContext& context, CRenderTexture& source, CRenderTarget& destination) = 0;
};

// Blends every frame into an image of the frames before it and shows that
// image: moving things leave a trail.
class CMotionBlur : public CPostEffect {
public:
    CMotionBlur() = default;
    ~CMotionBlur() override;

    bool isAccumulating() const override { return true; }
    // The first frame after a restart replaces the accumulated image; later
    // frames are blended in with alpha = amount x 255.
    void apply(TRenderContext& context, CRenderTexture& source, CRenderTarget& destination) override;

    // A new screen-sized accumulation target; the old image is lost, so the
    // next frame starts again.
    void restore(TRenderContext& context);
    void release();
    void restart() { mustRestart = true; }
    bool isRestarting() const { return mustRestart; }
    float getAmount() const { return amount; }
    void setAmount(float value) { amount = value; }
    CRenderTexture* getAccumulation() const { return accumulation; }

private:
    CRenderTexture* accumulation = nullptr;
    float amount = 0.5f;
    bool mustRestart = true;
};

// The frame redrawn through one named pixel shader of the shader manager
// (the engine's black-and-white effect uses "BlackAndWhite"), which reads the
// frame from its sampler "back_texture".
class CShaderPostEffect : public CPostEffect {
public:
    CShaderPostEffect(CShaderManager& shaders, const std::string& shaderName) : shaders(shaders), shaderName(shaderName) {}

    bool isAccumulating() const override { return false; }
    // Without the shader the picture is copied as it is. Leaves sampler 0
    // with linear filtering and point mip filtering, and alpha writes off.
    void apply(TRenderContext& context, CRenderTexture& source, CRenderTarget& destination) override;
    const std::string& getShaderName() const { return shaderName; }

private:
    CShaderManager& shaders;
    std::string shaderName;
};

// Draws the texture over the whole target the device draws into, colours
// scaled by `colour`, with no depth test, culling or mip filtering; the
// states are given back afterwards (face culling as the engine's switch
// says). Shared by the effects and the engine's scene presentation.
void drawTargetOverScreen(TRenderContext& context, CRenderTexture& texture, unsigned colour);
