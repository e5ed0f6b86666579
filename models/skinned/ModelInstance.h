#pragma once
#include <string>

#include "engine/math/Matrix.h"
#include "platform/Direct3DTypes.h"

class CCoreModel;
class CTexture;
struct TRenderContext;

// A skinned model placed in the world (a unit's body, an animated object), as
// the game flow reaches it: its skeleton's pose and the animations playing on
// it, drawn where the matrix stack's top puts it. The models subsystem
// derives the real instance.
class CModelInstance {
public:
    virtual ~CModelInstance() = default;

    // The bone's matrix in model space, scaled by the instance's scale.
    virtual TMatrix getBoneMatrix(int boneId) const = 0;
    // The bone's id in the core skeleton of the instance's model; -1 when the
    // skeleton has no bone of that name.
    virtual int getCoreBoneId(const std::string& boneName) const = 0;

    // The model it was made from; null for a pose without a definition.
    virtual const CCoreModel* getCoreModel() const { return nullptr; }
    // Moves the animations on; a pose without animations stays as it is.
    virtual void update(float dt) { (void)dt; }
    virtual void render(TRenderContext& context) { (void)context; }
    // Starts the animation as a cycle, blended in over the time.
    virtual void blendCycle(int animationId, float blendTime)
    {
        (void)animationId;
        (void)blendTime;
    }
    // The model's texture of that index; null when it has none.
    virtual CTexture* getTexture(int index) const
    {
        (void)index;
        return nullptr;
    }

    // What extra drawing passes change on the model for one draw: which of
    // its meshes is drawn, a texture stage that replaces its own textures
    // (-1: none), and the colour it is tinted with.
    int getMeshIndex() const { return meshIndex; }
    void setMeshIndex(int value) { meshIndex = value; }
    int getTextureOverride() const { return textureOverride; }
    void setTextureOverride(int value) { textureOverride = value; }
    D3DCOLOR getColour() const { return colour; }
    void setColour(D3DCOLOR value) { colour = value; }
    // Set by an additive glow pass and left set: the model's own drawing
    // keeps its glow from then on.
    bool hasGlow() const { return glow; }
    void setGlow() { glow = true; }

private:
    int meshIndex = 0;
    int textureOverride = -1;
    D3DCOLOR colour = 0xFFFFFFFFu;
    bool glow = false;
};
