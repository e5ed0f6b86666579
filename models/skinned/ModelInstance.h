#pragma once
#include <string>
#include <vector>

#include <cal3d/model.h>

#include "engine/math/Matrix.h"
#include "engine/render/Texture.h"
#include "models/skinned/TextureEffects.h"
#include "platform/Direct3DTypes.h"

class CCoreModel;
class CModelAction;
class CModelMixer;
class CSkinMeshRenderer;
struct TBoneState;
class CalCoreSubmesh;
struct TBoneParams;
struct THitRecord;
struct TRenderContext;

// One animated, skinned character placed in the world: a unit's body, a
// rider, a vehicle, a model in an interface viewport. It plays the core
// model's animations through our Cal3D mixer and adds what the game needs on
// top: a cross-fade between two cycles with its own weight, one action at a
// time, the root motion of the last update, the scale, colour, mesh and
// texture it is drawn with, its texture effects, drawing (on the graphics
// card through the mesh's skin renderer, on the processor otherwise, and
// debug views of bones and volumes) and hit tests against the bone volumes.
//
// The texture it holds binds to `stage` (0 after creation; -1 never binds,
// for passes that bind their own).
//
// `update`, `render` and `blendCycle` are virtual so that a stand-in can take
// a model's place where only what is asked of it matters (the timed effects'
// tests watch what a pass asks a model to draw).
class CModelInstance : public CTextureRef {
public:
    // The skinned-model statistics block of the render context, and where
    // each figure sits in it (and in the frame's block, where it is added):
    // seconds of drawing in all, of the bone views, of draw calls and of
    // skinning on the processor; models, faces and vertices drawn.
    static constexpr int kStatsBlock = 2;
    static constexpr int kTotalTiming = 0;
    static constexpr int kBoneViewTiming = 1;
    static constexpr int kDrawTiming = 2;
    static constexpr int kSkinningTiming = 3;
    static constexpr int kModelsCounter = 9;
    static constexpr int kFacesCounter = 10;
    static constexpr int kVerticesCounter = 11;

    // The kinds of hit the tests report.
    static constexpr int kSegmentHit = 1;
    static constexpr int kQuadHit = 2;

    // Vertex colours of the bone view by influence count (0 to 5); more than
    // five influences draw as five.
    static const D3DCOLOR influenceColours[6];

    explicit CModelInstance(CCoreModel& core);
    ~CModelInstance() override;
    CModelInstance(const CModelInstance&) = delete;
    CModelInstance& operator=(const CModelInstance&) = delete;

    CCoreModel& getCoreModel() const { return core; }
    // The Cal3D model and the mixer come posed: their callers may read the
    // skeleton or change what poses it. Bones moved in the Cal3D model read
    // so until the next pose.
    CalModel& getCalModel()
    {
        poseSkeleton();
        skeletonHandedOut = true;
        return model;
    }
    CModelMixer& getMixer() const
    {
        pose();
        return *mixer;
    }

    // Cycles. The first cycle starts at once; later ones cross-fade over the
    // blend time (0 fades at one per second). Of the two cycles of a running
    // fade the weaker is dropped and the new one takes its weight over.
    virtual void blendCycle(int animationId, float blendTime);
    void clearCycles();
    // Makes the next blendCycle clear every cycle first (a unit reset).
    void requestCycleReset() { cycleReset = true; }
    int getOldCycle() const { return oldCycle; }
    int getNewCycle() const { return newCycle; }
    int getTargetCycle() const { return targetCycle; }
    // The new cycle's weight in the running fade; 1 after a fade has ended.
    float getBlendWeight() const { return blendWeight; }
    float getCycleTime() const;
    float getCycleProgress() const;
    void setCycleProgress(float fraction);

    // Actions. A new action fades the running one out over its own fade-in.
    void executeAction(int animationId, float fadeIn, float fadeOut, float timeFactor);
    void stopAction(float fadeOut);
    // The running action stops on its last frame and stays until removed,
    // unless it has already begun to fade out.
    void lockAction();
    void clearActions();
    bool isActionPlaying() const;
    // The running action; null when none runs.
    CModelAction* getCurrentAction() const;
    int getCurrentActionId() const { return currentAction; }
    bool isActionStopped() const;
    // -1 when no action runs.
    float getActionTime() const;
    float getActionDuration() const;
    // 0 when no action runs.
    float getActionFadeOut() const;
    // Whether the running action is fading out; false when none runs.
    bool isActionFadingOut() const;
    // 1 when no action runs or its animation has no length.
    float getActionProgress() const;
    // Whether the running action's time lies in its animation's active window.
    bool isActionInRange() const;

    // Moves the animations and texture effects on; the root motion is then
    // the ground the animations covered in these seconds, scaled. The
    // skeleton is posed for the new animation state when something first
    // reads a bone (most models of a big battle are neither drawn nor hit
    // in a frame); a change to the cycles or actions poses it first, so a
    // bone always reads as if it had been posed at the update.
    virtual void update(float elapsed);
    const TPoint& getRootMotion() const { return rootMotion; }
    // One who moved the model on in several updates gives back the ground
    // all of them covered.
    void setRootMotion(const TPoint& motion) { rootMotion = motion; }
    // Poses the skeleton if an update left it unposed: the bones as the
    // mixer holds them, which the bone reads and hit tests read.
    void pose() const;
    // Poses it and hands Cal3D's bones the pose, unless they hold it: the
    // drawing reads them (and shows what was written into them since).
    void poseSkeleton() const;
    // Starts fetching what the next update reads beyond the instance itself
    // (the mixer), which must be fetched already.
    void prefetchParts() const;

    // Bones. The matrix carries points of the bone's own space to model
    // space, scaled by the instance's scale.
    // A number outside the skeleton's bones (Cal3D does not check) reads as
    // the identity and the origin.
    TMatrix getBoneMatrix(int boneId) const;
    TPoint getBonePosition(int boneId) const;
    bool hasBone(int boneId) const;
    // A bone number from a script or a saved game: itself when the model's
    // skeleton has that bone (or for -1, no bone, and without a model), else
    // -1 after a warning under the reporter's name.
    static int checkGivenBone(const CModelInstance* model, int boneId, const char* reporter);
    // -1 when the skeleton has no bone of that name.
    int getCoreBoneId(const std::string& boneName) const;
    float getHeight() const;
    float getCollisionRadius() const;

    // Appearance.
    int getMeshIndex() const { return meshIndex; }
    void setMeshIndex(int index) { meshIndex = index; }
    D3DCOLOR getColor() const { return color; }
    void setColor(D3DCOLOR value) { color = value; }
    void setColorComponents(int red, int green, int blue, int alpha);
    float getScale() const { return scale; }
    void setScale(float value) { scale = value; }
    // Holds the core model's texture of that index, loading it for one more
    // reference; none when the index names no texture or it cannot load.
    void setTexture(int index, TRenderContext& context);
    // The core model's texture of that index; null when it has none.
    CTexture* getModelTexture(int index) const;
    // One playing state per texture effect of the core model, each from its
    // own random phase.
    const std::vector<TTextureEffectState>& getTextureEffectStates() const { return textureEffects; }
    bool needsNormals() const { return normals; }
    void setNeedsNormals(bool value) { normals = value; }

    // Drawing at the matrix stack's top.
    virtual void render(TRenderContext& context);
    // For interface viewports: drawn at once in the instance's colour.
    void renderWithBlendColor(TRenderContext& context);
    // Skins the submesh on the processor into `positions` (x, y, z, then
    // `stride` floats to the next vertex).
    void skinSubmesh(CalCoreSubmesh& submesh, float* positions, int stride) const;

    // Hit tests against the core model's bone volumes, `world` placing the
    // model: the closest long-distance volume the segment passes through; the
    // first short-distance volume the quad (p0, p1, p2) + (p2, p1, p3) touches,
    // the quad standing around `centre` and the model turned by `yaw`.
    bool hitTestSegment(const TPoint& start, const TPoint& end, const TMatrix& world, THitRecord& hit) const;
    bool hitTestQuad(const TPoint corners[4], const TPoint& centre, float yaw, THitRecord& hit) const;
    // A box in the model's frame around every enabled short-distance volume
    // as the bones stand now (empty, min above max, without volumes): a
    // blade that keeps clear of it needs no hitTestQuad, which a sweep of
    // many quads against one body uses. False when a bone is too skewed to
    // bound; every quad must then be tested.
    bool boundShortVolumes(TPoint& boxMin, TPoint& boxMax) const;
    // Whether the quad, taken into the frame hitTestQuad tests it in, lies
    // clear of that box.
    static bool quadMissesBox(const TPoint corners[4], const TPoint& centre, float yaw, const TPoint& boxMin,
                              const TPoint& boxMax);

    // The models' timing block: seconds spent in the updates of all models
    // (total, animation, skeleton, physique, spring system, then spare),
    // shown and reset by the statistics display.
    static double* getTimingBlock();
    static void resetTimingBlock();

private:
    // The quad's corners relative to a model standing at centre, turned by yaw.
    static void quadToModelFrame(const TPoint corners[4], const TPoint& centre, float yaw, TPoint local[4]);
    void fadeCycles(float elapsed);
    void renderBoneVolumes(TRenderContext& context, int list, D3DCOLOR colour) const;
    void renderBones() const;
    void renderSkin(TRenderContext& context);
    void renderHardware(TRenderContext& context, CSkinMeshRenderer& renderer);
    void renderSoftware(TRenderContext& context);
    void prepareSkinBones() const;
    // The posed bone's absolute state.
    TBoneState absoluteState(int boneId) const;
    const std::vector<TBoneParams>& volumes(int list) const;

    CCoreModel& core;
    CalModel model;
    CModelMixer* mixer; // owned by the Cal3D model
    int oldCycle = -1;
    int newCycle = -1;
    int targetCycle = 0;
    int currentAction = -1;
    D3DCOLOR color = 0xFFFFFFFFu;
    float scale = 1.0f;
    int meshIndex = 0;
    bool cycleReset = false;
    float blendRate = 1.0f;
    float blendWeight = 0.0f;
    TPoint rootMotion;
    std::vector<TTextureEffectState> textureEffects;
    bool normals = false;
    // An update advanced the animations and the skeleton waits for them.
    mutable bool poseOwed = false;
    // The Cal3D model was handed out since the last pose: its bones, not the
    // mixer's, hold the pose.
    mutable bool skeletonHandedOut = false;
    // The skinning transforms of the processor path, one per bone.
    mutable std::vector<float> skinBones;
};
