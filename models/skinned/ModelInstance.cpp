/*
 * Runs one animated character on top of a shared core model: it mixes looping cycles and one-off
 * actions, poses the bones, draws the skin and tests blows against the bone boxes. Each `update`
 * advances the mixer and only marks the pose as owed; the first reader of a bone then has it
 * computed through `pose`. Calls that change cycles, or start and stop actions, therefore settle
 * an owed pose before they touch the mixer. Drawing also writes the pose into Cal3D's skeleton.
 * Hit tests discard distant bones with bounding spheres, then test the remaining boxes exactly.
 */
#include "models/skinned/ModelInstance.h"

#include <algorithm>
#include <cmath>

#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/skeleton.h>

#include "engine/StaticMeshes/TriangleCube.h"
#include "engine/app/RenderContext.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "engine/support/Prefetch.h"
#include "engine/support/Timer.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/SkinRenderer.h"
#include "models/skinned/cal3d/BoneState.h"
#include "models/skinned/cal3d/ModelMixer.h"
#include "platform/Direct3DDevice9.h"

namespace {

// One block serves all instances. Entry 0 is the running total, entries 1 to 4 are filled by
// `updateModel`, and `pose` adds its own time to entries 0 and 2.
constexpr int kTimingEntries = 10;
double timingBlock[kTimingEntries] = {};

constexpr D3DCOLOR kShortVolumesColour = 0xFF7FFF00u;
constexpr D3DCOLOR kLongVolumesColour = 0xFF7F7FFFu;
constexpr D3DCOLOR kBoneLinesColour = 0xFFFFFFFFu;
constexpr float kInfluencePointSize = 4.0f;

// The software path's vertex: position and one texture coordinate pair.
constexpr DWORD kSoftwareFVF = D3DFVF_XYZ | D3DFVF_TEX1;
// Counted in floats: three for the position and two for the texture coordinates, 20 bytes a
// vertex. It must agree with both kSoftwareFVF and the layout of TScratchVertex.
constexpr int kSoftwareStride = 5;
// Faces are drawn straight from Cal3D's arrays, in the index size it was
// built with.
constexpr D3DFORMAT kFaceIndexFormat = sizeof(CalIndex) == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;

TMatrix boneStateMatrix(const TBoneState& state, float scale)
{
    TMatrix matrix;
    state.asMatrix(&matrix.m[0][0], scale);
    return matrix;
}

TPoint toPoint(const CalVector& vector)
{
    return {vector.x, vector.y, vector.z};
}

float axisOf(const TPoint& point, int axis)
{
    return axis == 0 ? point.x : (axis == 1 ? point.y : point.z);
}

// Where the segment from + direction x t, t in 0..1, first enters the box
// (0 when it starts inside).
bool slabHit(const TPoint& from, const TPoint& direction, const TPoint& boxMin, const TPoint& boxMax, float& t)
{
    // The segment's own ends seed the interval, so a box behind the start or beyond the end leaves
    // it empty. Each axis can only narrow it.
    float enter = 0.0f;
    float exit = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float start = axisOf(from, axis);
        const float step = axisOf(direction, axis);
        const float lo = axisOf(boxMin, axis);
        const float hi = axisOf(boxMax, axis);
        // A segment parallel to this pair of faces never crosses them: it either lies between them
        // all along or misses the box. Handling it here also avoids dividing by zero.
        if (step == 0.0f) {
            if (start < lo || start > hi)
                return false;
            continue;
        }
        // With start -3, step 4 and a box from -1 to 1, t0 is 0.5 and t1 is 1. A negative step
        // yields them in reverse order, hence the swap.
        float t0 = (lo - start) / step;
        float t1 = (hi - start) / step;
        if (t0 > t1)
            std::swap(t0, t1);
        // The segment is inside the box only while it is between the faces of all three axes, so
        // the latest entry and the earliest exit count.
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit)
            return false;
    }
    t = enter;
    return true;
}

// The bounds below stand a little wider than the volumes they hold, so that
// rounding in the exact tests never finds a hit the bounds left out.
constexpr float kBoundSlack = 1.05f;
constexpr float kBoundMargin = 0.05f;
// How far from orthogonal, in parts of the squared scale, a bone's axes may
// be before its volume is left without a bounding sphere.
constexpr float kSkewTolerance = 1e-3f;

TPoint rowOf(const TMatrix& matrix, int row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]};
}

TPoint absolute(const TPoint& point)
{
    return {std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)};
}

// A sphere around everything a volume test can find inside one box.
struct TVolumeSphere {
    TPoint centre;
    float radius = 0.0f;
};

// The sphere around the box (localMin, localMax) whose corners `placed`
// carries into the frame of the test, points being row vectors.
TVolumeSphere placedBoxSphere(const TMatrix& placed, const TPoint& localMin, const TPoint& localMax)
{
    // Taking absolute values keeps the half sizes positive even when a box has its corners given
    // the other way round.
    const TPoint half = absolute(localMax - localMin) * 0.5f;
    TVolumeSphere sphere;
    sphere.centre = ((localMin + localMax) * 0.5f).transformed(placed);
    // Adding the three scaled half sizes can only overstate the distance to a corner, so the
    // sphere holds the box even under a skewed matrix. Half sizes 1, 2, 2 with unit rows give 5,
    // where the true corner distance is 3; the slack then makes it 5.3.
    sphere.radius = half.x * rowOf(placed, 0).length() + half.y * rowOf(placed, 1).length() +
                    half.z * rowOf(placed, 2).length();
    sphere.radius = sphere.radius * kBoundSlack + kBoundMargin;
    return sphere;
}

// The sphere around the slabs intersectTriangleCube tests for a bone box:
// with the bone's axes orthogonal and `scale` long, the slabs are that box.
// False for a skewed matrix, whose slabs are not.
bool slabBoxSphere(const TMatrix& bone, float scale, const TPoint& localMin, const TPoint& localMax,
                   TVolumeSphere& sphere)
{
    const float squaredScale = scale * scale;
    // The tolerance grows with the squared scale because the dot products and squared lengths
    // compared with it do too. At scale 2 it is 0.004 against a squared length of 4.
    const float tolerance = kSkewTolerance * squaredScale;
    const TPoint axes[3] = {rowOf(bone, 0), rowOf(bone, 1), rowOf(bone, 2)};
    // The test is written as a negation so that a scale that is not a number is refused along with
    // zero and negative ones.
    if (!(scale > 0.0f) || std::fabs(axes[0] * axes[1]) > tolerance || std::fabs(axes[1] * axes[2]) > tolerance ||
        std::fabs(axes[2] * axes[0]) > tolerance)
        return false;
    // The rows must also be as long as the scale says. A bone stretched along one axis fails here
    // even though its axes are orthogonal.
    for (const TPoint& axis : axes)
        if (!(std::fabs(axis.squaredLength() - squaredScale) <= tolerance))
            return false;
    sphere = placedBoxSphere(bone, localMin, localMax);
    return true;
}

// Whether the segment from + direction x t, t in 0..1, stays out of the sphere.
bool segmentMissesSphere(const TPoint& from, const TPoint& direction, const TVolumeSphere& sphere)
{
    const float squaredLength = direction.squaredLength();
    // Projects the centre onto the segment's line to find the nearest point. A segment of no
    // length has no line, so its start point is used.
    float t = squaredLength > 0.0f ? ((sphere.centre - from) * direction) / squaredLength : 0.0f;
    // Beyond either end the nearest point of the segment is that end itself.
    t = std::clamp(t, 0.0f, 1.0f);
    return (from + direction * t - sphere.centre).squaredLength() > sphere.radius * sphere.radius;
}

// Whether the box (boxMin, boxMax) and the sphere lie apart.
bool boxMissesSphere(const TPoint& boxMin, const TPoint& boxMax, const TVolumeSphere& sphere)
{
    // Clamping the centre to the box gives the box's nearest point, which is the centre itself
    // when it lies inside. The box must have its minimum no greater than its maximum on every
    // axis, as std::clamp requires.
    const TPoint nearest(std::clamp(sphere.centre.x, boxMin.x, boxMax.x),
                         std::clamp(sphere.centre.y, boxMin.y, boxMax.y),
                         std::clamp(sphere.centre.z, boxMin.z, boxMax.z));
    return (nearest - sphere.centre).squaredLength() > sphere.radius * sphere.radius;
}

void boxAround(const TPoint* points, int count, TPoint& boxMin, TPoint& boxMax)
{
    // The first point seeds both corners, so `count` must be at least 1.
    boxMin = boxMax = points[0];
    for (int i = 1; i < count; ++i) {
        boxMin = TPoint(std::min(boxMin.x, points[i].x), std::min(boxMin.y, points[i].y), std::min(boxMin.z, points[i].z));
        boxMax = TPoint(std::max(boxMax.x, points[i].x), std::max(boxMax.y, points[i].y), std::max(boxMax.z, points[i].z));
    }
}

} // namespace

// Indexed by the number of bones that influence a vertex, 0 to 5. `renderBones` counts anything
// above five as five to stay within the table.
const D3DCOLOR CModelInstance::influenceColours[6] = {0xFFFF8080u, 0xFF0000FFu, 0xFF00FF00u,
                                                       0xFFFF0000u, 0xFFFFFFFFu, 0xFF404040u};

// The core model is held by reference and not copied, so it must outlive the instance.
CModelInstance::CModelInstance(CCoreModel& core)
    : core(core), model(&core), mixer(new CModelMixer(model)),
      textureEffects(createTextureEffectStates(core.getTextureEffects()))
{
    // Cal3D's model made a mixer of its own, which setting ours would leave
    // behind: the model deletes only the mixer it holds at the end.
    delete model.getAbstractMixer();
    model.setAbstractMixer(mixer);
}

CModelInstance::~CModelInstance() = default;

double* CModelInstance::getTimingBlock()
{
    return timingBlock;
}

void CModelInstance::resetTimingBlock()
{
    std::fill(timingBlock, timingBlock + kTimingEntries, 0.0);
}

// ---------------------------------------------------------------------------
// Cycles

void CModelInstance::blendCycle(int animationId, float blendTime)
{
    // A requested reset is carried out only when the next cycle arrives. `clearCycles` leaves
    // newCycle at -1, so the branch below then starts that cycle at once.
    if (cycleReset) {
        clearCycles();
        cycleReset = false;
        // The cycle that follows stands alone, not in a cross-fade: at full
        // weight, the speed its unit walks at is its own.
        blendWeight = 1.0f;
    }
    // With nothing to fade from, the first cycle starts at full weight and `blendTime` plays no
    // part.
    if (newCycle == -1) {
        pose();
        newCycle = animationId;
        mixer->blendCycle(animationId, 1.0f, 0.0f);
        targetCycle = animationId;
        return;
    }
    // Asking again for the cycle already under way changes nothing, so a caller may repeat the
    // request without restarting the fade.
    if (animationId == targetCycle)
        return;
    // The bones owed since the last update must come from the mixer as that update left it, so
    // they are posed before the weights change.
    pose();
    if (oldCycle == -1) {
        blendWeight = 0.0f;
    } else if (blendWeight > 0.5f || animationId == oldCycle) {
        // The old cycle is the weaker one: it goes, unless it is coming back.
        // The weight it had is passed as the time to fade it over.
        if (animationId != oldCycle)
            mixer->clearCycle(oldCycle, blendWeight);
        // Keeps the weights from jumping. At 0.7 the new cycle weighs 0.7 and the old one 0.3; the
        // weight becomes 0.3, so the former new cycle, from here on the old one, keeps its 0.7 and
        // the incoming cycle starts at 0.3.
        blendWeight = 1.0f - blendWeight;
    } else {
        // At half weight or less the new cycle is the weaker one and goes instead. With the weight
        // at 0.3 the old cycle keeps its 0.7 and the requested one takes over the dropped cycle's
        // 0.3, so the weight stays as it is.
        mixer->clearCycle(newCycle, blendWeight);
        newCycle = oldCycle;
    }
    // The weight gained per second: a blend time of 0.25 gives 4.
    blendRate = blendTime == 0.0f ? 1.0f : 1.0f / blendTime;
    // The roles move up only now, because the branches above still need to know both former
    // cycles. The mixer gets the resulting weights from `fadeCycles` at the next update.
    oldCycle = newCycle;
    targetCycle = animationId;
    newCycle = animationId;
}

void CModelInstance::clearCycles()
{
    pose();
    const int animations = core.getCoreAnimationCount();
    for (int id = 0; id < animations; ++id)
        if (mixer->getCycle(id))
            mixer->clearCycle(id, 0.0f);
    mixer->removeAllCycles();
    oldCycle = -1;
    newCycle = -1;
    // Zero is also a valid animation id, but it blocks no request: `blendCycle` looks at newCycle
    // first, and that is -1 here.
    targetCycle = 0;
}

void CModelInstance::fadeCycles(float elapsed)
{
    // An old cycle exists only during a cross-fade; otherwise the weights given earlier still
    // stand.
    if (oldCycle == -1)
        return;
    // At a rate of 4 a step of 0.05 seconds adds 0.2. From 0.9 that would reach 1.1, so the end of
    // the fade is capped at 1 to keep the old cycle's weight from going below zero.
    blendWeight += elapsed * blendRate;
    const bool ended = blendWeight >= 1.0f;
    if (ended)
        blendWeight = 1.0f;
    mixer->blendCycle(oldCycle, 1.0f - blendWeight, 0.0f);
    mixer->blendCycle(newCycle, blendWeight, 0.0f);
    if (ended)
        oldCycle = -1;
}

float CModelInstance::getCycleTime() const
{
    return mixer->getAnimationTime();
}

float CModelInstance::getCycleProgress() const
{
    const float duration = mixer->getAnimationDuration();
    // A mixer without a cycle length reports the start of the cycle rather than dividing by zero.
    return duration > 0.0f ? mixer->getAnimationTime() / duration : 0.0f;
}

void CModelInstance::setCycleProgress(float fraction)
{
    pose();
    mixer->setAnimationTime(fraction * mixer->getAnimationDuration());
}

// ---------------------------------------------------------------------------
// Actions

void CModelInstance::executeAction(int animationId, float fadeIn, float fadeOut, float timeFactor)
{
    // An owed pose is settled before the action list changes, as for the cycles.
    pose();
    currentAction = animationId;
    // The outgoing action fades over the same time as the new one fades in, so one replaces the
    // other evenly.
    if (CModelAction* running = getCurrentAction())
        running->remove(fadeIn);
    // The id is checked before the lookup because `isAutoblock` indexes the records without a
    // check of its own.
    const bool autoLock = animationId >= 0 && animationId < core.getAnimationCount() && core.isAutoblock(animationId);
    // The time factor is set through `getCurrentAction`, which reads the front of the mixer's
    // list, so this depends on a started action being placed there.
    if (mixer->executeAction(animationId, fadeIn, fadeOut, 1.0f, autoLock))
        getCurrentAction()->setTimeFactor(timeFactor);
}

void CModelInstance::stopAction(float fadeOut)
{
    pose();
    if (CModelAction* running = getCurrentAction())
        running->remove(fadeOut);
}

void CModelInstance::lockAction()
{
    if (CModelAction* running = getCurrentAction())
        running->lock();
}

void CModelInstance::clearActions()
{
    pose();
    mixer->removeAllActions();
}

bool CModelInstance::isActionPlaying() const
{
    return !mixer->getActions().empty();
}

CModelAction* CModelInstance::getCurrentAction() const
{
    return isActionPlaying() ? mixer->getActions().front().get() : nullptr;
}

bool CModelInstance::isActionStopped() const
{
    CModelAction* action = getCurrentAction();
    return action && action->getState() == CalAnimation::STATE_STOPPED;
}

float CModelInstance::getActionTime() const
{
    CModelAction* action = getCurrentAction();
    // Without an action the time is -1, which a playing action's start at 0 cannot be mistaken
    // for.
    return action ? action->getTime() : -1.0f;
}

float CModelInstance::getActionDuration() const
{
    CModelAction* action = getCurrentAction();
    return action ? action->getCoreAnimation()->getDuration() : -1.0f;
}

float CModelInstance::getActionFadeOut() const
{
    CModelAction* action = getCurrentAction();
    return action ? action->getFadeOut() : 0.0f;
}

bool CModelInstance::isActionFadingOut() const
{
    CModelAction* action = getCurrentAction();
    return action && action->isFadingOut();
}

float CModelInstance::getActionProgress() const
{
    CModelAction* action = getCurrentAction();
    // No action counts as a finished one, so a caller waiting for progress 1 is not left waiting.
    // An animation without a usable length is treated the same way.
    if (!action)
        return 1.0f;
    const float duration = action->getCoreAnimation()->getDuration();
    if (duration == -1.0f || duration == 0.0f)
        return 1.0f;
    return action->getTime() / duration;
}

bool CModelInstance::isActionInRange() const
{
    CModelAction* action = getCurrentAction();
    // The range comes from the record of `currentAction`, while the time comes from the action in
    // the mixer. An id outside the records has no range, so the answer is no.
    if (!action || currentAction < 0 || currentAction >= core.getAnimationCount())
        return false;
    return core.isTimeInRange(currentAction, action->getTime());
}

// ---------------------------------------------------------------------------
// Per frame

void CModelInstance::update(float elapsed)
{
    // The id outlives its action inside the mixer, so it is dropped here once the mixer has none
    // left.
    if (!isActionPlaying())
        currentAction = -1;
    // The weights must be set before the model advances, so that this step already mixes with
    // them.
    fadeCycles(elapsed);
    // The advance counts the model's steps alone: reading the clock around
    // the few sums besides them would cost a battle more than they do.
    double* const steps = timingBlock + 1;
    const double stepsBefore = steps[0] + steps[1] + steps[2] + steps[3];
    updateModel(model, elapsed, steps, false);
    timingBlock[0] += steps[0] + steps[1] + steps[2] + steps[3] - stepsBefore;
    // Posed when a bone is read: the game reads the bones of models nobody
    // sees (a held weapon, a rider's seat) as fresh as those drawn.
    poseOwed = true;
    // The mixer works at the skeleton's own size; the displacement is brought to the size of this
    // instance.
    rootMotion = toPoint(mixer->getRootDisplacement()) * scale;
    advanceTextureEffects(core.getTextureEffects(), textureEffects, elapsed);
}

void CModelInstance::pose() const
{
    // At most one pose is computed per update, however many bones are read. If nobody reads any,
    // the next update simply moves on and that pose is never computed.
    if (!poseOwed)
        return;
    poseOwed = false;
    // From here the mixer's pose is the newest, so `absoluteState` must read from it and not from
    // a skeleton given out earlier.
    skeletonHandedOut = false;
    CTimer timer;
    mixer->poseBones();
    const double spent = timer.elapsed();
    // Posing happens outside `updateModel`, so its time is added to the total as well as to its
    // own entry.
    timingBlock[0] += spent;
    timingBlock[2] += spent;
}

void CModelInstance::poseSkeleton() const
{
    // Cal3D's skeleton is a second copy of the pose. Code that reads CalSkeleton or CalBone
    // directly must come through here first, or it sees older bones.
    pose();
    mixer->writeSkeleton();
}

void CModelInstance::prefetchParts() const
{
    prefetchObject(mixer);
}

// ---------------------------------------------------------------------------
// Bones

TMatrix CModelInstance::getBoneMatrix(int boneId) const
{
    // An unknown bone gives the identity, so whatever is attached to it ends up at the model's
    // origin.
    if (!hasBone(boneId))
        return TMatrix::identity();
    pose();
    // The pose keeps its own bone count, so the id is checked again after posing, before it is
    // used as an index.
    if (boneId >= mixer->getPose().getBoneCount())
        return TMatrix::identity();
    return boneStateMatrix(absoluteState(boneId), scale);
}

TPoint CModelInstance::getBonePosition(int boneId) const
{
    if (!hasBone(boneId))
        return {};
    pose();
    if (boneId >= mixer->getPose().getBoneCount())
        return {};
    return toPoint(absoluteState(boneId).translation) * scale;
}

TBoneState CModelInstance::absoluteState(int boneId) const
{
    // Once the skeleton has been handed out its bones may have been changed from outside, so they
    // are read back from there.
    if (skeletonHandedOut)
        return TBoneState::absolute(*model.getSkeleton()->getBone(boneId));
    return mixer->getPose().getAbsolute(boneId);
}

bool CModelInstance::hasBone(int boneId) const
{
    return boneId >= 0 && boneId < core.getBoneCount();
}

int CModelInstance::checkGivenBone(const CModelInstance* model, int boneId, const char* reporter)
{
    // A null model cannot be checked, and -1 already means no bone, so both pass through without a
    // warning. Only an id the skeleton lacks is reported and turned into -1.
    if (!model || boneId == -1 || model->hasBone(boneId))
        return boneId;
    logWarning("%s: model '%s' has no bone %d (its skeleton has %d)", reporter, model->core.getName().c_str(), boneId,
               model->core.getBoneCount());
    return -1;
}

int CModelInstance::getCoreBoneId(const std::string& boneName) const
{
    return core.getBoneId(boneName);
}

float CModelInstance::getHeight() const
{
    float highest = -1.0f;
    float lowest = 1.0f;
    // Measured on the core skeleton's rest pose, so the height does not change with the animation.
    // Bones from 0 to 1.8 at scale 1.1 give 1.98.
    for (CalCoreBone* bone : core.getCoreSkeleton()->getVectorCoreBone()) {
        const float y = bone->getTranslationAbsolute().y;
        highest = std::max(highest, y);
        lowest = std::min(lowest, y);
    }
    return (highest - lowest) * scale;
}

float CModelInstance::getCollisionRadius() const
{
    return core.getCollisionRadius() * scale;
}

// ---------------------------------------------------------------------------
// Appearance

void CModelInstance::setColorComponents(int red, int green, int blue, int alpha)
{
    // Each component keeps only its low eight bits: 255 stays, while 256 wraps round to 0.
    color = D3DCOLOR_ARGB(alpha & 0xFF, red & 0xFF, green & 0xFF, blue & 0xFF);
}

CTexture* CModelInstance::getModelTexture(int index) const
{
    const std::vector<CTexture*>& textures = core.getTextures();
    if (index < 0 || index >= static_cast<int>(textures.size()))
        return nullptr;
    return textures[index];
}

void CModelInstance::setTexture(int index, TRenderContext& context)
{
    CTexture* texture = getModelTexture(index);
    // A texture that fails to load is treated like an index outside the list: the instance ends up
    // with none.
    if (texture && !texture->LoadTextures(context))
        texture = nullptr;
    release();
    CTextureRef::setTexture(texture);
}

// ---------------------------------------------------------------------------
// Software skinning

// One 3 x 4 transform per bone (rotation rows, then the translation), sized
// by the skeleton: this path serves meshes with more bones than the graphics
// card's constant registers hold.
void CModelInstance::prepareSkinBones() const
{
    poseSkeleton();
    std::vector<CalBone*>& bones = model.getSkeleton()->getVectorBone();
    // Twelve floats a bone, so bone 2 starts at index 24.
    skinBones.resize(bones.size() * 12);
    for (size_t id = 0; id < bones.size(); ++id) {
        const TBoneState state = TBoneState::boneSpace(*bones[id]);
        float* transform = &skinBones[id * 12];
        float rows[3][3];
        state.rotationRows(rows);
        std::copy(&rows[0][0], &rows[0][0] + 9, transform);
        transform[9] = state.translation.x;
        transform[10] = state.translation.y;
        transform[11] = state.translation.z;
    }
}

void CModelInstance::skinSubmesh(CalCoreSubmesh& submesh, float* positions, int stride) const
{
    // The bones are rebuilt on each call, so the result always follows the current pose.
    prepareSkinBones();
    const int boneCount = static_cast<int>(skinBones.size() / 12);
    for (const CalCoreSubmesh::Vertex& vertex : submesh.getVectorVertex()) {
        const CalVector& rest = vertex.position;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence) {
            // Influences of bones the skeleton lacks are left out and the other weights are not
            // raised to make up for them. A vertex with no valid influence lands on the origin.
            if (influence.boneId < 0 || influence.boneId >= boneCount)
                continue;
            const float* t = &skinBones[influence.boneId * 12];
            const float w = influence.weight;
            // Points are row vectors, so x takes the first column of the rotation (entries 0, 3,
            // 6) and then the translation in entry 9.
            x += w * (rest.x * t[0] + rest.y * t[3] + rest.z * t[6] + t[9]);
            y += w * (rest.x * t[1] + rest.y * t[4] + rest.z * t[7] + t[10]);
            z += w * (rest.x * t[2] + rest.y * t[5] + rest.z * t[8] + t[11]);
        }
        positions[0] = x * scale;
        positions[1] = y * scale;
        positions[2] = z * scale;
        // The stride is in floats. With the software path's 5, the two texture coordinates after
        // each position are stepped over and kept.
        positions += stride;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void CModelInstance::render(TRenderContext& context)
{
    if (!context.r_actors)
        return;
    CTimer timer;
    if (context.r_short_bones_volumes)
        renderBoneVolumes(context, CCoreModel::SHORT_DISTANCE_BONES, kShortVolumesColour);
    if (context.r_long_bones_volumes)
        renderBoneVolumes(context, CCoreModel::LONG_DISTANCE_BONES, kLongVolumesColour);
    // This block gathers one model's figures. It is cleared for each model and added to the
    // frame's block 0 at the end, so the frame's sums cover every model drawn.
    TRenderStats& stats = context.stats[kStatsBlock];
    stats.reset();
    if (context.r_bones)
        renderBones();
    stats.timings[kBoneViewTiming] += timer.elapsed();
    if (context.r_mesh)
        renderSkin(context);
    stats.timings[kTotalTiming] += timer.elapsed();
    ++stats.counters[kModelsCounter];
    TRenderStats& frame = context.stats[0];
    for (int timing : {kTotalTiming, kBoneViewTiming, kDrawTiming, kSkinningTiming})
        frame.timings[timing] += stats.timings[timing];
    for (int counter : {kModelsCounter, kFacesCounter, kVerticesCounter})
        frame.counters[counter] += stats.counters[counter];
}

void CModelInstance::renderWithBlendColor(TRenderContext& context)
{
    // The flag is switched off for this one draw only, so the caller's setting is saved here and
    // put back at the end.
    const bool collecting = context.r_models_collector;
    context.r_models_collector = false;
    setBlendColour(color, 127);
    render(context);
    disableAlphaStates();
    context.r_models_collector = collecting;
}

const std::vector<TBoneParams>& CModelInstance::volumes(int list) const
{
    return core.getBoneParamsList(list);
}

void CModelInstance::renderBoneVolumes(TRenderContext& context, int list, D3DCOLOR colour) const
{
    if (!context.matrixStack)
        return;
    const std::vector<TBoneParams>& records = volumes(list);
    for (size_t id = 0; id < records.size(); ++id) {
        if (!records[id].enabled)
            continue;
        context.matrixStack->push();
        // The record's index is its bone's id, and the bone matrix carries the scale, so the box
        // can be drawn in its own unscaled units.
        context.matrixStack->multMatrixLocal(getBoneMatrix(static_cast<int>(id)));
        records[id].drawBox(colour);
        context.matrixStack->pop();
    }
}

void CModelInstance::renderBones() const
{
    poseSkeleton();
    CalSkeleton& skeleton = *model.getSkeleton();
    // Six floats a bone: room for one line, with two end points of three coordinates, for each.
    std::vector<float> lines(skeleton.getVectorBone().size() * 6);
    const int lineCount = skeleton.getBoneLines(lines.data());
    std::vector<TColouredVertex> vertices;
    vertices.reserve(lineCount * 2);
    // Cal3D's lines are at the skeleton's own size and are scaled here. The skinned points further
    // down are not, because `skinSubmesh` has scaled them already.
    for (int i = 0; i < lineCount * 2; ++i)
        vertices.emplace_back(TPoint(lines[i * 3], lines[i * 3 + 1], lines[i * 3 + 2]) * scale, kBoneLinesColour);
    drawLineList(vertices.data(), lineCount);

    if (core.getCoreMeshCount() == 0 || core.getCoreMesh(0)->getCoreSubmeshCount() == 0)
        return;
    CalCoreSubmesh& submesh = *core.getCoreMesh(0)->getCoreSubmesh(0);
    std::vector<float> positions(submesh.getVertexCount() * 3);
    skinSubmesh(submesh, positions.data(), 3);
    std::vector<TColouredVertex> points;
    points.reserve(submesh.getVertexCount());
    const std::vector<CalCoreSubmesh::Vertex>& restVertices = submesh.getVectorVertex();
    for (size_t i = 0; i < restVertices.size(); ++i) {
        const size_t influences = std::min<size_t>(restVertices[i].vectorInfluence.size(), 5);
        points.emplace_back(TPoint(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]),
                            influenceColours[influences]);
    }
    drawPoints(points.data(), static_cast<int>(points.size()), kInfluencePointSize);
    drawPoints(nullptr, 0, 1.0f);
}

void CModelInstance::renderSkin(TRenderContext& context)
{
    bind();
    if (context.r_wireframe)
        setWireframeFill();
    CSkinMeshRenderer* renderer = context.r_hardware_skinning ? core.getRenderer(meshIndex) : nullptr;
    // Software skinning stands in whenever the hardware path is switched off, the mesh has no
    // renderer or its renderer is not ready.
    if (renderer && renderer->isReady())
        renderHardware(context, *renderer);
    else
        renderSoftware(context);
    if (context.r_wireframe)
        setSolidFill();
    // The texture is unbound after the draw so that later draws do not pick it up on this stage.
    if (context.device && stage != -1)
        context.device->SetTexture(stage, nullptr);
}

void CModelInstance::renderHardware(TRenderContext& context, CSkinMeshRenderer& renderer)
{
    // The renderer gets Cal3D's skeleton rather than the mixer's pose, so the skeleton must be
    // written first. This happens before the timer starts and is not counted as drawing.
    poseSkeleton();
    TSkinInstanceView view;
    view.skeleton = model.getSkeleton();
    view.scale = scale;
    view.colour = color;
    view.textureEffects = &textureEffects;
    view.needsNormals = normals;
    view.texture = getTexture();
    CTimer timer;
    renderer.render(context, view);
    context.stats[kStatsBlock].timings[kDrawTiming] += timer.elapsed();
}

void CModelInstance::renderSoftware(TRenderContext& context)
{
    CalCoreMesh* mesh = core.getCoreMesh(meshIndex);
    // The scratch vertices belong to the core model and are shared by its instances, so what they
    // hold is good only until the next skinning.
    auto* vertices = core.getSkinVertices();
    if (!context.device || !mesh || !vertices)
        return;
    platform::Direct3DDevice9& device = *context.device;
    TRenderStats& stats = context.stats[kStatsBlock];
    // Multiplies the texture by the constant factor, which carries the instance's colour; the
    // software vertices have no colour of their own.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device.SetRenderState(D3DRS_TEXTUREFACTOR, color);
    device.SetVertexShader(nullptr);
    device.SetFVF(kSoftwareFVF);
    CTimer timer;
    for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh()) {
        core.copyTexCoords(meshIndex);
        // Every submesh is written from the start of the same array. That works because
        // DrawIndexedPrimitiveUP has finished with the caller's memory when it returns, so the
        // next submesh may overwrite it.
        skinSubmesh(*submesh, &vertices->x, kSoftwareStride);
        stats.timings[kSkinningTiming] += timer.lap();
        const int faceCount = submesh->getFaceCount();
        const int vertexCount = submesh->getVertexCount();
        device.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertexCount), UINT(faceCount),
                                      submesh->getVectorFace().data(), kFaceIndexFormat, vertices,
                                      UINT(kSoftwareStride * sizeof(float)));
        stats.timings[kDrawTiming] += timer.lap();
        stats.counters[kFacesCounter] += faceCount;
        stats.counters[kVerticesCounter] += vertexCount;
    }
    setModulateTextureStages();
}

// ---------------------------------------------------------------------------
// Hit tests

bool CModelInstance::hitTestSegment(const TPoint& start, const TPoint& end, const TMatrix& world, THitRecord& hit) const
{
    hit.volumeIndex = -1;
    const std::vector<TBoneParams>& records = volumes(CCoreModel::LONG_DISTANCE_BONES);
    for (size_t id = 0; id < records.size(); ++id) {
        const TBoneParams& record = records[id];
        if (!record.enabled)
            continue;
        // Goes from the bone's box to the world: the bone matrix with its scale first, then the
        // model's placement.
        const TMatrix placed = getBoneMatrix(static_cast<int>(id)) * world;
        // Most bones lie far from a shot: their spheres spare the inverse.
        if (segmentMissesSphere(start, end - start, placedBoxSphere(placed, record.boxMin, record.boxMax)))
            continue;
        TMatrix toLocal;
        // A matrix without an inverse, such as one with zero scale, has no way back to the box, so
        // its bone cannot be hit.
        if (!placed.getInverse(toLocal))
            continue;
        // The segment is moved into the bone's space, where the box is aligned with the axes. The
        // fraction t along it is the same there as in the world, whatever the bone's scale, so
        // hits on different bones can be compared directly.
        const TPoint from = start.transformed(toLocal);
        const TPoint direction = end.transformed(toLocal) - from;
        float t;
        if (!slabHit(from, direction, record.boxMin, record.boxMax, t))
            continue;
        // Keeps the hit nearest to the start; of two equal ones the lower bone id stays.
        if (hit.volumeIndex != -1 && t >= hit.distance)
            continue;
        hit.volumeIndex = static_cast<int>(id);
        // This is the fraction of the segment, 0 to 1, not a length: 0.25 on a segment of 40 units
        // lies 10 units from its start.
        hit.distance = t;
        // The point is in the bone's own space; `hit.matrix` takes it to the world.
        hit.point = from + direction * t;
        hit.kind = kSegmentHit;
        hit.matrix = placed;
        hit.inverse = toLocal;
    }
    return hit.volumeIndex != -1;
}

void CModelInstance::quadToModelFrame(const TPoint corners[4], const TPoint& centre, float yaw, TPoint local[4])
{
    const float c = std::cos(yaw), s = std::sin(yaw);
    for (int i = 0; i < 4; ++i) {
        // Takes away the model's place, then its turn. A quarter turn sends the offset (1, 0, 0)
        // to (0, 0, 1). The scale stays in, because the bone matrices the quad is tested against
        // include it.
        const TPoint p = corners[i] - centre;
        local[i] = TPoint(c * p.x - s * p.z, p.y, c * p.z + s * p.x);
    }
}

bool CModelInstance::boundShortVolumes(TPoint& boxMin, TPoint& boxMax) const
{
    bool any = false;
    const std::vector<TBoneParams>& records = volumes(CCoreModel::SHORT_DISTANCE_BONES);
    for (size_t id = 0; id < records.size(); ++id) {
        const TBoneParams& record = records[id];
        if (!record.enabled)
            continue;
        TVolumeSphere sphere;
        // One skewed bone means no box can be vouched for, so the whole bound is refused. The
        // caller must then leave the box unused and go to the exact test.
        if (!slabBoxSphere(getBoneMatrix(static_cast<int>(id)), scale, record.boxMin, record.boxMax, sphere))
            return false;
        const TPoint reach(sphere.radius, sphere.radius, sphere.radius);
        // The box encloses the sphere, in the model's frame and for the present pose only. After
        // another update it has to be computed again.
        const TPoint corners[2] = {sphere.centre - reach, sphere.centre + reach};
        if (any) {
            // The box so far is copied along with the new corners because `boxAround` overwrites
            // boxMin and boxMax while it reads its points.
            const TPoint all[4] = {boxMin, boxMax, corners[0], corners[1]};
            boxAround(all, 4, boxMin, boxMax);
        } else {
            boxAround(corners, 2, boxMin, boxMax);
        }
        any = true;
    }
    // No volume: no quad hits, and an empty box says so.
    if (!any)
        boxMin = TPoint(1.0f, 1.0f, 1.0f), boxMax = TPoint(-1.0f, -1.0f, -1.0f);
    return true;
}

bool CModelInstance::quadMissesBox(const TPoint corners[4], const TPoint& centre, float yaw, const TPoint& boxMin,
                                   const TPoint& boxMax)
{
    TPoint local[4], quadMin, quadMax;
    quadToModelFrame(corners, centre, yaw, local);
    boxAround(local, 4, quadMin, quadMax);
    // A gap along a single axis is enough to keep the two apart. Boxes that merely touch do not
    // count as missing, so the exact test decides.
    return quadMin.x > boxMax.x || quadMin.y > boxMax.y || quadMin.z > boxMax.z || quadMax.x < boxMin.x ||
           quadMax.y < boxMin.y || quadMax.z < boxMin.z;
}

bool CModelInstance::hitTestQuad(const TPoint corners[4], const TPoint& centre, float yaw, THitRecord& hit) const
{
    TPoint local[4], quadMin, quadMax;
    quadToModelFrame(corners, centre, yaw, local);
    boxAround(local, 4, quadMin, quadMax);
    const std::vector<TBoneParams>& records = volumes(CCoreModel::SHORT_DISTANCE_BONES);
    for (size_t id = 0; id < records.size(); ++id) {
        const TBoneParams& record = records[id];
        if (!record.enabled)
            continue;
        const TMatrix bone = getBoneMatrix(static_cast<int>(id));
        // A blade clear of the bone's sphere cannot touch its box.
        TVolumeSphere sphere;
        // A skewed bone has no sphere, which makes the first condition false and sends it on to
        // the exact test instead of skipping it.
        if (slabBoxSphere(bone, scale, record.boxMin, record.boxMax, sphere) && boxMissesSphere(quadMin, quadMax, sphere))
            continue;
        if (!intersectTriangleCube(bone, scale, record.boxMin, record.boxMax, local, hit.point))
            continue;
        // The first bone hit in id order is taken, not the nearest, and the search ends there.
        // When nothing is hit, the record's volume index keeps the caller's value, unlike in
        // `hitTestSegment`.
        hit.volumeIndex = static_cast<int>(id);
        hit.kind = kQuadHit;
        TMatrix turn, move;
        turn.setRotationY(yaw);
        move.setTranslation(centre);
        // The turn comes before the move, since points are row vectors. This is the model's
        // placement without its scale, the counterpart of the frame `quadToModelFrame` works in.
        hit.matrix = turn * move;
        hit.matrix.getInverse(hit.inverse);
        return true;
    }
    return false;
}
