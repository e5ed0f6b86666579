/*
 * Runs one unit of the army through its frame: its director thinks, the model advances, attacks
 * are swept, the unit moves, and then its grid cell, held props and effects follow. A behaviour is
 * looked up in a table that depends on weapon or seat, and becomes either a looping cycle or a
 * one-off action; a playing action holds back thinking through a shared countdown. Hand matrices
 * are worked out late, so whatever poses or replaces the model must settle or drop them first. The
 * core must be set before the unit can be shown or animated.
 */
#include "game/army/UnitInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "engine/support/Log.h"
#include "engine/support/Prefetch.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitGrid.h"
#include "game/items/Prop.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"
#include "game/army/VehicleManager.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/behaviour/HumanDirector.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "game/level/MissionManager.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedMeshTransition.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/Tracker.h"
#include "models/effects/AnimEffectManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/particles/ParticleInstance.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

// Counts, over all units, the further rounds of thinking that a change of director caused within
// one frame.
int CUnitInstance::extraThinks = 0;

namespace {

// A fading action stops over this time when the unit leaves its idle pose.
constexpr float kIdleActionFadeOut = 0.3f;
// Thinking resumes this long after an action has ended.
constexpr float kAfterActionDelay = 0.01f;
// An idle action leaves the director this long at most before it thinks again.
constexpr float kIdleActionThinkCap = 1.0f;
// A swing's blade is swept through its hit window in steps of this length at
// most: over a longer frame the blade turns far, and the one stroke between
// its two places would cut across its arc, short of the enemy it reaches.
constexpr float kSwingSweepStep = 1.0f / 30.0f;
// A frame a rounding longer than a step is still one step.
constexpr float kStepTolerance = 1e-3f;
// Moving less than this from a spot counts as standing still on it.
constexpr float kStillStride = 1.0f;

bool animatesSkeletons()
{
    // Without a game there are no options to ask, and skeletons animate.
    return !game() || game()->getOptions().animateSkeletons;
}

} // namespace

CUnitInstance::CUnitInstance()
{
    stats.life = kLifeWithoutCore;
}

CUnitInstance::~CUnitInstance()
{
    releaseAttachedEffects();
    // The seat forgets a rider that goes before its vehicle.
    if (vehicleLink)
        vehicleLink->unit = nullptr;
    // The grid keeps plain pointers, so a unit destroyed while listed would be read by the next
    // area query.
    if (gridRecord.registered)
        if (CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr)
            grid->remove(*this);
    enemy = nullptr;
    dropDirector();
}

// ---------------------------------------------------------------------------
// Construction

bool CUnitInstance::setCore(const CCoreUnit& unitCore)
{
    // Only the address is kept: the core must outlive the unit.
    core = &unitCore;
    // Owed matrices name bones of the old model, so they are worked out before that model is
    // replaced.
    settleHandMatrices();
    model.reset(game() ? game()->getNewModelInstance(unitCore.meshName) : nullptr);
    colouredSide = -2;
    if (!model) {
        logWarning("Can't create model of type < %s >", unitCore.meshName.c_str());
        return false;
    }
    // Poses the new model without passing time, before its radius and height are read.
    model->update(0.0f);
    updateModelMetrics();
    // The weapons come with the unit's first controller, once it is placed.
    stats = unitCore.makeUnitStats();
    // A unit starts with idle time left: its first pose is the idle one,
    // not an idle action.
    idleTime = model->getCoreModel().getRandomIdleTime();
    // The default table and its NONE entry go in first, so the unit has a table even when
    // selectBehavioursTable finds neither of its names, and the first change of behaviour has a
    // previous entry to compare with.
    CBehavioursTable& defaults = model->getCoreModel().getBehavioursTable("default");
    behavioursTable = &defaults;
    currentBehaviour = &defaults.getEntry(CBehaviour::NONE, 0);
    selectBehavioursTable();
    change_to_behaviour(CBehaviour::ON_DESTINATION);
    // Starts the cycle at a random hundredth, 0.00 to 0.99, so that units made together need not
    // move in step; a draw of 1242 gives 0.42.
    model->setCycleProgress(float(randomNumber() % 100) * 0.01f);
    reloadAnimEffects();
    const CEngine* engine = CEngine::instance();
    if (effects && !(engine && engine->inEditor))
        effects->raiseEvent(CAnimEffectPlayer::kBorn, nullptr);
    return true;
}

void CUnitInstance::reloadAnimEffects()
{
    // Also drops an old player when there is no model or manager to make a new one from.
    CAnimEffectManager* manager = game() ? game()->getAnimEffectManager() : nullptr;
    if (manager && model)
        effects = manager->newEffectPlayer(model->getCoreModel().getName(), this);
    else
        effects.reset();
}

void CUnitInstance::updateModelMetrics()
{
    if (!model)
        return;
    const CCoreModel& coreModel = model->getCoreModel();
    boundingSphere.radius = model->getCollisionRadius();
    radius = coreModel.getCollisionRadius();
    littleCollisionRadius = coreModel.getLittleCollisionRadius();
    height = model->getHeight();
    halfHeight = height * 0.5f;
    // The sphere's centre depends on halfHeight, which has just changed.
    centreBoundingSphere();
}

const std::string& CUnitInstance::get_core_name() const
{
    return core ? core->name : CSpatialElem::get_core_name();
}

std::string CUnitInstance::to_net_code() const
{
    // A script expression that finds the unit again by its id, such as get_unit_by_id(7);
    // set_tracker appends a method call to it.
    return "get_unit_by_id(" + intToString(id) + ")";
}

bool CUnitInstance::is_wizard() const
{
    if (!model)
        return false;
    const std::string& modelClass = model->getCoreModel().getClass();
    return modelClass == "wizard" || modelClass == "master";
}

// ---------------------------------------------------------------------------
// Squadron and directors

void CUnitInstance::setSquadron(CSquadron* newSquadron)
{
    CSquadron* old = squadron;
    if (newSquadron) {
        // Read before the unit joins, so the count is the next free index: a squadron with 4 alive
        // units gives 4.
        placeIndex = newSquadron->get_alive_units_count();
        newSquadron->addUnit(this);
    }
    // Set before noteSquadron is called, since that reads the unit's squadron to choose the box to
    // grow.
    squadron = newSquadron;
    // The grid's box of the new squadron takes the unit's cell.
    if (CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr)
        grid->noteSquadron(*this);
    if (old && old != newSquadron)
        old->rebuildUnits();
    if (!newSquadron) {
        // The directors a squadron shares go with it: a unit without one
        // keeps only a director of its own.
        if (director && director->isShared())
            dropDirector();
        return;
    }
    // A unit without a director takes the squadron's default type. A shared director belongs to
    // the old squadron and is exchanged for the new one's of the same type; a director of the
    // unit's own stays.
    if (!director) {
        if (const CUnitDirector* fallback = newSquadron->getDefaultDirector())
            set_director(fallback->getType());
    } else if (director->isShared()) {
        set_director(director->getType());
    }
    perception.fullRadius = newSquadron->getFullPerceptionRadius();
    perception.visionAperture = newSquadron->getVisionAperture();
    perception.visionDepth = newSquadron->getVisionDepth();
}

void CUnitInstance::set_director(int type)
{
    if (!CUnitDirector::isValidType(type)) {
        logWarning("Unit '%d' has no director of type %d; it keeps its director", id, type);
        return;
    }
    // The type was passed by value, so setSquadron may hand in the type of the very director
    // dropped here.
    dropDirector();
    if (type == CUnitDirector::IDLE && isVehicle())
        type = CUnitDirector::IDLE_VEHICLE;
    // Without a squadron there is nobody to ask for a director, and the unit is left with none.
    director = squadron ? squadron->getDirector(type) : nullptr;
    if (director)
        director->attach(*this);
    // The new director thinks as soon as the countdown is next looked at, in the same frame when
    // the change came from within think.
    remainingTimeToThink = 0.0f;
    timeUnderDirector = 0.0f;
}

void CUnitInstance::dropDirector()
{
    if (!director)
        return;
    CUnitDirector* old = director;
    // Cleared before detach, so that the unit already has no director while the old one lets go.
    // An unshared director belongs to the unit and is deleted last.
    director = nullptr;
    old->detach(*this);
    if (!old->isShared())
        delete old;
}

bool CUnitInstance::stoodStillFor(float seconds)
{
    // A start later than the director's clock comes from a former director, as set_director puts
    // the clock back to 0. Distance is taken from the remembered spot, not from the last frame, so
    // a slow walk counts as moving once it has gone beyond 1 unit.
    if (stillSince > timeUnderDirector || get_position().distancexz(stillSpot) > kStillStride) {
        stillSpot = get_position();
        stillSince = timeUnderDirector;
    }
    if (timeUnderDirector - stillSince < seconds)
        return false;
    // Answering true starts the wait again: asked for 5 seconds by a unit still since 10, it is
    // true at 15 and next at 20.
    stillSince = timeUnderDirector;
    return true;
}

int CUnitInstance::getDirectorType() const
{
    return director ? director->getType() : -1;
}

CHumanDirector* CUnitInstance::getHumanDirector()
{
    // The cast is sound only because the type has been checked first.
    return director && director->getType() == CUnitDirector::HUMAN_PLAYER ? static_cast<CHumanDirector*>(director) : nullptr;
}

// ---------------------------------------------------------------------------
// Placement

void CUnitInstance::set_position(const TPoint& p)
{
    // Move a unit through here rather than by the position field alone, or its bounding sphere
    // stays behind.
    CSpatialElem::set_position(p);
    centreBoundingSphere();
}

void CUnitInstance::centreBoundingSphere()
{
    boundingSphere.position = getContactCentre() + TPoint(0.0f, halfHeight, 0.0f);
}

bool CUnitInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return boundingSphere.intersectSegment(start, delta, nullptr, nullptr);
}

TMatrix CUnitInstance::getWorldMatrix() const
{
    // A rider is placed by its seat's link within the vehicle's world; its own position and yaw
    // play no part.
    if (const CVehicleInstance* vehicle = vehicleLink ? vehicleLink->vehicle : nullptr)
        return vehicle->getLinkMatrix(*vehicleLink) * vehicle->getWorldMatrix();
    TMatrix rotation;
    rotation.setRotationY(get_yaw());
    TMatrix translation;
    translation.setTranslation(get_position() + TPoint(0.0f, heightOffset, 0.0f));
    const TMatrix upright = rotation * translation;
    const CEngine* engine = CEngine::instance();
    // The living on foot stand upright on a slope; only the dead and vehicles are tilted to the
    // ground.
    if (!engine || !(has_died() || isVehicle()))
        return upright;
    // The factors apply from left to right: yaw, then tilt, then the move into place, so that the
    // tilt turns the unit about its own origin.
    return rotation * engine->getGroundAlignedMatrix(*this) * translation;
}

TPoint CUnitInstance::getMidHeightPoint() const
{
    return get_position() + TPoint(0.0f, heightOffset + halfHeight, 0.0f);
}

bool CUnitInstance::isDrawnIn(const TRenderContext& context) const
{
    // The sphere sits at the unit's position, not at its middle, so it takes the larger of radius
    // and height: radius 1 and height 2 give 2. Without a camera the unit counts as drawn.
    return !context.camera || context.camera->isSphereVisible(get_position(), std::max(get_radius(), get_height()));
}

const TUnitHandSlot* CUnitInstance::getHandSlot(int jointType) const
{
    return jointType >= 0 && jointType < CUnitStats::kSlots ? &handSlots[jointType] : nullptr;
}

// ---------------------------------------------------------------------------
// Enabling and visibility

void CUnitInstance::set_enabled(bool value)
{
    // Written before setVisible is called, which refuses to hide an enabled unit. Disabling takes
    // the unit out of the grid but leaves its visibility as it was.
    enabled = value;
    CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (value) {
        setVisible(true);
        if (grid && !gridRecord.registered)
            grid->add(*this);
        // A unit that was listed already may have moved since, and is brought to its present cell.
        updateGridCell();
    } else if (grid && gridRecord.registered) {
        grid->remove(*this);
    }
}

void CUnitInstance::setVisible(bool value)
{
    // To hide a unit, disable it first; an enabled one stays visible and the call only logs.
    if (!value && enabled) {
        logWarning("Can't make invisible an active unit in squadron '%s'",
                   squadron ? squadron->get_name().c_str() : "");
        return;
    }
    set_visible_to_enemies(value);
    CSpatialElem::setVisible(value);
}

void CUnitInstance::updateGridCell()
{
    if (CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr)
        grid->move(*this);
}

// ---------------------------------------------------------------------------
// Behaviours and animations

const TBehaviourEntry* CUnitInstance::findEntry(int behaviour) const
{
    if (!behavioursTable || behaviour <= CBehaviour::NONE || behaviour >= CBehaviour::COUNT)
        return nullptr;
    // The alert level picks the variant of the behaviour and is clamped to those the table has. A
    // unit without a director uses variant 0.
    const int variant = director ? std::clamp(director->getAlertLevel(), 0, CBehavioursTable::ALERT_LEVELS - 1) : 0;
    return &behavioursTable->getEntry(behaviour, variant);
}

void CUnitInstance::change_to_behaviour(int behaviour)
{
    if (has_died()) {
        // The dead accept only DEATH, and only once, so a second call does not start the death
        // animation over.
        const bool playingDeath = currentBehaviour && currentBehaviour->behaviourId == CBehaviour::DEATH;
        if (behaviour != CBehaviour::DEATH || playingDeath)
            return;
    }
    const TBehaviourEntry* entry = findEntry(behaviour);
    if (!entry)
        return;
    // Kept before it is overwritten: playBehaviourEntry compares the two to tell leaving the idle
    // pose from staying in it.
    const TBehaviourEntry* previous = currentBehaviour;
    currentBehaviour = entry;
    // NONE becomes the current behaviour without touching the animation that is playing.
    if (entry->behaviourId != CBehaviour::NONE)
        playBehaviourEntry(*entry, previous);
    // The flag stays up until endActions finds no action playing or the attack is stopped.
    if (behaviour == CBehaviour::FIGHT || behaviour == CBehaviour::LOADING_SHOOT || behaviour == CBehaviour::AFTER_SHOOT)
        attacking = true;
    if (behaviour == CBehaviour::IMPACT)
        stopAttack();
}

void CUnitInstance::playBehaviourEntry(const TBehaviourEntry& entry, const TBehaviourEntry* previous)
{
    const bool onDestination = entry.behaviourId == CBehaviour::ON_DESTINATION;
    // Leaving the idle pose fades out a playing action and draws a new idle time, so the next stay
    // begins with its full wait.
    const bool leavingIdle = previous && previous->behaviourId == CBehaviour::ON_DESTINATION && !onDestination;
    if (leavingIdle) {
        if (model && model->isActionPlaying())
            model->stopAction(kIdleActionFadeOut);
        idleTime = model ? model->getCoreModel().getRandomIdleTime() : 0.0f;
    }
    if (preferredActionId != -1) {
        const int animation = preferredActionId;
        // The choice serves once and is cleared before it is played; otherwise the next behaviour
        // would repeat it. carbonizingDuration and updateTracked set it to fix the animation in
        // advance.
        preferredActionId = -1;
        playAnimation(animation, entry.isAction);
        return;
    }
    // update runs idleTime down while the unit is in its idle pose. Once it is used up, the next
    // request for that pose plays an idle action, and the pose's own animation follows below.
    if (onDestination && idleTime <= 0.0f) {
        idleTime = model ? model->getCoreModel().getRandomIdleTime() : 0.0f;
        const TBehaviourEntry* idleAction = findEntry(CBehaviour::IDLE_ACTION);
        if (idleAction && idleAction->animationType != -1 && playRandomAnimation(idleAction->animationType, true)) {
            playingIdleAction = true;
            // Must come after the action has started, since playAnimation sets the countdown to
            // the action's whole length: 4 seconds become 1 here.
            remainingTimeToThink = std::min(remainingTimeToThink, kIdleActionThinkCap);
        }
    } else if (onDestination && previous == &entry) {
        // The unit is already in this pose with idle time left, so its cycle runs on instead of
        // being blended in again.
        return;
    }
    if (!playRandomAnimation(entry.animationType, entry.isAction))
        logWarning("There is no animation defined for the behaviour '%s' of unit type '%s', his uses model name '%s'.",
                   CBehaviour::getBehaviourName(entry.behaviourId).c_str(), get_core_name().c_str(),
                   model ? model->getCoreModel().getName().c_str() : "");
}

bool CUnitInstance::playRandomAnimation(int animationType, bool asAction)
{
    // A type of -1, one the model does not have and one without animations all answer false, and
    // nothing changes.
    if (!model || animationType < 0 || animationType >= model->getCoreModel().getAnimationTypeCount() ||
        model->getCoreModel().getAnimationType(animationType).animationIds.empty())
        return false;
    playAnimation(model->getCoreModel().getRandomAnimation(animationType), asAction);
    return true;
}

void CUnitInstance::playAnimation(int animationId, bool asAction)
{
    if (!model || animationId < 0 || animationId >= model->getCoreModel().getAnimationCount())
        return;
    const CCoreModel& coreModel = model->getCoreModel();
    const int cycle = model->getTargetCycle();
    const float blendIn = coreModel.getBlendTime(cycle, animationId);
    const TAnimationInfo& info = coreModel.getAnimationInfo(animationId);
    currentAnimation = &info;
    if (!asAction) {
        model->blendCycle(animationId, blendIn);
        previousTranslationSpeed = desiredTranslationSpeed;
        // A cycle sets the pace the unit wants to walk at, taken from the animation; an action
        // leaves the pace as it was.
        desiredTranslationSpeed = info.velocityX;
        return;
    }
    // A factor of zero or less counts as 1, which also keeps the division below sound.
    const float timeFactor = info.timeFactor > 0.0f ? info.timeFactor : 1.0f;
    model->executeAction(animationId, blendIn, coreModel.getBlendTime(animationId, cycle), timeFactor);
    // Thinking waits for as long as the action really plays: 3 seconds at factor 1.5 give 2.
    remainingTimeToThink = coreModel.getDuration(animationId) / timeFactor;
    // An action drops the facing the destination asked for, except where an enabled destination
    // faces the enemy.
    if (!currentDestination.enabled || currentDestination.yaw_type != TDestination::FACE_ENEMY)
        currentDestination.yaw_type = TDestination::NO_POS;
    stateChanged = true;
    // Beneath the action the cycle is changed to an idle one, so a unit on foot comes out of the
    // action standing, not in its former walk.
    if (isOnFoot()) {
        const TBehaviourEntry* idle = findEntry(CBehaviour::ON_DESTINATION);
        if (idle && idle->animationType >= 0 && idle->animationType < coreModel.getAnimationTypeCount() &&
            !coreModel.getAnimationType(idle->animationType).animationIds.empty()) {
            const int loop = coreModel.getRandomAnimation(idle->animationType);
            model->blendCycle(loop, coreModel.getBlendTime(cycle, loop));
        }
    }
    // The level is only raised here; an animation with a lower one does not take it down.
    if (info.extraDamageLevels > stats.extraDamageLevel)
        stats.setExtraDamageLevel(info.extraDamageLevels);
}

int CUnitInstance::behaviourAnimationType(int behaviour) const
{
    // An answer other than -1 also means that there is a model, which is why the callers use it
    // without a check of their own.
    if (!model || !behavioursTable || behaviour <= CBehaviour::NONE || behaviour >= CBehaviour::COUNT)
        return -1;
    const int type = behavioursTable->getEntry(behaviour, 0).animationType;
    return type >= 0 && type < model->getCoreModel().getAnimationTypeCount() ? type : -1;
}

int CUnitInstance::getRandomBehaviourAnimation(int behaviour) const
{
    const int type = behaviourAnimationType(behaviour);
    if (type < 0 || model->getCoreModel().getAnimationType(type).animationIds.empty())
        return -1;
    return model->getCoreModel().getRandomAnimation(type);
}

float CUnitInstance::getBlowLead(int behaviour) const
{
    const int type = behaviourAnimationType(behaviour);
    if (type < 0)
        return 0.0f;
    const CCoreModel& coreModel = model->getCoreModel();
    float sum = 0.0f;
    int windows = 0;
    for (const int id : coreModel.getAnimationType(type).animationIds) {
        const TAnimationInfo& info = coreModel.getAnimationInfo(id);
        // An animation with a negative start, or an end before its start, has no hit window and
        // does not count in the average.
        if (info.startRange < 0.0f || info.endRange < info.startRange)
            continue;
        const float timeFactor = info.timeFactor > 0.0f ? info.timeFactor : 1.0f;
        // The middle of the window in played time: 0.4 to 0.8 at factor 2 gives 0.3 seconds.
        sum += (info.startRange + info.endRange) * 0.5f / timeFactor;
        ++windows;
    }
    return windows ? sum / float(windows) : 0.0f;
}

void CUnitInstance::selectBehavioursTable()
{
    if (!model)
        return;
    CCoreModel& coreModel = model->getCoreModel();
    // A rider takes its seat's configuration.
    const TLinkDefinition* seat = vehicleLink ? vehicleLink->definition : nullptr;
    // The first name the model has a table for wins: the seat's or the weapon's, then the default.
    // If it has neither, the present table stays.
    for (const std::string& name : {seat ? seat->behavioursConfig : stats.getWeaponKindName(), std::string("default")}) {
        if (!coreModel.hasBehavioursTable(name))
            continue;
        behavioursTable = &coreModel.getBehavioursTable(name);
        const TBehaviourEntry& idle = behavioursTable->getEntry(CBehaviour::ON_DESTINATION, 0);
        if (name == "bow_and_projectiles" && idle.animationType >= 0 &&
            idle.animationType < coreModel.getAnimationTypeCount()) {
            const std::vector<int>& ids = coreModel.getAnimationType(idle.animationType).animationIds;
            if (!ids.empty() && coreModel.getAnimationInfo(ids.front()).velocityY == 0.0f)
                logWarning("Model '%s' has rotation velocity 0.0 for weapon config 'bow_and_projectiles'",
                           coreModel.getName().c_str());
        }
        return;
    }
}

bool CUnitInstance::postponeThinkForAction()
{
    if (!model || !model->isActionPlaying())
        return false;
    // Waits out the rest of the action: 1.5 seconds into one of 2, the countdown becomes 0.51.
    remainingTimeToThink = model->getActionDuration() - model->getActionTime() + kAfterActionDelay;
    return remainingTimeToThink > 0.0f;
}

// ---------------------------------------------------------------------------
// The frame

void CUnitInstance::update(float dt)
{
    // Comes before the other cases, so a dying unit neither thinks nor follows a tracker.
    if (dying) {
        if (enabled)
            updateDying(dt);
        return;
    }
    if (tracker) {
        // A tracked unit leaves its movement to the tracker: it does not think or attack, and this
        // holds even when it is disabled.
        updateTracked(dt);
    } else if (died) {
        return;
    } else if (enabled && placedInEditor()) {
        // The designer places units: each stands where he was put, in his
        // pose, and never walks off to where a director would send him.
        advanceModel(dt * frozenTime);
    } else if (enabled && !is_hold()) {
        // Runs before think because it sets the countdown to 0, so the director reacts to the lost
        // destination in this same frame.
        expireDestination();
        think(dt);
        advanceAndAttack(dt);
        if (currentBehaviour && currentBehaviour->behaviourId == CBehaviour::ON_DESTINATION)
            idleTime -= dt;
        if (!needToMove)
            timeAtDestination += dt;
        // With frozenTime at 0 the unit gets no time to move or animate, though it has already
        // thought above.
        moveUpdate(dt * frozenTime);
        if (stats.hasMagicShield())
            applyShieldTouch();
    }
    // After the movement, so that area queries find the unit in the cell it ended in.
    if (enabled)
        updateGridCell();
    // Also after the movement: it notes the world matrix that the hands are later worked out from.
    updateHeldProps();
    updateAttachedEffects(dt);
    endActions();
    if (enabled) {
        updateWeaponTrail();
        updateEffectPlayer();
        sendNetStatus(dt);
    }
}

bool CUnitInstance::placedInEditor()
{
    const CEngine* engine = CEngine::instance();
    return engine && engine->inEditor;
}

void CUnitInstance::think(float dt)
{
    timeUnderDirector += dt;
    remainingTimeToThink -= dt;
    int changes = 0;
    // set_director puts the countdown to 0, so a new director gets its turn within the same frame.
    while (director && remainingTimeToThink <= 0.0f) {
        const int type = director->getType();
        // A playing action holds back the other directors, but not a human player's or a
        // NET_DETAILED one.
        if (type != CUnitDirector::HUMAN_PLAYER && type != CUnitDirector::NET_DETAILED && postponeThinkForAction())
            return;
        director->think(*this);
        // No change of type means that the thinking is done; the unit may also have lost its
        // director.
        if (!director || director->getType() == type)
            return;
        // Ends the frame's thinking when directors keep handing the unit to one another. The
        // warning comes once per unit.
        if (++changes > kMaxDirectorChanges) {
            if (!directorLoopReported)
                logWarning("Unit '%d' changed its director %d times in one frame; it thinks again next frame", id,
                           changes);
            directorLoopReported = true;
            return;
        }
        ++extraThinks;
    }
}

void CUnitInstance::updateTracked(float dt)
{
    // A true answer ends the tracking. The tracker is freed first, and then the unit plays its
    // impact if the model has an animation type for it.
    if (tracker->track(*this, dt)) {
        tracker.reset();
        const TBehaviourEntry* impact = findEntry(CBehaviour::IMPACT);
        if (impact && impact->animationType != -1 && model &&
            impact->animationType < model->getCoreModel().getAnimationTypeCount()) {
            preferredActionId = model->getCoreModel().getRandomAnimationWithValue(impact->animationType, -1.0f);
            change_to_behaviour(CBehaviour::IMPACT);
        }
    }
    advanceModel(dt * frozenTime);
    if (game()) {
        // The game's update of the position may change the height, so x and z are taken from it
        // and y stays the tracker's.
        const float trackedHeight = get_position().y;
        game()->updateElemPosition(*this);
        TPoint placed = get_position();
        placed.y = trackedHeight;
        position = placed;
        // The position was written directly, past set_position, so the sphere has to be centred by
        // hand.
        centreBoundingSphere();
    }
}

void CUnitInstance::prefetchParts() const
{
    prefetchObject(model.get());
    prefetchObject(weaponController.get());
    prefetchObject(effects.get());
    if (!contactCandidates.empty())
        prefetchBytes(contactCandidates.data(), contactCandidates.size() * sizeof(CUnitInstance*));
}

void CUnitInstance::prefetchModelParts() const
{
    if (model)
        model->prefetchParts();
}

void CUnitInstance::updateEffectPlayer()
{
    if (effects && model)
        effects->update(*model, currentBehaviour ? currentBehaviour->behaviourId : int(CBehaviour::NONE));
}

void CUnitInstance::advanceModel(float dt)
{
    // With skeletons off the bones do not move, so owed hand matrices may stay owed.
    if (!model || !animatesSkeletons())
        return;
    // An attack (its blade trails, the arrow it looses) and a death (its
    // props stay where they were) read the hands before updateHeldProps
    // notes them again.
    if (attacking || dying)
        settleHandMatrices();
    // Otherwise updateHeldProps notes them afresh before anything reads them.
    std::fill(std::begin(owedHandBones), std::end(owedHandBones), -1);
    model->update(dt);
}

void CUnitInstance::advanceAndAttack(float dt)
{
    const CWeaponController* active = getActiveWeaponController();
    const bool sweeps = attacking && active && active->isSwinging() && model && animatesSkeletons();
    // A frame of 0.05 seconds gives 2 steps of 0.025, and one of 0.1 gives 3. Without a swing a
    // single step does.
    const int steps = sweeps ? std::max(1, int(std::ceil(dt / kSwingSweepStep - kStepTolerance))) : 1;
    if (steps == 1) {
        advanceModel(dt * frozenTime);
        updateWeaponAttack(dt);
        return;
    }
    const float step = dt / float(steps);
    TPoint motion;
    for (int index = 0; index < steps; ++index) {
        advanceModel(step * frozenTime);
        // Each model update has its own share of the root motion; the shares are added up so that
        // none is lost.
        motion = motion + model->getRootMotion();
        // The blade is read where this step left the hands.
        updateHeldProps();
        updateWeaponAttack(step);
    }
    // Hands back the whole frame's motion in place of the last step's, before update goes on to
    // move the unit.
    model->setRootMotion(motion);
}

void CUnitInstance::updateHeldProps()
{
    if (!model)
        return;
    // A hand emptied or unbound since its matrix was owed keeps that matrix.
    for (int slot = 0; slot < CUnitStats::kSlots; ++slot)
        if (owedHandBones[slot] != -1 && (!stats.getHeldProp(slot) || stats.handSlots[slot].jointIndex == -1))
            settleHandMatrices();
    // Only the world matrix and the bones are noted here; the multiplication waits until
    // settleHandMatrices, so hands nobody asks about cost nothing.
    owedHandsWorld = getWorldMatrix();
    for (int slot = 0; slot < CUnitStats::kSlots; ++slot) {
        const CProp* prop = stats.getHeldProp(slot);
        TUnitHandSlot& hand = handSlots[slot];
        hand.boneId = stats.handSlots[slot].jointIndex;
        hand.mesh = prop ? prop->getMeshInstance() : nullptr;
        // An empty hand owes nothing and keeps its last matrix.
        owedHandBones[slot] = prop ? hand.boneId : -1;
    }
}

void CUnitInstance::settleHandMatrices()
{
    for (int slot = 0; slot < CUnitStats::kSlots; ++slot) {
        int& bone = owedHandBones[slot];
        if (bone == -1)
            continue;
        if (model)
            stats.handSlots[slot].matrix = model->getBoneMatrix(bone) * owedHandsWorld;
        // The debt is cleared even without a model, so the matrix is worked out at most once for
        // each time it was noted.
        bone = -1;
    }
}

const TMatrix& CUnitInstance::getHandMatrix(int slot)
{
    // A slot out of range gets an identity matrix, so the caller always has a valid reference.
    static const TMatrix none = TMatrix::identity();
    if (slot < 0 || slot >= CUnitStats::kSlots)
        return none;
    settleHandMatrices();
    return stats.handSlots[slot].matrix;
}

void CUnitInstance::updateAttachedEffects(float dt)
{
    // An effect whose update answers true is finished, and its slot becomes free.
    for (std::unique_ptr<CTimedParticles>& effect : attachedEffects)
        if (effect && effect->update(dt))
            effect.reset();
}

// Actions that ended free the unit to think at once.
void CUnitInstance::endActions()
{
    if (isNetworkClient())
        return;
    if (!model || !model->isActionPlaying()) {
        playingIdleAction = false;
        // An attack lasts as long as its action. When none is playing, the flag falls, the weapon
        // is told, and the director gets its turn at the next think.
        if (attacking) {
            setAttacking(false);
            if (CWeaponController* active = getActiveWeaponController())
                active->onAttackEnded();
            remainingTimeToThink = 0.0f;
        }
    }
    // Defending ends as soon as the unit is in another behaviour.
    if (!currentBehaviour || currentBehaviour->behaviourId != CBehaviour::DEFEND)
        defending = false;
}

bool CUnitInstance::isBusy()
{
    // An idle action does not make the unit busy, so orders need not wait for it.
    const bool acting = model && model->isActionPlaying() && !playingIdleAction;
    // A driver is busy while the vehicle it steers acts.
    const CWeaponController* weapon = getActiveWeaponController();
    return acting || (weapon && weapon->getActionFlag());
}

void CUnitInstance::expireDestination()
{
    // A time of zero or less means that the destination does not expire.
    if (!destination.enabled || destination.expiryTime <= 0.0f)
        return;
    // Expiry is read on the mission's clock; without a mission manager the destination stays.
    const CMissionManager* missions = game() ? game()->getMissionManager() : nullptr;
    if (!missions || missions->getGameTime() < destination.expiryTime)
        return;
    destination.enabled = false;
    destination.expiryTime = -1.0f;
    remainingTimeToThink = 0.0f;
}

// ---------------------------------------------------------------------------
// Life and death

void CUnitInstance::setLifeAndMana(float newLife, float newMana)
{
    stats.life = newLife;
    stats.mana = newMana;
}

// ---------------------------------------------------------------------------
// Visual states

bool CUnitInstance::set_frozen(int state, float seconds)
{
    // A positive time asks for a gradual change; otherwise the state takes hold at once.
    if (seconds > 0.0f)
        return startVisualTransition(state, seconds);
    // States in between, such as FREEZING or UNPETRIFYING, cannot be set directly and are refused.
    const int named[] = {NORMAL, FROZEN, PETRIFIED, CARBONIZING, DECARBONIZING, ILLUMINATED};
    if (std::find(std::begin(named), std::end(named), state) == std::end(named))
        return false;
    // This factor scales the time given to the model and to movement: 1 is full speed, 0 stands
    // still.
    frozenTime = state == NORMAL ? 1.0f : 0.0f;
    visualState = state;
    if (state == CARBONIZING)
        die(true);
    return true;
}

bool CUnitInstance::startVisualTransition(int state, float seconds)
{
    const auto from = [this](std::initializer_list<int> states) {
        return std::find(states.begin(), states.end(), visualState) != states.end();
    };
    switch (state) {
    case NORMAL:
        if (!from({FREEZING, FROZEN, PETRIFYING, PETRIFIED, ILLUMINATING, ILLUMINATED}))
            return false;
        // What the unit is coming out of decides the state in between: a frozen one unfreezes, an
        // illuminated one loses its light, and the rest unpetrify.
        visualState = from({FREEZING, FROZEN}) ? UNFREEZING : from({ILLUMINATING, ILLUMINATED}) ? UNILLUMINATING
                                                                                            : UNPETRIFYING;
        // A change broken off midway takes only its share of the time: with frozenTime 0.25, a
        // request of 4 seconds lasts 3.
        addTransition(7, 1.0f - frozenTime, seconds * (1.0f - frozenTime));
        return true;
    case FROZEN:
    case ILLUMINATED:
    case PETRIFIED: {
        const int allowedTransition = state == FROZEN ? UNFREEZING : state == ILLUMINATED ? UNILLUMINATING : UNPETRIFYING;
        // Allowed from the normal state or while the same effect is being undone, so a petrified
        // unit cannot be frozen as well.
        if (!from({NORMAL, allowedTransition}))
            return false;
        visualState = state == FROZEN ? FREEZING : state == ILLUMINATED ? ILLUMINATING : PETRIFYING;
        // Only the speed still left has to go: with frozenTime 0.25, a request of 4 seconds lasts
        // 1.
        addTransition(6, frozenTime, seconds * frozenTime);
        return true;
    }
    case CARBONIZING: {
        if (!from({NORMAL}))
            return false;
        visualState = CARBONIZING;
        // The death sets the length; the seconds asked for are not used here.
        const float length = carbonizingDuration();
        addTransition(6, frozenTime, length * frozenTime);
        return true;
    }
    case DECARBONIZING:
        if (!from({NORMAL}))
            return false;
        visualState = DECARBONIZING;
        addTransition(7, frozenTime, seconds * frozenTime);
        // Set after the transition has been given the old value, which its duration is scaled by.
        frozenTime = 0.0f;
        return true;
    default:
        return false;
    }
}

// Carbonizing kills the unit: its death plays the model's carbonizing
// animation when it has one, and the transition lasts as long as the death.
float CUnitInstance::carbonizingDuration()
{
    const CCoreModel* coreModel = model ? &model->getCoreModel() : nullptr;
    const int type = coreModel ? coreModel->getAnimationTypeId("carbonizing") : -1;
    if (type >= 0 && !coreModel->getAnimationType(type).animationIds.empty()) {
        const int animation = coreModel->getRandomAnimation(type);
        // Chosen before the unit dies, so that the death plays this very animation and the
        // duration returned matches it.
        preferredActionId = animation;
        die(true);
        return coreModel->getDuration(animation);
    }
    die(true);
    // Without a carbonizing animation, the length is that of the action the death has just
    // started, or 0 if there is none.
    return model && model->isActionPlaying() ? model->getActionDuration() : 0.0f;
}

void CUnitInstance::addTransition(int kind, float value, float duration)
{
    // The sequencer takes ownership of the transition and is given how long it runs.
    if (CSequencer* sequencer = game() ? game()->getSequencer() : nullptr)
        sequencer->addAction(std::make_unique<CTimedMeshTransition>(this, kind, value), duration, 0.0f);
}

// ---------------------------------------------------------------------------
// Trackers and attached effects

void CUnitInstance::set_tracker(std::unique_ptr<CTracker> newTracker)
{
    tracker = std::move(newTracker);
    // Clearing the tracker is not sent, and a network client does not send what it sets.
    if (!tracker || isNetworkClient())
        return;
    // The others get the tracker as a line of script that finds the unit by its id and sets an
    // equal tracker on it.
    if (CNetSession* session = game() ? game()->getSession() : nullptr)
        session->sendScript(to_net_code() + ":set_tracker(" + tracker->getLuaCode() + ");", -1);
}

void CUnitInstance::setAttachedParticles(int slot, std::unique_ptr<CTimedParticles> effect)
{
    if (slot >= 0 && slot < kAttachedEffects)
        attachedEffects[slot] = std::move(effect);
}

void CUnitInstance::stopAttachedParticles(int slot)
{
    // Only the particles are told to end. The slot stays taken until updateAttachedEffects finds
    // the effect finished.
    if (slot >= 0 && slot < kAttachedEffects && attachedEffects[slot])
        if (CParticleInstance* particles = attachedEffects[slot]->get_particle_instance())
            particles->kill();
}

bool CUnitInstance::hasAttachedParticles(int slot) const
{
    return slot >= 0 && slot < kAttachedEffects && attachedEffects[slot];
}

void CUnitInstance::releaseAttachedEffects()
{
    for (std::unique_ptr<CTimedParticles>& effect : attachedEffects)
        effect.reset();
}

// ---------------------------------------------------------------------------
// Volume events and sides

bool CUnitInstance::throwsEvents() const
{
    if (isNetworkClient())
        return false;
    // One reason is enough: the unit's core, its squadron, or being a player's unit.
    return (core && core->throwEvents) || (squadron && squadron->throwEvents) || (game() && game()->isPlayerUnit(this));
}

void CUnitInstance::updateVolumeEvents()
{
    if (game() && throwsEvents())
        game()->checkUnitVolumes(*this, lastVolumeName);
}

int CUnitInstance::getSquadronSide() const
{
    const CSquadron* own = getSquadron();
    // The squadron's side goes before the unit's own, which counts only while it has no squadron.
    return own ? own->side : side;
}
