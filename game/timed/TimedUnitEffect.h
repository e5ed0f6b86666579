#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CEngine;
class CModelInstance;
class CUnitInstance;

// An extra drawing pass over a unit's model while the action lasts: a
// shimmering distortion that hides the unit from its enemies (kind 0), a
// reversed blend (1), an additive glow (2) or a translucent copy (3). Removal
// code 0 with the unit's id ends it; once the unit is destroyed it draws
// nothing. Not saved: the game makes these again from animation events.
// From its start to its end the distortion has the engine keep a picture of
// each frame's scene, which it bends.
class CTimedUnitEffect : public CTimedAction {
public:
    enum EKind {
        KIND_DISTORTION = 0,
        KIND_REVERSED_BLEND = 1,
        KIND_ADDITIVE_GLOW = 2,
        KIND_TRANSLUCENT_COPY = 3,
    };

    CTimedUnitEffect(CUnitInstance* unit, int meshIndex, int textureIndex, int kind, bool endless);
    ~CTimedUnitEffect() override;

    bool isEndless() const override { return endless; }
    void onStart() override;
    void onEnd() override;
    // Over once the unit is destroyed.
    bool update(float dt) override { (void)dt; return !unit(); }
    void render(TRenderContext& context) override;
    bool matches(int code, int value) override;

    // How much of the distortion shows: it comes in over the first tenth of
    // the time and goes over the last tenth.
    float getDistortionLevel() const;

private:
    static int spaceOf(int kind);
    void readScenePicture(bool on);
    void renderDistortion(TRenderContext& context, CModelInstance& model);
    void renderReversedBlend(TRenderContext& context, CModelInstance& model);
    void renderGlow(TRenderContext& context, CModelInstance& model);
    void renderTranslucent(TRenderContext& context, CModelInstance& model);

    CUnitInstance* unit() const { return watched.get(); }

    TLiveRef<CUnitInstance> watched;
    int textureIndex;
    int meshIndex;
    int kind;
    bool endless;
    // The engine that keeps the scene picture for the distortion, if any.
    CEngine* pictureKeeper = nullptr;
};
