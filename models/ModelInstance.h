#pragma once

class CCoreModel;
struct TRenderContext;

// One skinned model made from a core model: its skeleton's pose, the
// animations playing on it, drawn where the matrix stack's top puts it. The
// skinned-model subsystem builds the real instances from it.
class CModelInstance {
public:
    virtual ~CModelInstance() = default;

    virtual const CCoreModel& getCoreModel() const = 0;
    // Moves the animations on.
    virtual void update(float dt) = 0;
    virtual void render(TRenderContext& context) = 0;
    // Starts the animation as a cycle, blended in over the time.
    virtual void blendCycle(int animationId, float blendTime) = 0;
};
