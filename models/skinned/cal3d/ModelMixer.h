#pragma once
#include <list>
#include <memory>
#include <vector>

#include <cal3d/animation.h>
#include <cal3d/mixer.h>
#include <cal3d/vector.h>

#include "models/skinned/cal3d/PoseBlender.h"
#include "models/skinned/cal3d/TrackCursor.h"

class CalModel;
class CalCoreAnimation;
class CalCoreTrack;

// What the game needs from Cal3D beyond Debian's libcal3d 0.11, built over the
// library's public extension points (`CalAbstractMixer`, `CalAnimation`'s
// protected state, `CalBone`'s blending) instead of patching or copying it:
//
// - Root displacement (`CModelMixer::getRootDisplacement`): how far the
//   animations carried the skeleton's root over the ground (x and z; y is up)
//   in the last update. Units move themselves by it while an action plays, so
//   the pose keeps the root where the animation started: an action's root
//   travel is taken out of the pose whole, a cycle's as its steady stride
//   (its sway stays). What leaves the pose is exactly what is reported, so
//   planted feet stay put in the world. 0.11's mixer has no such notion.
// - Removing a running action with a fade-out (`CModelAction::remove`): 0.11
//   can only drop an action at once, and an auto-locked action stays frozen on
//   its last frame until removed.
// - `updateModel` with a timing argument: 0.11's `CalModel::update` takes no
//   place to add the time its steps spent, which the statistics display shows.
// - Bone-state matrices plain and transposed: `TBoneState` (BoneState.h).
// - Posing without a call into the library per track and bone: the tracks
//   are read through cursors (`CTrackCursor`) and the pose blended and
//   computed in arrays of the mixer's own (`CPoseBlender`), both to the bit
//   as Cal3D's bones do it; Cal3D's bones get the pose when something reads
//   them (drawing, the physique).
// - The skeleton's vertical offset has no place on 0.11's core skeleton; the
//   core model keeps it.
//
// Cycles stay synchronised as in Cal3D: they share one phase, advanced by the
// weighted mean of their durations. The phase is kept as a fraction, so a
// cross-fade between cycles of different lengths never makes them jump.

// An animation of our mixer: Cal3D's timing and weight, and where it carries
// the skeleton's root.
class CModelAnimation : public CalAnimation {
public:
    // The root's translation at that time of the animation; (0, 0, 0) when
    // the animation has no track for the root.
    CalVector rootAt(float time) const;
    const CalVector& getRootStart() const { return rootStart; }
    // How far one whole run of the animation moves the root.
    const CalVector& getRootStride() const { return rootStride; }
    // One cursor per track of the core animation, in its order: the pose and
    // the root's travel read the tracks through them as the time moves on.
    std::vector<CTrackCursor>& getTrackCursors() { return tracks; }

protected:
    CModelAnimation(CalCoreAnimation* core, int rootBoneId);
    // The root's translation at the animation's time, as `rootAt` gives it.
    CalVector rootNow();

private:
    CalCoreTrack* rootTrack = nullptr;
    std::vector<CTrackCursor> tracks;
    // The cursor of the root's track in `tracks`; -1 without one.
    int rootCursor = -1;
    CalVector rootStart;
    CalVector rootStride;
};

// A looping animation, its weight moved towards a target over a delay.
class CModelCycle : public CModelAnimation {
public:
    CModelCycle(CalCoreAnimation* core, int rootBoneId);

    void blend(float weight, float delay);
    // False once it has faded to weight 0 (the mixer then deletes it).
    bool update(float elapsed);

private:
    float targetWeight = 0.0f;
    float targetDelay = 0.0f;
};

// An animation played once: fades in, holds, fades out at its end; with
// auto-lock it stops on its last frame instead and stays until removed.
class CModelAction : public CModelAnimation {
public:
    CModelAction(CalCoreAnimation* core, int rootBoneId);

    void execute(float delayIn, float delayOut, float weightTarget, bool autoLock);
    // Stops it on its last frame from now on, unless it has begun to end.
    void lock() { autoLock = true; }
    // Fades the action out from its current weight over `fadeOut` seconds
    // (at once when 0), whatever phase it is in.
    void remove(float fadeOut);
    // The fade-out it will end with: its own, or the one it is removed with.
    float getFadeOut() const { return removing ? removeDelay : delayOut; }
    // Removed, or past its steady part: its weight only falls from here.
    bool isFadingOut() { return removing || getState() == STATE_OUT; }
    // False once it has finished (the mixer then deletes it).
    bool update(float elapsed);
    // The root's travel since the last call (x and z).
    CalVector takeRootTravel();

private:
    bool updateRemoval(float elapsed);
    void updateWeight(float length);

    float delayIn = 0.0f;
    float delayOut = 0.0f;
    float weightTarget = 1.0f;
    bool autoLock = false;
    bool removing = false;
    float removeDelay = 0.0f;
    float removeLeft = 0.0f;
    float removeFromWeight = 0.0f;
    CalVector lastRoot;
};

class CModelMixer : public CalAbstractMixer {
public:
    // The model takes ownership through `CalModel::setAbstractMixer`.
    explicit CModelMixer(CalModel& model);
    ~CModelMixer() override;

    // As `CalMixer`'s: cycles fade to a weight over a delay; a cleared cycle
    // fades to 0 and leaves its animation slot at once.
    bool blendCycle(int id, float weight, float delay);
    bool clearCycle(int id, float delay);
    // The new action goes to the front of the action list.
    bool executeAction(int id, float delayIn, float delayOut, float weightTarget = 1.0f, bool autoLock = false);
    // Deletes every cycle (or action) at once, without a fade.
    void removeAllCycles();
    void removeAllActions();

    void updateAnimation(float elapsed) override;
    // Poses the bones and hands Cal3D's bones the pose.
    void updateSkeleton() override;
    // Poses the bones (`getPose`) from the animations as they stand, leaving
    // Cal3D's bones as they were until `writeSkeleton`.
    void poseBones();
    // Hands Cal3D's bones the last pose, unless they have it.
    void writeSkeleton();
    // Every bone's state as last posed; the rest pose before any.
    const CPoseBlender& getPose() const { return blender; }

    // The synchronised cycles' time within their shared duration.
    float getAnimationTime() const { return phase * duration; }
    float getAnimationDuration() const { return duration; }
    void setAnimationTime(float time);
    void setTimeFactor(float factor) { timeFactor = factor; }
    float getTimeFactor() const { return timeFactor; }

    const std::list<std::unique_ptr<CModelAction>>& getActions() const { return actions; }
    const std::list<std::unique_ptr<CModelCycle>>& getCycles() const { return cycles; }
    // The cycle playing the animation, or null.
    CModelCycle* getCycle(int id) const;

    const CalVector& getRootDisplacement() const { return rootDisplacement; }

private:
    void advancePhase(float elapsed);
    void updateActions(float elapsed, CalVector& actionTravel, float& actionWeight);
    void updateCycles(float elapsed, float phaseAdvance, CalVector& cycleTravel, float& cycleWeight);
    void blendAnimation(CModelAnimation& animation, bool keepsStride);

    CalModel& model;
    CPoseBlender blender;
    bool skeletonWritten = false;
    int rootBoneId = -1;
    std::vector<CModelCycle*> cycleSlots;
    std::list<std::unique_ptr<CModelCycle>> cycles;
    std::list<std::unique_ptr<CModelAction>> actions;
    float phase = 0.0f;
    float duration = 0.0f;
    float timeFactor = 1.0f;
    CalVector rootDisplacement;
};

// `CalModel::update` of the model with its mixer, adding the seconds each step
// took to timing[0] (animation), timing[1] (skeleton), timing[2] (physique)
// and timing[3] (spring system); `timing` may be null. The skeleton step may
// be left to the caller (`posesSkeleton` false), who poses it when a bone is read: the physique and
// spring steps deform attached meshes, and models that pose late attach none.
void updateModel(CalModel& model, float elapsed, double* timing, bool posesSkeleton = true);
