// How a unit turns a destination into motion: speeds that follow the
// animation blend, turning, the step along the ground, arrival, steering
// with the behaviour table's distances, obstacles through the collision
// grid, fight positioning and the contacts and pushes between units.
#include <algorithm>
#include <cmath>

#include "engine/math/Angles.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/TrackerWorld.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// A chain of pushes stops after this many nested contact passes.
constexpr int kContactPassLimit = 5;
// Steering walks at most this far before it chooses again.
constexpr float kLookAhead = 3.0f;
constexpr float kSteeringReachRadius = 1.0f;
// Obstacle handling puts the point this far off the obstacle (times the
// unit's radius), a little further along the approach, and lets the unit
// stop a little short of it.
constexpr float kObstacleClearance = 1.4f;
constexpr float kApproachPush = 1.7f;
constexpr float kAdjustedReachRadius = 1.2f;
// Contacts are looked for this far around the way (vehicles a little further).
constexpr float kContactMargin = 1.5f;
constexpr float kVehicleContactMargin = 1.0f;
// Sideways runs change behaviour only beyond this turn (5 degrees).
constexpr float kTurnTolerance = 0.0872665f;
constexpr float kArrivalTolerance = 0.01f;
// A unit that faces its target stops once it is within 0.1 of its point.
constexpr float kFacingTargetArrivalSquared = 0.01f;
constexpr float kTimeToThinkAfterSteering = 1.0f;
constexpr float kIdleFadeOutTime = 0.3f;
constexpr float kTrackerIdleActionFadeOut = 0.5f;
// Without a tracker a unit stands where it is this long before it asks again.
constexpr float kStandStillTime = 10.0f;
constexpr float kStandOnDestinationTime = 1.0f;
// The ring around an enemy: two radii, 24 degrees apart, spread a little by
// the place in the squadron.
constexpr float kSurroundNearRadius = 6.0f;
constexpr float kSurroundFarRadius = 8.0f;
constexpr float kSurroundAngleStep = 0.418879f;
constexpr float kSurroundSpread = 0.0625f * 0.5f;
constexpr float kSurroundCloseEnoughSquared = 9.0f;
constexpr float kSurroundTimeToStay = 5.0f;
constexpr float kCrowdRadiusFactor = 4.0f;
constexpr float kCrowdStep = 5.0f;
constexpr float kFightThinkDelay = 0.5f;
// The player's unit counts this much heavier in pushes.
constexpr float kPlayerExtraMass = 0.5f;
// A crash hurts a vehicle that ran at nearly full speed and was held back.
constexpr float kCrashSpeedShare = 0.8f;
constexpr float kCrashHeldBackShare = 0.7f;
constexpr float kNetCorrectionRate = 0.5f;
constexpr float kNetCorrectionMinimumSquared = 0.01f;
constexpr float kEnemyThinkDelay = 0.2f;
// How two units in contact settle it: the unit is pushed back, pushes the
// other aside, is hit by a vehicle, or stops.
constexpr int kContactPushed = 0;
constexpr int kContactPushes = 1;
constexpr int kContactHit = 2;
constexpr int kContactStop = 3;
// A vehicle sees what it runs into this far ahead, within the game's
// collision aperture; a unit run over flies this far.
constexpr float kCollisionConeDepth = 5.0f;
constexpr float kFlingDistance = 6.0f;

TPoint horizontalPart(TPoint v)
{
    v.y = 0.0f;
    return v;
}

float degrees(float radians)
{
    return radians * 180.0f / PI_F;
}

} // namespace

// ---------------------------------------------------------------------------
// Speeds and turning

void CUnitInstance::updateRotationSpeed()
{
    if (!currentAnimation)
        return;
    const float actionTime = model ? model->getActionTime() : -1.0f;
    const bool turningAllowed = actionTime < 0.0f || (actionTime >= currentAnimation->rotationAllowedStart &&
                                                      actionTime <= currentAnimation->rotationAllowedEnd);
    rotationSpeed = turningAllowed ? currentAnimation->velocityY : 0.0f;
}

// The speed follows the cross-fade of the cycles, so a unit speeds up as its
// run blends in.
void CUnitInstance::updateSpeeds()
{
    const float weight = model ? model->getBlendWeight() : 1.0f;
    translationSpeed =
        ((1.0f - weight) * previousTranslationSpeed + weight * desiredTranslationSpeed) * translationSpeedFactor;
}

bool CUnitInstance::turnTowards(float targetYaw, float dt)
{
    const float difference = angle_difference(get_yaw(), targetYaw);
    const float step = rotationSpeed * dt;
    if (difference >= 0.0f) {
        set_yaw(wrap_angle(get_yaw() + std::min(difference, step)));
        return difference <= step;
    }
    if (step >= -difference) {
        set_yaw(wrap_angle(targetYaw));
        return true;
    }
    set_yaw(wrap_angle(get_yaw() - step));
    return false;
}

bool CUnitInstance::turnToCurrentDestination(float dt)
{
    switch (currentDestination.yaw_type) {
    case TDestination::NO_CHANGE_YAW:
        return true;
    case TDestination::FACE_ENEMY:
        if (currentDestination.target)
            return turnTowards(vector2angle(currentDestination.target->get_position() - get_position()), dt);
        return turnTowards(currentDestination.yaw, dt);
    default:
        return turnTowards(currentDestination.yaw, dt);
    }
}

// ---------------------------------------------------------------------------
// The step

bool CUnitInstance::moveStep(float dt)
{
    if (tracker || vehicleLink)
        return false;
    bool arrived = false;
    const TPoint next = nextStepPoint(dt, arrived);
    if (!CTrackerWorld::current().isInsideTerrain(next)) {
        // The ground ends here: a destination beyond it is as near as the
        // unit can come, so it arrives where it stands instead of running at
        // the edge for good.
        const CTrackerWorld& world = CTrackerWorld::current();
        if (destination.enabled && world.isInsideTerrain(get_position()) && !world.isInsideTerrain(destination.loc))
            destination.loc = get_position();
        return true;
    }
    // Steering keeps a bot's way clear of the limiters it may not cross (a
    // player walks where he likes), but a step of an action's own motion (a
    // blow's recoil, a lunge) goes where the animation takes it: carried
    // across, a bot could never steer back, nor an enemy on the other side
    // come to it.
    if (model && model->isActionPlaying() && isHeldByBotLimiter(get_position(), next))
        return false;
    set_position(next);
    collisionPassCounter = 0;
    checkUnitContacts(getMass(), nullptr);
    return arrived;
}

TPoint CUnitInstance::nextStepPoint(float dt, bool& arrived)
{
    const TPoint& here = get_position();
    if (model && model->isActionPlaying()) {
        TMatrix turn;
        turn.setRotationY(get_yaw());
        arrived = false;
        return here + model->getRootMotion().transformed(turn);
    }
    const float step = dt * translationSpeed;
    switch (currentDestination.yaw_type) {
    case TDestination::ROT_VEH_RUN:
    case TDestination::ROT_VEH:
        arrived = true;
        return applyNetCorrection(here + angle2vector(get_yaw()) * step, dt);
    case TDestination::NO_POS:
        arrived = true;
        return here;
    default: {
        const TPoint toGo = horizontalPart(currentDestination.loc - here);
        const float distance = toGo.length();
        const float walked = std::min(step, distance);
        arrived = distance - walked <= currentDestination.reach_radius;
        return distance > 0.0f ? here + toGo * (walked / distance) : here;
    }
    }
}

// Clients catch up with the server's position a share at a time.
TPoint CUnitInstance::applyNetCorrection(const TPoint& point, float dt)
{
    if (!isNetworkClient())
        return point;
    const TPoint correction = horizontalPart(netCorrection);
    if (correction * correction <= kNetCorrectionMinimumSquared)
        return point;
    const TPoint share = correction * std::min(1.0f, kNetCorrectionRate * dt);
    netCorrection = netCorrection - share;
    return point + share;
}

void CUnitInstance::moveUpdate(float dt)
{
    updateRotationSpeed();
    if (vehicleLink) {
        if (isDriving()) {
            const float before = get_yaw();
            turnToCurrentDestination(dt);
            vehicleLink->deltaYaw += angle_difference(before, get_yaw());
        }
        return;
    }
    lastDisplacement = getDisplacement();
    updateSpeeds();
    const TPoint start = get_position();
    const bool arrived = moveStep(dt);
    const TPoint stepEnd = get_position();
    const bool turned = turnToCurrentDestination(dt);
    const bool moved = stepEnd.x != start.x || stepEnd.y != start.y || stepEnd.z != start.z;
    if (getDirectorType() == CUnitDirector::NET_DETAILED) {
        if (moved)
            reRegister();
        return;
    }
    if (!attacking && !defending)
        checkArrival(arrived, turned);
    if (horizontalPart(getContactCentre() - contactRefreshPoint).length() > contactRefreshRadius)
        refreshContactCandidates(currentDestination.loc);
    if (!moved)
        return;
    if (canCollide()) {
        const bool blocked = collideWithObstacles();
        reRegister();
        if (blocked)
            takeCrashDamage(dt, start, stepEnd);
    }
    updateVolumeEvents();
}

void CUnitInstance::reRegister()
{
    CTrackerWorld::current().updateElemPosition(*this);
    centreBoundingSphere();
}

bool CUnitInstance::collideWithObstacles()
{
    CCollisionGrid* grid = game() ? game()->getCollisionGrid() : nullptr;
    if (!grid || !grid->hasCells())
        return false;
    const bool blocked = grid->collide(*this);
    centreBoundingSphere();
    return blocked;
}

bool CUnitInstance::isRunning() const
{
    const int behaviour = currentBehaviour ? currentBehaviour->behaviourId : int(CBehaviour::NONE);
    return behaviour == CBehaviour::LONG_DISTANCE || behaviour == CBehaviour::RUN_FRONT_LEFT ||
           behaviour == CBehaviour::RUN_FRONT_RIGHT;
}

// A light vehicle that ran at nearly full speed into a wall that hurts, and
// was held back by it, takes its definition's impact damage.
void CUnitInstance::takeCrashDamage(float dt, const TPoint& stepStart, const TPoint& stepEnd)
{
    const CCollisionShape* wall = game()->getCollisionGrid()->getLastCollisionShape();
    if (!wall || !wall->isDamaging() || !isLightVehicle() || !isRunning() || dt <= 0.0f)
        return;
    if (horizontalPart(lastDisplacement).length() / dt < kCrashSpeedShare * translationSpeed)
        return;
    const float intended = horizontalPart(stepEnd - stepStart).length();
    const float done = horizontalPart(get_position() - stepStart).length();
    if (done < kCrashHeldBackShare * intended)
        receiveDamage(getImpactDamage(), wrap_angle(get_yaw() - PI_F), nullptr);
}

// ---------------------------------------------------------------------------
// Arrival

void CUnitInstance::checkArrival(bool arrived, bool turned)
{
    if (!arrived || !turned)
        return;
    if (destination.enabled && destination.yaw_type != TDestination::ROT_VEH_RUN &&
        destination.yaw_type != TDestination::ROT_VEH) {
        // Measured on the ground's plane: trackers and formations place
        // points without the height of the ground under them.
        if (get_position().distancexz(destination.loc) <= destination.reach_radius) {
            needToMove = false;
            if (!waitingOnDestination) {
                timeAtDestination = 0.0f;
                waitingOnDestination = true;
            }
            if (timeAtDestination < destination.time_to_stay) {
                change_to_behaviour(CBehaviour::ON_DESTINATION);
            } else {
                const int type = getDirectorType();
                if ((type == CUnitDirector::FORCE_ORDER || type == CUnitDirector::PANIC) && !destination.adjusted) {
                    setEnemy(nullptr);
                    if (CNetSession* session = game() ? game()->getSession() : nullptr)
                        session->installDirector(this, CUnitDirector::IDLE);
                    else
                        set_director(CUnitDirector::IDLE);
                }
                destination.enabled = false;
                waitingOnDestination = false;
                if (CUnitInstance* rider = isVehicle() ? get_rider() : nullptr) {
                    TDestination riderDestination = rider->getDestination();
                    riderDestination.enabled = false;
                    rider->setDestination(riderDestination);
                    rider->setRemainingTimeToThink(0.0f);
                    return;
                }
            }
        } else {
            currentDestination.enabled = false;
            waitingOnDestination = false;
        }
    }
    remainingTimeToThink = 0.0f;
}

// ---------------------------------------------------------------------------
// Steering

int CUnitInstance::runBehaviourForAngle(float degrees)
{
    if (std::fabs(degrees) <= 45.0f)
        return CBehaviour::LONG_DISTANCE;
    if (degrees >= 45.0f && degrees <= 135.0f)
        return CBehaviour::RUN_LEFT;
    if (degrees >= -135.0f && degrees <= -45.0f)
        return CBehaviour::RUN_RIGHT;
    return CBehaviour::RUN_BACK;
}

void CUnitInstance::steerToDestination()
{
    if (playingIdleAction && model && model->isActionPlaying()) {
        model->stopAction(kIdleFadeOutTime);
        playingIdleAction = false;
    }
    remainingTimeToThink = kTimeToThinkAfterSteering;
    if (!destination.enabled || tracker || isDriving())
        return;
    if (vehicleLink) {
        steerPassenger();
        return;
    }
    switch (destination.yaw_type) {
    case TDestination::ROT_VEH_RUN:
    case TDestination::ROT_VEH:
        steerAlongFacing();
        break;
    case TDestination::FACE_ENEMY_ORBIT:
        steerFacingTarget();
        break;
    default:
        steerToPoint();
        if (destination.yaw_type == TDestination::USE_DEST_YAW)
            blendYawTowardDestination();
        break;
    }
    refreshContactCandidates(currentDestination.loc);
}

// A passenger faces its target, or rides facing the vehicle's way.
void CUnitInstance::steerPassenger()
{
    currentDestination.enabled = true;
    currentDestination.target = destination.target;
    if (destination.target) {
        currentDestination.yaw_type = TDestination::FACE_ENEMY;
        return;
    }
    const CUnitInstance* vehicle = get_vehicle();
    currentDestination.yaw = vehicle ? vehicle->get_yaw() : get_yaw();
    currentDestination.yaw_type = TDestination::NO_POS;
}

void CUnitInstance::steerAlongFacing()
{
    currentDestination = destination;
    const float difference = angle_difference(get_yaw(), destination.yaw);
    const bool frontRuns = destination.yaw_type == TDestination::ROT_VEH_RUN;
    if (difference > kTurnTolerance)
        change_to_behaviour(frontRuns ? CBehaviour::RUN_FRONT_LEFT : CBehaviour::RUN_LEFT);
    else if (difference < -kTurnTolerance)
        change_to_behaviour(frontRuns ? CBehaviour::RUN_FRONT_RIGHT : CBehaviour::RUN_RIGHT);
}

void CUnitInstance::steerFacingTarget()
{
    const TPoint& here = get_position();
    const float towardTarget =
        destination.target ? vector2angle(destination.target->get_position() - here) : destination.yaw;
    const float difference = angle_difference(get_yaw(), towardTarget);
    const float threshold = behavioursTable ? behavioursTable->selfRotationThresholdBots : PI_F * 0.5f;
    int behaviour;
    if (std::fabs(difference) > threshold) {
        currentDestination.loc = here;
        behaviour = difference > 0.0f ? CBehaviour::SELF_ROTATION_LEFT : CBehaviour::SELF_ROTATION_RIGHT;
    } else {
        currentDestination = destination;
        const TPoint toGo = horizontalPart(destination.loc - here);
        behaviour = toGo * toGo < kFacingTargetArrivalSquared
                        ? int(CBehaviour::ON_DESTINATION)
                        : runBehaviourForAngle(degrees(angle_difference(get_yaw(), vector2angle(toGo))));
    }
    currentDestination.enabled = true;
    currentDestination.target = destination.target;
    currentDestination.yaw_type = TDestination::FACE_ENEMY;
    change_to_behaviour(behaviour);
}

void CUnitInstance::steerToPoint()
{
    const TPoint& here = get_position();
    currentDestination.enabled = true;
    currentDestination.target = destination.target;
    currentDestination.reach_radius = kSteeringReachRadius;
    currentDestination.yaw_type = destination.yaw_type;
    currentDestination.adjusted = false;
    needToMove = true;
    const TPoint toGo = horizontalPart(destination.loc - here);
    const float distance = toGo.length();
    const float direction = distance > 0.0f ? vector2angle(toGo) : get_yaw();
    const float threshold = behavioursTable ? behavioursTable->selfRotationThresholdBots : PI_F * 0.5f;
    const float shortDistance = behavioursTable ? behavioursTable->shortDistance : 0.3f;
    const float aproximation = behavioursTable ? behavioursTable->aproximation : 2.0f;
    const bool facesLocation = destination.yaw_type == TDestination::FACE_DEST_LOC;
    const auto turnOnTheSpot = [](float difference) {
        return difference > 0.0f ? CBehaviour::SELF_ROTATION_LEFT : CBehaviour::SELF_ROTATION_RIGHT;
    };
    const float offCourse = angle_difference(get_yaw(), direction);
    if (facesLocation && std::fabs(offCourse) > threshold && distance > shortDistance) {
        currentDestination.loc = here;
        currentDestination.yaw = direction;
        change_to_behaviour(turnOnTheSpot(offCourse));
        return;
    }
    int behaviour;
    if (distance < kArrivalTolerance || distance < destination.reach_radius) {
        currentDestination.loc = destination.loc;
        currentDestination.yaw = destination.yaw;
        currentDestination.reach_radius = destination.reach_radius;
        const float offYaw = angle_difference(get_yaw(), destination.yaw);
        behaviour = facesLocation && std::fabs(offYaw) > threshold ? turnOnTheSpot(offYaw)
                                                                     : int(CBehaviour::ON_DESTINATION);
        needToMove = false;
    } else if (!destination.adjusted && distance < shortDistance) {
        currentDestination.loc = destination.loc;
        currentDestination.yaw = destination.yaw;
        behaviour = CBehaviour::SHORT_DISTANCE;
    } else if (!destination.adjusted && distance < aproximation) {
        currentDestination.loc = destination.loc;
        currentDestination.yaw = direction;
        adjustDestination(currentDestination, false);
        behaviour = currentDestination.isBehind(here, get_yaw()) ? CBehaviour::STEP_BACK : CBehaviour::APROXIMATION;
    } else {
        currentDestination.loc = here + toGo * (std::min(distance, kLookAhead) / distance);
        currentDestination.yaw = direction;
        adjustDestination(currentDestination, false);
        behaviour = currentDestination.isBehind(here, get_yaw()) ? CBehaviour::RUN_BACK : CBehaviour::LONG_DISTANCE;
    }
    change_to_behaviour(behaviour);
}

// The unit turns toward the destination's facing as it closes in on it.
void CUnitInstance::blendYawTowardDestination()
{
    const float fromUnit = horizontalPart(get_position() - destination.loc) * horizontalPart(get_position() - destination.loc);
    const TPoint ahead = horizontalPart(currentDestination.loc - destination.loc);
    const float fromNext = ahead * ahead;
    if (fromUnit > fromNext) {
        const float share = fromNext / fromUnit;
        currentDestination.yaw = (1.0f - share) * destination.yaw + share * get_yaw();
    } else {
        currentDestination.yaw = destination.yaw;
    }
}

// ---------------------------------------------------------------------------
// Destinations

void CUnitInstance::refreshDestination()
{
    if (destination.enabled) {
        std::vector<CUnitInstance*> near;
        if (CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr)
            grid->collectInCircle(destination.loc, getRadius(), TExcludeUnitFilter{this}, false, near);
        if (!near.empty())
            adjustDestination(destination, true);
        return;
    }
    // The destination before this one is done: the unit waits on it no more.
    waitingOnDestination = false;
    if (destinationTracker) {
        destinationTracker->update(*this);
        destination = destinationTracker->getDestination();
    } else {
        stopAtCurrentPosition(kStandStillTime);
    }
    adjustDestination(destination, true);
    CUnitInstance* vehicle = isDriving() ? get_vehicle() : nullptr;
    const TPoint& reference = vehicle ? vehicle->get_position() : get_position();
    if (reference.distancexz(destination.loc) < kArrivalTolerance)
        destination.time_to_stay = kStandOnDestinationTime;
    if (vehicle) {
        vehicle->setDestination(destination);
        vehicle->setRemainingTimeToThink(0.0f);
    }
}

void CUnitInstance::setPursuitDestination()
{
    if (CWeaponController* controller = getActiveWeaponController())
        destination = controller->getPursuitDestination();
    adjustDestination(destination, true);
}

void CUnitInstance::adjustDestination(TDestination& dest, bool searchUnits)
{
    const TPoint& here = get_position();
    TPoint point = dest.loc;
    findFreeSpot(point, searchUnits);
    TCollisionHit hit;
    // The way round passes beside the obstacle's corner the probe names.
    if (probeObstacles(here, point, hit)) {
        point = hit.steeringPoint + hit.normal * (getRadius() * kObstacleClearance);
        TPoint approach = horizontalPart(point - here);
        if (approach.length() > 0.0f) {
            approach.normalize();
            point = point + approach * kApproachPush;
        }
        dest.reach_radius = kAdjustedReachRadius;
        if (probeObstacles(here, point, hit))
            point = hit.steeringPoint + hit.normal * (getRadius() * kObstacleClearance);
        const bool atUnit = point.x == here.x && point.z == here.z;
        dest.yaw = atUnit ? get_yaw() : vector2angle(point - here);
        dest.adjusted = true;
    }
    dest.loc = point;
}

void CUnitInstance::findFreeSpot(TPoint& point, bool searchUnits) const
{
    const CCollisionGrid* collisionGrid = game() ? game()->getCollisionGrid() : nullptr;
    if (const CCollisionGrid::VShapes* bucket = collisionGrid ? collisionGrid->bucketAt(point) : nullptr) {
        for (const CCollisionShape* shape : *bucket) {
            const CPolygonShape* polygon = dynamic_cast<const CPolygonShape*>(shape);
            if (polygon && polygon->isBotLimiter())
                continue;
            TPoint free;
            if (!shape->findFreePosition(this, point, getRadius(), free)) {
                point = free;
                return;
            }
        }
    }
    CUnitGrid* unitGrid = game() ? game()->getUnitGrid() : nullptr;
    if (!searchUnits || !unitGrid)
        return;
    const CUnitInstance* excluded = vehicleLink ? get_vehicle() : this;
    std::vector<CUnitInstance*> near;
    unitGrid->collectInCircle(point, getRadius(), TExcludeUnitFilter{excluded}, false, near);
    // The unit's own enemy and those riding it are what it closes on: its
    // reach is counted from their bodies, so they never stop it short.
    const CUnitInstance* mount = enemy && !enemy->isVehicle() ? enemy->get_vehicle() : enemy;
    near.erase(std::remove_if(near.begin(), near.end(),
                              [&](const CUnitInstance* other) {
                                  return other == this || other == enemy ||
                                         (mount && (other == mount || other->get_vehicle() == mount));
                              }),
               near.end());
    if (near.empty())
        return;
    const TPoint back = horizontalPart(get_position() - point);
    const float distance = back.length();
    const float clearance = 2.0f * (near.front()->getRadius() + getRadius());
    point = distance <= clearance ? get_position() : point + back * (clearance / distance);
}

bool CUnitInstance::probeObstacles(const TPoint& from, const TPoint& to, TCollisionHit& hit) const
{
    const CCollisionGrid* grid = game() ? game()->getCollisionGrid() : nullptr;
    if (!grid || !grid->hasCells())
        return false;
    const bool pullsOver = squadron && squadron->pullOverBotLimiters;
    return grid->findObstacleOnRoute(from, to, hit, pullsOver);
}

bool CUnitInstance::isHeldByBotLimiter(const TPoint& from, const TPoint& to) const
{
    const CCollisionGrid* grid = game() ? game()->getCollisionGrid() : nullptr;
    if (!grid || !grid->hasCells() || (squadron && squadron->pullOverBotLimiters))
        return false;
    TCollisionHit hit;
    return grid->findBotLimiterOnRoute(from, to, hit);
}

void CUnitInstance::stopAtCurrentPosition(float seconds)
{
    CUnitInstance* vehicle = isDriving() ? get_vehicle() : nullptr;
    const CUnitInstance& body = vehicle ? *vehicle : *this;
    TDestination here;
    here.enabled = true;
    here.loc = body.get_position();
    here.yaw = body.get_yaw();
    here.yaw_type = TDestination::NO_CHANGE_YAW;
    here.time_to_stay = seconds;
    destination = here;
    currentDestination = here;
    if (vehicle)
        vehicle->setDestination(here);
}

void CUnitInstance::set_destination_tracker(std::unique_ptr<CUnitDestinationTracker> newTracker)
{
    if (newTracker && newTracker->isOwned())
        newTracker = newTracker->clone();
    destinationTracker = newTracker ? newTracker.release()->adopt() : nullptr;
    destination.enabled = false;
    waitingOnDestination = false;
    if (playingIdleAction && model && model->isActionPlaying()) {
        model->stopAction(kTrackerIdleActionFadeOut);
        playingIdleAction = false;
    }
}

void CUnitInstance::setPointDestinationTracker()
{
    set_destination_tracker(std::make_unique<CPointDestination>(get_position(), get_yaw()));
}

void CUnitInstance::setRandomThinkDelay(float factor)
{
    remainingTimeToThink = float(randomNumber()) / float(RANDOM_MAX) * factor;
}

// ---------------------------------------------------------------------------
// Fight positioning

void CUnitInstance::setOrbitDestination()
{
    if (!enemy)
        return;
    // The remainders keep the dividend's sign: a unit without a place (-1)
    // takes the slot before the first.
    const int slot = (placeIndex * 113) % 16;
    const float radius = (slot % 2 != 0 ? kSurroundNearRadius : kSurroundFarRadius) +
                         float((placeIndex * 167) % 17) * kSurroundSpread;
    const TPoint offset = angle2vector(float(slot) * kSurroundAngleStep) * radius;
    const TPoint spot = enemy->get_position() + offset;
    const TPoint toSpot = horizontalPart(spot - get_position());
    if (toSpot * toSpot > kSurroundCloseEnoughSquared) {
        destination.loc = spot;
        destination.yaw = vector2angle(offset * -1.0f);
        destination.yaw_type = TDestination::FACE_DEST_LOC;
        destination.target = nullptr;
    } else {
        destination.loc = get_position();
        destination.yaw_type = TDestination::FACE_ENEMY;
        destination.target = enemy;
    }
    destination.reach_radius = kSteeringReachRadius;
    destination.time_to_stay = kSurroundTimeToStay;
    destination.adjusted = false;
    destination.enabled = true;
    adjustDestination(destination, true);
}

void CUnitInstance::attackEnemy()
{
    if (!enemy)
        return;
    if ((attacking || defending) && remainingTimeToThink < 0.0f) {
        postponeThinkForAction();
        return;
    }
    CWeaponController* controller = getActiveWeaponController();
    TPoint away;
    if (enemy->getEnemy() != this || !separationPoint(away)) {
        if (controller) {
            controller->attack();
            controller->fillCurrentDestination(currentDestination);
        }
    } else {
        // The steering's way out of the crowd is the current destination:
        // the weapon's own place would hold the unit where it stands, crowded,
        // thinking again at once and never striking.
        destination.loc = away;
        destination.yaw_type = TDestination::FACE_ENEMY;
        destination.target = enemy;
        destination.enabled = true;
        steerToDestination();
    }
    if (remainingTimeToThink <= 0.0f)
        remainingTimeToThink = kFightThinkDelay;
}

TPoint CUnitInstance::crowdOffset() const
{
    CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (!grid)
        return TPoint();
    std::vector<CUnitInstance*> near;
    const CUnitInstance* self = this;
    const CUnitInstance* foe = enemy;
    grid->collectInCircle(get_position(), kCrowdRadiusFactor * getRadius(),
                          [self, foe](const CUnitInstance& unit) {
                              return &unit != self && &unit != foe && unit.canCollide();
                          },
                          false, near);
    const int attackers = attackersCount + (enemy ? enemy->attackersCount : 0);
    if (int(near.size()) <= attackers)
        return TPoint();
    TPoint sum;
    for (const CUnitInstance* unit : near)
        sum = sum + horizontalPart(unit->get_position() - get_position());
    return sum * (1.0f / float(near.size()));
}

bool CUnitInstance::separationPoint(TPoint& point) const
{
    TPoint offset = crowdOffset();
    const float length = offset.length();
    if (length < kArrivalTolerance)
        return false;
    point = get_position() - offset * (kCrowdStep / length);
    return true;
}

// ---------------------------------------------------------------------------
// Unit contacts

bool CUnitInstance::canCollide() const
{
    return !has_died() && !tracker && !vehicleLink;
}

float CUnitInstance::getMass() const
{
    const float mass = core ? core->mass : 0.0f;
    return game() && game()->isPlayerUnit(this) ? mass + kPlayerExtraMass : mass;
}

void CUnitInstance::refreshContactCandidates(const TPoint& point)
{
    const TPoint centre = getContactCentre();
    TPoint middle = (centre + point) * 0.5f;
    float margin = kContactMargin;
    if (isVehicle()) {
        middle = centre + angle2vector(get_yaw()) * (translationSpeed * 0.5f);
        margin += kVehicleContactMargin;
    }
    const float reach = std::max(horizontalPart(middle - centre).length(), margin + getRadius());
    contactRefreshPoint = middle;
    contactRefreshRadius = reach;
    contactCandidates.clear();
    CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (!grid)
        return;
    const CUnitInstance* self = this;
    const CUnitInstance* ownVehicle = get_vehicle();
    grid->collectInCircle(middle, reach,
                          [self, ownVehicle](const CUnitInstance& unit) {
                              return &unit != self && &unit != ownVehicle && unit.canCollide();
                          },
                          false, contactCandidates);
}

bool CUnitInstance::checkUnitContacts(float mass, CUnitInstance* ignored)
{
    collided = false;
    if (++collisionPassCounter > kContactPassLimit)
        return true;
    if (game() && !game()->collisionsUnits)
        return false;
    contactCandidates.erase(std::remove_if(contactCandidates.begin(), contactCandidates.end(),
                                           [](const CUnitInstance* unit) {
                                               return unit->has_died() || unit->getVehicleLink();
                                           }),
                            contactCandidates.end());
    // Pushes may reach back into this unit's list: walk it by index.
    for (size_t i = 0; i < contactCandidates.size(); ++i) {
        CUnitInstance* other = contactCandidates[i];
        if (other == ignored || !contactWith(*other, mass))
            continue;
        if (enemy && other->is_my_enemy(*this) && canEngage(*other) == 1 &&
            horizontalPart(other->get_position() - get_position()).length() <
                horizontalPart(enemy->get_position() - get_position()).length()) {
            remainingTimeToThink = 0.0f;
            other->setRandomThinkDelay(kEnemyThinkDelay);
        }
    }
    return collided;
}

bool CUnitInstance::contactWith(CUnitInstance& other, float mass)
{
    const float ownRadius = getContactRadiusAgainst(other);
    const float otherRadius = other.getContactRadiusAgainst(*this);
    const TPoint between = horizontalPart(other.getContactCentre() - getContactCentre());
    if (between.length() >= ownRadius + otherRadius)
        return false;
    if (between * horizontalPart(getDisplacement()) < 0.0f)
        return false;
    collided = true;
    resolveContact(other, mass, ownRadius, otherRadius);
    return true;
}

void CUnitInstance::resolveContact(CUnitInstance& other, float mass, float ownRadius, float otherRadius)
{
    const bool canPush = !game() || game()->canPushUnits;
    int state = mass >= other.getMass() && canPush ? kContactPushes : kContactPushed;
    if (isLightVehicle() && is_my_enemy(other))
        state = lightVehicleContact(other, state);
    const float touching = ownRadius + otherRadius;
    switch (state) {
    case kContactPushed:
        placeTouching(other, touching);
        break;
    case kContactPushes:
        other.placeTouching(*this, touching);
        other.markPushed();
        other.collisionPassCounter = collisionPassCounter;
        other.checkUnitContacts(mass - other.getMass(), this);
        other.reRegister();
        break;
    case kContactHit:
        receiveDamage(other.getImpactDamage(), vector2angle(other.get_position() - get_position()), &other);
        break;
    default:
        change_to_behaviour(CBehaviour::ON_DESTINATION);
        break;
    }
}

// Light vehicles run down what stands in their way and crash into each
// other; what a vehicle sees coming (in its cone) it can hit back.
int CUnitInstance::lightVehicleContact(CUnitInstance& other, int state)
{
    const bool running = isRunning();
    if (other.isLightVehicle()) {
        const bool hit = other.isRunning() && other.sees(*this);
        if (running && sees(other)) {
            runOver(other);
            return hit ? kContactHit : kContactStop;
        }
        return hit ? kContactHit : state;
    }
    if (other.isVehicle())
        return other.isRunning() ? state : running ? kContactStop : kContactPushed;
    if (running && other.sees(*this))
        runOver(other);
    return state;
}

bool CUnitInstance::sees(const CUnitInstance& other) const
{
    const TPoint toOther = horizontalPart(other.get_position() - get_position());
    const float aperture = (game() ? game()->getCollisionAperture() : 130.0f) * PI_F / 180.0f;
    return toOther.length() <= kCollisionConeDepth &&
           std::fabs(angle_difference(get_yaw(), vector2angle(toOther))) <= aperture * 0.5f;
}

// The run-over unit is flung along the vehicle's way; a vehicle run over
// loses its riders instead.
void CUnitInstance::runOver(CUnitInstance& other)
{
    other.stopAttack();
    const TPoint away = horizontalPart(other.get_position() - get_position());
    other.receiveDamage(getImpactDamage(), vector2angle(away * -1.0f), this);
    if (CVehicleInstance* vehicle = dynamic_cast<CVehicleInstance*>(&other)) {
        vehicle->detachAll();
        return;
    }
    const float length = away.length();
    const TPoint direction = length > 0.0f ? away * (1.0f / length) : angle2vector(get_yaw());
    TPoint landing = other.getContactCentre() + direction * kFlingDistance;
    // It is not flung across a limiter it may not cross (it falls where it
    // stood), nor into an obstacle (it falls beside it): a unit that stands
    // there could never come out, nor an enemy's blade reach it.
    if (other.isHeldByBotLimiter(other.getContactCentre(), landing))
        landing = other.getContactCentre();
    other.findFreeSpot(landing, false);
    landing.y = game() ? game()->getTerrainHeight(landing) : landing.y;
    const float arc = 1.0f + 3.0f * float(randomNumber()) / float(RANDOM_MAX);
    const float speed = 6.0f + 3.0f * float(randomNumber()) / float(RANDOM_MAX);
    other.set_tracker(std::make_unique<CProjectileTracker>(other.getContactCentre(), landing, arc, speed));
}

void CUnitInstance::markPushed()
{
    if (pushed)
        return;
    pushed = true;
    if (CArmyManager* army = CArmyManager::current())
        army->notePushed(*this);
}

void CUnitInstance::placeTouching(const CUnitInstance& other, float distance)
{
    const TPoint centre = getContactCentre();
    TPoint away = horizontalPart(centre - other.getContactCentre());
    const float length = away.length();
    // Exactly on top of each other: step aside along the facing.
    away = length > 0.0f ? away * (1.0f / length) : angle2vector(get_yaw() + PI_F * 0.5f);
    const TPoint moved = other.getContactCentre() + away * distance;
    TPoint placed = get_position() + horizontalPart(moved - centre);
    // A push never carries a unit across a limiter it may not cross, nor
    // leaves it inside an obstacle: a unit that stands still never meets
    // the obstacles again, and no enemy's blade could reach it there.
    if (isHeldByBotLimiter(get_position(), placed))
        return;
    setClippedPosition(placed);
    if (canCollide())
        collideWithObstacles();
    centreBoundingSphere();
}
