#pragma once
#include <string>

#include "engine/math/Matrix.h"

class CCoreModel;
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
};
