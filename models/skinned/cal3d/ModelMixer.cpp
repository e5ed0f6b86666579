/*
 * Mixes a model's cycles and actions into one pose and keeps the root's travel over the ground
 * apart from it. updateAnimation moves the phase shared by the cycles, steps each action on its
 * own clock, drops what has ended and leaves the travel in rootDisplacement. poseBones then blends
 * the tracks at those times, actions before cycles, and writeSkeleton hands the pose on once. The
 * two lists own the animations, while cycleSlots only points to cycles by id and must never
 * outlast them. updateModel drives these steps and then Cal3D's own deformers.
 */
#include "models/skinned/cal3d/ModelMixer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coretrack.h>
#include <cal3d/model.h>
#include <cal3d/morphtargetmixer.h>
#include <cal3d/physique.h>
#include <cal3d/springsystem.h>

#include "engine/support/Timer.h"

namespace {

// Only travel over the ground is taken out of the pose; y is up.
CalVector overGround(const CalVector& vector)
{
    return CalVector(vector.x, 0.0f, vector.z);
}

int findRootBone(CalModel& model)
{
    CalCoreSkeleton* skeleton = model.getCoreModel()->getCoreSkeleton();
    // Of several roots the first one counts. With -1 no track is treated as the root: the travel
    // stays zero and the pose keeps all its translations.
    if (!skeleton || skeleton->getVectorRootCoreBoneId().empty())
        return -1;
    return skeleton->getVectorRootCoreBoneId().front();
}

} // namespace

// ---------------------------------------------------------------------------

CModelAnimation::CModelAnimation(CalCoreAnimation* core, int rootBoneId) : CalAnimation(core)
{
    if (rootBoneId >= 0)
        rootTrack = core->getCoreTrack(rootBoneId);
    // One cursor per track, in the core animation's order; rootCursor remembers which of them is
    // the root's.
    for (CalCoreTrack* track : core->getListCoreTrack()) {
        if (track == rootTrack && rootCursor < 0)
            rootCursor = static_cast<int>(tracks.size());
        tracks.emplace_back(*track);
    }
    // Needs rootTrack from above. The stride is what one whole pass covers over the ground: from x
    // = 1 at the start to x = 5 at the end it is 4.
    rootStart = rootAt(0.0f);
    rootStride = overGround(rootAt(core->getDuration()));
    rootStride -= overGround(rootStart);
}

// Samples the shared core track at any time, without touching this instance's cursors; rootNow
// goes through the cursor at the current time.
CalVector CModelAnimation::rootAt(float time) const
{
    CalVector translation;
    if (!rootTrack)
        return translation;
    CalQuaternion rotation;
    rootTrack->getState(time, translation, rotation);
    return translation;
}

CalVector CModelAnimation::rootNow()
{
    CalVector translation;
    if (rootCursor < 0)
        return translation;
    CalQuaternion rotation;
    tracks[rootCursor].getState(getTime(), translation, rotation);
    return translation;
}

// ---------------------------------------------------------------------------

CModelCycle::CModelCycle(CalCoreAnimation* core, int rootBoneId) : CModelAnimation(core, rootBoneId)
{
    // Begins with no weight, so the first blend fades in from nothing.
    setType(TYPE_CYCLE);
    setState(STATE_SYNC);
    setWeight(0.0f);
}

void CModelCycle::blend(float weight, float delay)
{
    // Only notes the goal; update moves the weight. A new call during a fade goes on from the
    // weight reached so far.
    targetWeight = weight;
    targetDelay = delay;
}

bool CModelCycle::update(float elapsed)
{
    // The fade ends within this step. False, which makes the mixer drop the cycle, comes only with
    // a target of 0. Past this test the delay is above zero, so the division below is sound.
    if (targetDelay <= std::fabs(elapsed)) {
        setWeight(targetWeight);
        targetDelay = 0.0f;
        return targetWeight != 0.0f;
    }
    // The remaining delay shrinks along with the steps, which makes the fade linear: from 0 to 1
    // over 1 second, a step of 0.25 gives 0.25, and the next one uses 0.25 / 0.75 and gives 0.5.
    const float factor = elapsed / targetDelay;
    setWeight((1.0f - factor) * getWeight() + factor * targetWeight);
    targetDelay -= elapsed;
    return true;
}

// ---------------------------------------------------------------------------

CModelAction::CModelAction(CalCoreAnimation* core, int rootBoneId) : CModelAnimation(core, rootBoneId)
{
    setType(TYPE_ACTION);
}

void CModelAction::execute(float in, float out, float target, bool lock)
{
    setState(STATE_IN);
    setWeight(0.0f);
    setTime(0.0f);
    delayIn = in;
    delayOut = out;
    weightTarget = target;
    autoLock = lock;
    // The first step's travel is measured from the start of the sequence.
    lastRoot = getRootStart();
}

void CModelAction::remove(float fadeOut)
{
    // The fade starts at the current weight, so an action removed while still fading in does not
    // jump.
    removing = true;
    removeDelay = std::max(fadeOut, 0.0f);
    removeLeft = removeDelay;
    removeFromWeight = getWeight();
}

bool CModelAction::update(float elapsed)
{
    const float length = getCoreAnimation()->getDuration();
    // A stopped action holds its last frame, so its time stands still.
    if (getState() != STATE_STOPPED)
        setTime(getTime() + elapsed * getTimeFactor());
    // Removal replaces the usual course of states, whose weights would overwrite the fade.
    if (removing)
        return updateRemoval(elapsed);
    updateWeight(length);
    // False once the fade-out has reached the end. A locked action stops instead of entering
    // STATE_OUT, so it stays until it is removed.
    return getState() != STATE_OUT || getTime() < length;
}

// A removed action keeps playing (or holding its last frame) while it fades.
bool CModelAction::updateRemoval(float elapsed)
{
    const float length = getCoreAnimation()->getDuration();
    if (getTime() > length)
        setTime(length);
    removeLeft -= elapsed;
    // Handled before the division, so a removal without a fade ends here. Otherwise the weight
    // falls evenly: from 0.8 over 0.5 seconds, 0.1 seconds leave 0.8 * 0.4 / 0.5 = 0.64.
    if (removeLeft <= 0.0f) {
        setWeight(0.0f);
        return false;
    }
    setWeight(removeFromWeight * removeLeft / removeDelay);
    return true;
}

void CModelAction::updateWeight(float length)
{
    // The states are tested in sequence and not as alternatives, so one long step can pass through
    // several. With a length of 2, fades of 0.2 and 0.5 and a target of 1, a first step to 1.75
    // goes from in to steady to out and gives 0.25 / 0.5 = 0.5.
    const float time = getTime();
    if (getState() == STATE_IN) {
        if (time < delayIn) {
            setWeight(time / delayIn * weightTarget);
            return;
        }
        setState(STATE_STEADY);
        setWeight(weightTarget);
    }
    if (getState() == STATE_STEADY) {
        if (autoLock && time > length) {
            setState(STATE_STOPPED);
            setTime(length);
        } else if (!autoLock && time >= length - delayOut) {
            setState(STATE_OUT);
        }
    }
    // Without a fade-out this state begins only at the end, where the weight is 0 and nothing is
    // divided by delayOut.
    if (getState() == STATE_OUT)
        setWeight(time < length ? (length - time) / delayOut * weightTarget : 0.0f);
}

// Returns the travel since the last call and moves the mark, so it must be called once for each
// step, after the time was advanced.
CalVector CModelAction::takeRootTravel()
{
    const CalVector now = rootNow();
    CalVector travel = overGround(now);
    travel -= overGround(lastRoot);
    lastRoot = now;
    return travel;
}

// ---------------------------------------------------------------------------

CModelMixer::CModelMixer(CalModel& model)
    : model(model), blender(*model.getSkeleton()), rootBoneId(findRootBone(model))
{
    cycleSlots.resize(std::max(model.getCoreModel()->getCoreAnimationCount(), 0), nullptr);
}

CModelMixer::~CModelMixer() = default;

CModelCycle* CModelMixer::getCycle(int id) const
{
    // Null stands both for an id out of range and for a slot without a cycle.
    if (id < 0 || id >= static_cast<int>(cycleSlots.size()))
        return nullptr;
    return cycleSlots[id];
}

bool CModelMixer::blendCycle(int id, float weight, float delay)
{
    CalCoreAnimation* core = model.getCoreModel()->getCoreAnimation(id);
    if (!core)
        return false;
    // The core model may have more animations now than when the mixer was made.
    if (id >= static_cast<int>(cycleSlots.size()))
        cycleSlots.resize(id + 1, nullptr);
    CModelCycle* cycle = cycleSlots[id];
    if (!cycle) {
        // A cycle of no length has no phase to share.
        if (core->getDuration() <= 0.0f)
            return false;
        // The list owns the cycle; the slot's plain pointer stays valid because the object does
        // not move when the list changes.
        cycles.push_front(std::make_unique<CModelCycle>(core, rootBoneId));
        cycle = cycles.front().get();
        cycleSlots[id] = cycle;
    }
    // A cycle already playing only gets a new goal and keeps its weight.
    cycle->blend(weight, delay);
    return true;
}

bool CModelMixer::clearCycle(int id, float delay)
{
    CModelCycle* cycle = getCycle(id);
    if (!cycle)
        return false;
    // The slot is freed at once, but the cycle stays in the list until it has faded. Blending the
    // same id meanwhile starts a second cycle beside it.
    cycleSlots[id] = nullptr;
    cycle->blend(0.0f, delay);
    return true;
}

bool CModelMixer::executeAction(int id, float delayIn, float delayOut, float weightTarget, bool autoLock)
{
    CalCoreAnimation* core = model.getCoreModel()->getCoreAnimation(id);
    if (!core)
        return false;
    // Each call starts another action, even if one of the same id is playing. It goes to the front
    // and is therefore blended before the older ones.
    actions.push_front(std::make_unique<CModelAction>(core, rootBoneId));
    actions.front()->execute(delayIn, delayOut, weightTarget, autoLock);
    return true;
}

void CModelMixer::removeAllCycles()
{
    // The slots are emptied together with the list, or they would point to destroyed cycles.
    std::fill(cycleSlots.begin(), cycleSlots.end(), nullptr);
    cycles.clear();
}

void CModelMixer::removeAllActions()
{
    actions.clear();
}

void CModelMixer::setAnimationTime(float time)
{
    if (duration <= 0.0f)
        return;
    // Time becomes a fraction of the common duration: 2.5 in a duration of 2 gives 1.25 and wraps
    // to 0.25. Subtracting the floor brings negative times into range as well.
    phase = time / duration;
    phase -= std::floor(phase);
}

void CModelMixer::updateAnimation(float elapsed)
{
    // Uses the duration that the last updateCycles left, as the new one is known only after the
    // weights have moved. The mixer's timeFactor acts on the cycles alone; actions have their own.
    const float phaseAdvance = duration > 0.0f ? elapsed * timeFactor / duration : 0.0f;
    advancePhase(phaseAdvance);

    CalVector actionTravel, cycleTravel;
    float actionWeight = 0.0f, cycleWeight = 0.0f;
    updateActions(elapsed, actionTravel, actionWeight);
    updateCycles(elapsed, phaseAdvance, cycleTravel, cycleWeight);

    // Actions take their weight first, as in the pose; the cycles share the rest.
    if (actionWeight > 1.0f) {
        // Weights of 0.8 and 0.7 add up to 1.5; dividing by it gives the average travel, and the
        // cycles are left with nothing.
        actionTravel /= actionWeight;
        actionWeight = 1.0f;
    }
    // Makes the cycles' weighted sum an average and scales it to what the actions left: with 0.25
    // taken and cycle weights of 1 and 0.5, the factor is 0.75 / 1.5 = 0.5.
    if (cycleWeight > 0.0f)
        cycleTravel *= (1.0f - actionWeight) / cycleWeight;
    rootDisplacement = actionTravel;
    rootDisplacement += cycleTravel;
}

void CModelMixer::advancePhase(float advance)
{
    if (duration <= 0.0f) {
        phase = 0.0f;
        return;
    }
    phase += advance;
    phase -= std::floor(phase);
}

void CModelMixer::updateActions(float elapsed, CalVector& travel, float& weight)
{
    for (auto it = actions.begin(); it != actions.end();) {
        CModelAction& action = **it;
        // The step's travel counts with the larger of the weights around it,
        // so an action that starts or ends without a fade loses none of it.
        const float weightBefore = action.getWeight();
        // The update comes first because the travel is read at the new time. An action that ends
        // here still adds its last travel, but no weight.
        const bool playing = action.update(elapsed);
        CalVector actionTravel = action.takeRootTravel();
        actionTravel *= std::max(weightBefore, action.getWeight());
        travel += actionTravel;
        if (!playing) {
            it = actions.erase(it);
            continue;
        }
        weight += action.getWeight();
        ++it;
    }
}

void CModelMixer::updateCycles(float elapsed, float phaseAdvance, CalVector& travel, float& weight)
{
    float weightedDuration = 0.0f;
    for (auto it = cycles.begin(); it != cycles.end();) {
        CModelCycle& cycle = **it;
        // Weights move before they are used below, so the travel and the common duration count the
        // new ones.
        if (!cycle.update(elapsed)) {
            // A cycle blended down to nothing leaves its slot too.
            std::replace(cycleSlots.begin(), cycleSlots.end(), &cycle, static_cast<CModelCycle*>(nullptr));
            it = cycles.erase(it);
            continue;
        }
        const float length = cycle.getCoreAnimation()->getDuration();
        cycle.setTime(phase * length);
        // The travel comes from the advance and not from two positions, so a wrap needs no special
        // case: from phase 0.9 to 0.1 the advance is 0.2 and the cycle covers 0.2 of its stride.
        CalVector cycleTravel = cycle.getRootStride();
        cycleTravel *= phaseAdvance * cycle.getWeight();
        travel += cycleTravel;
        weight += cycle.getWeight();
        weightedDuration += cycle.getWeight() * length;
        ++it;
    }
    // The weighted mean of the lengths: cycles of 1 and 2 seconds at equal weight both take 1.5
    // seconds a pass, which keeps them in step. Without any weight it is 0, and the next update
    // resets the phase.
    duration = weight > 0.0f ? weightedDuration / weight : 0.0f;
}

void CModelMixer::updateSkeleton()
{
    poseBones();
    writeSkeleton();
}

void CModelMixer::poseBones()
{
    // The order gives actions their precedence: the lock after them closes their share before the
    // cycles are blended.
    blender.clear();
    for (const auto& action : actions)
        blendAnimation(*action, false);
    blender.lock();
    for (const auto& cycle : cycles)
        blendAnimation(*cycle, true);
    blender.lock();
    blender.pose();
    skeletonWritten = false;
}

void CModelMixer::writeSkeleton()
{
    // Further calls cost nothing until poseBones makes a new pose.
    if (skeletonWritten)
        return;
    blender.writeSkeleton();
    skeletonWritten = true;
}

// The root's travel leaves the pose: a cycle's steady stride (its sway stays),
// an action's whole travel.
void CModelMixer::blendAnimation(CModelAnimation& animation, bool keepsStride)
{
    const int boneCount = blender.getBoneCount();
    const float time = animation.getTime();
    const float weight = animation.getWeight();
    for (CTrackCursor& track : animation.getTrackCursors()) {
        const int boneId = track.getTrack().getCoreBoneId();
        // An animation may have tracks for bones that this skeleton lacks; they are skipped.
        if (boneId < 0 || boneId >= boneCount)
            continue;
        CalVector translation;
        CalQuaternion rotation;
        track.getState(time, translation, rotation);
        if (boneId == rootBoneId) {
            if (keepsStride) {
                // Takes off the part of the stride due at this time: a quarter of the way through,
                // a stride of 4 loses 1. The duration is above zero because blendCycle refuses
                // cycles without length.
                CalVector stride = animation.getRootStride();
                stride *= time / animation.getCoreAnimation()->getDuration();
                translation -= stride;
            } else {
                // The root stays over its starting point but keeps its animated height.
                translation.x = animation.getRootStart().x;
                translation.z = animation.getRootStart().z;
            }
        }
        blender.blend(boneId, weight, translation, rotation);
    }
}

// ---------------------------------------------------------------------------

namespace {

// Without timings to add to, the clock is never read: a battle updates
// thousands of models a frame. The clock is the game's timers' own.
class CStepTimer {
public:
    explicit CStepTimer(double* timing) : timing(timing)
    {
        if (timing)
            stopwatch.emplace();
    }
    // Adds the time since the last mark to timing[slot].
    void mark(int slot)
    {
        // Times are added and not set, so the caller can sum over many models and has to clear the
        // array itself.
        if (timing)
            timing[slot] += stopwatch->lap();
    }

private:
    double* timing;
    std::optional<CTimer> stopwatch;
};

} // namespace

// Steps a model in the order of Cal3D's own update: mixer, skeleton, morphs, physique, springs.
// `timing` is null or has room for four sums. With posesSkeleton false, the pose has to be made
// elsewhere before bones are read.
void updateModel(CalModel& model, float elapsed, double* timing, bool posesSkeleton)
{
    CStepTimer timer(timing);
    CalAbstractMixer* mixer = model.getAbstractMixer();
    if (mixer)
        mixer->updateAnimation(elapsed);
    timer.mark(0);
    // A model posed when a bone is read (every one of a battle's) asks
    // nothing more of the skeleton step, not even the clock.
    if (mixer && posesSkeleton) {
        mixer->updateSkeleton();
        timer.mark(1);
    }
    // The morph mixer weighs the core model's morph animations, and the
    // physique and spring system deform the attached meshes: without either
    // there is nothing to step, and a battle's models (which attach none)
    // would only fetch the three objects to find that out, and read the
    // clock twice to time nothing.
    const bool deforms = !model.getVectorMesh().empty();
    const bool morphs = model.getMorphTargetMixer() && model.getCoreModel()->getCoreMorphAnimationCount() > 0;
    if (!deforms && !morphs)
        return;
    if (morphs)
        model.getMorphTargetMixer()->update(elapsed);
    // Comes before the springs, which work on the vertices that the physique has just placed.
    if (deforms && model.getPhysique())
        model.getPhysique()->update();
    // Morphs and physique share this slot.
    timer.mark(2);
    if (deforms && model.getSpringSystem())
        model.getSpringSystem()->update(elapsed);
    timer.mark(3);
}
