/*
 * Runs a unit's bow: choosing where to stand, deciding when a shot is possible, and carrying the
 * shot from draw to release. A shot starts in startAttack, which sets AIMING and the loading
 * behaviour; updateAttack then shows the arrow, holds the draw while a target point is set, and
 * releases. Releasing picks the aim point, launches the projectile and moves to SHOT_FIRED, and
 * the end of the attack brings back READY. Reach, tolerance and reload time come from the bow in
 * the left hand when the unit is set.
 */
#include "game/behaviour/BowController.h"

#include <cmath>
#include <limits>

#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/army/VehicleLink.h"
#include "game/army/VehicleManager.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/level/MissionManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

// Slower than this a target counts as standing: it is not led.
constexpr float kMovingSpeed = 0.01f;
// The bowman keeps this far inside its maximum reach.
constexpr float kReachMargin = 1.0f;

float terrainHeight(const TPoint& point)
{
    return game() ? game()->getTerrainHeight(point) : 0.0f;
}

float degreesToRadians(float degrees)
{
    return degrees * PI_F / 180.0f;
}

} // namespace

const CProp* CBowController::getBow() const
{
    CUnitInstance* unit = getUnit();
    const CProp* prop = unit ? unit->getStats()->getHeldProp(CCoreUnit::LHAND) : nullptr;
    return prop && prop->kind == CProp::LONG_DISTANCE ? prop : nullptr;
}

// The base call comes first because getBow looks the bow up through the unit. Without a bow in the
// left hand, reach, tolerance and reload time keep their earlier values.
void CBowController::setUnit(CUnitInstance* owner)
{
    CWeaponController::setUnit(owner);
    if (const CProp* bow = getBow()) {
        const TLongDistanceData& data = bow->getLongDistanceData();
        setReach(data.min_radius, data.max_radius);
        aimTolerance = data.overture_angle;
        reloadTime = data.latency_time;
    }
}

// Answers NaN when the unit or the enemy is absent. Comparisons with NaN are false, and callers
// word their tests so that this means "no shot" and "far".
float CBowController::enemyDistance() const
{
    const CUnitInstance* unit = getUnit();
    const CUnitInstance* enemy = getEnemy();
    if (!unit || !enemy)
        return std::numeric_limits<float>::quiet_NaN();
    return unit->get_position().distance(enemy->getContactCentre());
}

bool CBowController::isShotPossible() const
{
    const float distance = enemyDistance();
    // Written as a negated range so that NaN fails too; past this line the unit and the enemy are
    // both known to exist.
    if (!(distance > getMinimumReach() && distance < getMaximumReach()))
        return false;
    const CUnitInstance& unit = *getUnit();
    const float turn = angle_difference(unit.get_yaw(), vector2angle(getEnemy()->getContactCentre() - unit.get_position()));
    // A rider must also be turned within its seat's cone: its yaw relative to the vehicle may
    // differ from the shoot yaw by at most the aperture, both already in radians.
    if (const CVehicleLink* link = unit.getVehicleLink())
        if (link->definition && std::fabs(angle_difference(link->definition->shootYaw, link->deltaYaw)) >
                                    link->definition->shootAperture)
            return false;
    // The tolerance is kept in degrees, the turn is in radians: a tolerance of 10 allows about
    // 0.175 to either side.
    return std::fabs(turn) <= degreesToRadians(aimTolerance);
}

bool CBowController::canAttack() const
{
    return isShotPossible();
}

// The negation makes a missing enemy count as far, which keeps think() from changing weapons over
// nothing.
bool CBowController::isEnemyFar() const
{
    return !(enemyDistance() < kNearDistance);
}

// Changes to the short weapon set once an enemy comes closer than kNearDistance. Riders keep the
// bow, and so does a unit whose short set is empty.
void CBowController::think()
{
    CUnitInstance* unit = getUnit();
    if (!unit || !getEnemy() || isEnemyFar() || unit->getVehicleLink())
        return;
    if (!unit->getStats()->getWeaponSet(CCoreUnit::SHORT_WEAPON_SET).empty())
        switchWeaponSet(CCoreUnit::SHORT_WEAPON_SET, false);
}

// Stays put and faces the enemy while it is within reach; otherwise answers a point on the line
// through both, just inside the maximum reach. Without an enemy the unit keeps its place and yaw.
TDestination CBowController::getPursuitDestination()
{
    TDestination destination;
    destination.enabled = true;
    const CUnitInstance* unit = getUnit();
    if (!unit)
        return destination;
    destination.loc = unit->get_position();
    destination.yaw = unit->get_yaw();
    const CUnitInstance* enemy = getEnemy();
    if (!enemy) {
        destination.yaw_type = TDestination::NO_CHANGE_YAW;
        return destination;
    }
    const float distance = enemyDistance();
    TPoint toward = enemy->getContactCentre() - unit->get_position();
    // Flattened before normalizing, so a height difference neither tilts the direction nor
    // shortens the step along the ground.
    toward.y = 0.0f;
    toward.normalize();
    destination.yaw = vector2angle(toward);
    if (distance >= getMinimumReach() && distance <= getMaximumReach()) {
        destination.yaw_type = TDestination::FACE_ENEMY;
        destination.target = getEnemy();
        return destination;
    }
    // One formula serves both cases. With a maximum reach of 20 the goal is 19 away: an enemy at
    // 25 gives a step of 6 forward, one at 3 a step of -16, which backs away.
    destination.loc = unit->get_position() + toward * (distance - (getMaximumReach() - kReachMargin));
    // Backing off, the unit keeps facing the enemy; approaching, it faces where it walks.
    if (distance < getMinimumReach()) {
        destination.yaw_type = TDestination::FACE_ENEMY;
        destination.target = getEnemy();
    } else {
        destination.yaw_type = TDestination::FACE_DEST_LOC;
    }
    return destination;
}

void CBowController::attack()
{
    CUnitInstance* unit = getUnit();
    if (!unit)
        return;
    const CUnitStats& stats = *unit->getStats();
    const int weight = stats.attackRatio + stats.idleRatio;
    // Shoots with a chance of attackRatio in weight, so ratios of 3 and 1 give three tries in
    // four, and only once the reload time has passed. Testing the weight first avoids a remainder
    // by zero.
    if (weight > 0 && randomNumber() % weight < stats.attackRatio && gameTime() - lastShotTime > reloadTime)
        startAttack(SHOT);
    else
        unit->change_to_behaviour(CBehaviour::ON_DESTINATION);
}

void CBowController::startAttack(int mode)
{
    CUnitInstance* unit = getUnit();
    if (!unit)
        return;
    // An earlier attack still being played refuses the new one and drops the preferred action. If
    // nothing plays any more, the state is merely left over and is reset, so the unit cannot stay
    // locked out of attacking.
    if (state != READY) {
        const CModelInstance* model = unit->getModel();
        if (model && model->isActionPlaying()) {
            unit->setPreferredActionId(-1);
            return;
        }
        state = READY;
    }
    setAttackMode(mode);
    if (mode == SHOT) {
        // updateShot does nothing in any other state, so this is what lets the draw lead to a
        // release.
        state = AIMING;
        unit->change_to_behaviour(CBehaviour::LOADING_SHOOT);
        setActionFlag(true);
    } else if (mode == SWING) {
        startSwing();
    }
}

void CBowController::updateAttack(float dt)
{
    if (getAttackMode() == SHOT)
        updateShot();
    else if (getAttackMode() == SWING)
        updateSwing(dt);
}

void CBowController::updateShot()
{
    CUnitInstance* unit = getUnit();
    CModelInstance* model = unit ? unit->getBody() : nullptr;
    if (state != AIMING || !model)
        return;
    // Tested at each update of the draw; showArrow itself returns early once the right hand holds
    // something.
    if (model->getActionProgress() > kArrowShowsAt)
        showArrow();
    // While the aim is held the draw waits on its last frame. One that was
    // not held in time ends, and the mixer may drop it in the update that
    // ends it: it shoots at once.
    if (hasTargetPoint())
        model->lockAction();
    // Two ways to release: the draw has stopped and the target point is gone, or the action is no
    // longer playing, in which case a target point still set does not hold the shot back.
    if ((model->isActionStopped() && !hasTargetPoint()) || !model->isActionPlaying())
        releaseArrow();
}

void CBowController::showArrow()
{
    CUnitInstance& unit = *getUnit();
    CUnitStats& stats = *unit.getStats();
    const CProp* bow = getBow();
    if (!bow || stats.getHeldProp(CCoreUnit::RHAND))
        return;
    const std::string& arrow = bow->getLongDistanceData().projectile;
    stats.equipInSlot(CCoreUnit::RHAND, arrow, game() ? game()->getPropManager() : nullptr);
    if (const CModelInstance* model = unit.getModel())
        stats.bindJoints(model->getCoreModel());
    // Clients show the arrow too; the shot that follows takes it out of
    // their hand as it does here.
    if (game() && !game()->isClient())
        unit.sendWeaponChange(arrow);
}

// Fires and closes the shot. Even when there is no bow or projectile manager to launch with, the
// state, behaviour and reload clock move on, so the unit is not stuck aiming.
void CBowController::releaseArrow()
{
    CUnitInstance& unit = *getUnit();
    if (const CModelInstance* model = unit.getModel())
        unit.getStats()->bindJoints(model->getCoreModel());
    CUnitInstance* target = nullptr;
    // Sets target as well; it stays null for a shot at a bare point, which then alerts nobody and
    // gets no spread.
    TPoint aim = chooseAimPoint(target);
    if (target) {
        target->considerDefending(unit);
        // Only units other than the player's miss by chance; the player's aim is used as it is.
        if (!(game() && game()->isPlayerUnit(&unit)))
            aim = spread(aim, *target);
    }
    const CProp* bow = getBow();
    CProjectileManager* projectiles = game() ? game()->getProjectileManager() : nullptr;
    if (bow && projectiles)
        projectiles->launchFromUnit(unit, aim, *bow);
    state = SHOT_FIRED;
    unit.change_to_behaviour(CBehaviour::AFTER_SHOOT);
    setActionFlag(false);
    // The reload time that attack() checks counts from the release, not from the start of the
    // draw.
    lastShotTime = gameTime();
}

// Other units aim at their enemy, led, or else at the stored target point. The player's unit takes
// its enemy, or the unit it pointed at, but only when facing it within the aim tolerance;
// otherwise the target is cleared and the arrow flies straight ahead.
TPoint CBowController::chooseAimPoint(CUnitInstance*& target) const
{
    const CUnitInstance& unit = *getUnit();
    target = getEnemy();
    if (!(game() && game()->isPlayerUnit(&unit)))
        return target ? leadAim(*target) : getTargetPoint();
    if (!target)
        target = dynamic_cast<CUnitInstance*>(getTargetObject());
    const bool withinTolerance =
        target && std::fabs(angle_difference(unit.get_yaw(), vector2angle(target->getContactCentre() -
                                                                           unit.get_position()))) <=
                      degreesToRadians(aimTolerance);
    if (withinTolerance)
        return leadAim(*target);
    target = nullptr;
    // Straight ahead, as far and as high as the point the player aimed at.
    TPoint ahead = unit.get_position() + angle2vector(unit.get_yaw()) * unit.get_position().distance(getTargetPoint());
    ahead.y = getTargetPoint().y;
    return ahead;
}

TPoint CBowController::spread(const TPoint& aim, const CUnitInstance& target) const
{
    const CProp* bow = getBow();
    if (!bow)
        return aim;
    const TLongDistanceData& data = bow->getLongDistanceData();
    const float error = target.getTranslationSpeed() > 0.0f ? data.accuracy_error_moving : data.accuracy_error;
    // Maps the random number onto -1 to 1: a quarter of RANDOM_MAX gives -0.5, which with an error
    // of 2 shifts the aim by 1 sideways to the shooter's facing.
    const float factor = float(randomNumber()) / float(RANDOM_MAX) * 2.0f - 1.0f;
    return aim + right_of(angle2vector(getUnit()->get_yaw())) * (factor * error);
}

// Answers the point where an arrow shot now would meet the target if it keeps its speed and yaw.
// Where no meeting can be worked out, the present position is used.
TPoint CBowController::leadAim(const CUnitInstance& target) const
{
    TPoint point = target.getContactCentre();
    const float heightAboveGround = point.y - terrainHeight(point);
    // A rider moves with its vehicle, so the vehicle's yaw and speed count.
    const CUnitInstance* mover = target.get_vehicle() ? target.get_vehicle() : &target;
    const CModelInstance* moverModel = mover->getModel();
    const float speed = mover->getTranslationSpeed();
    const CProp* bow = getBow();
    const CUnitInstance* unit = getUnit();
    if (bow && unit && speed > kMovingSpeed && !(moverModel && moverModel->isActionPlaying())) {
        const float angle = mover->get_yaw() - vector2angle(point - unit->get_position());
        const float projectileSpeed = bow->getLongDistanceData().speed;
        // The sine of the angle by which the shot must lead so that its sideways speed matches the
        // target's. Beyond 1 either way the target crosses too fast to be met; the range test also
        // keeps asin defined and turns away NaN.
        const float x = std::sin(angle) / projectileSpeed * speed;
        if (x >= -1.0f && x <= 1.0f) {
            // The rate at which the gap closes along the line of sight. For a target crossing at
            // right angles at speed 6 and an arrow at 10, x is 0.6 and closing is 8; from 40 away
            // that is 5 seconds of flight and a lead of 30. Zero or less means the target outruns
            // the arrow.
            const float closing = projectileSpeed * std::cos(std::asin(x)) - speed * std::cos(angle);
            if (closing > 0.0f) {
                const float flightTime = unit->get_position().distance(point) / closing;
                point = point + angle2vector(mover->get_yaw()) * (speed * flightTime);
            }
        }
    }
    // The led point may lie on higher or lower ground, so the height over the terrain is carried
    // across, and the height of the bone to aim at is added.
    point.y = terrainHeight(point) + heightAboveGround;
    if (const CModelInstance* model = target.getModel())
        point.y += model->getBonePosition(model->getCoreModel().getBoneToAim()).y;
    return point;
}

// An attack end that arrives while still aiming leaves the state alone, so the pending shot can
// still be released.
void CBowController::onAttackEnded()
{
    if (state == SHOT_FIRED)
        state = READY;
}

// Resets from any state. A draw that is cut short therefore never reaches releaseArrow.
void CBowController::onAttackStopped()
{
    state = READY;
    setActionFlag(false);
}

void CBowController::setTargetPoint(const TPoint& point, CSpatialElem* object)
{
    const CUnitInstance* unit = getUnit();
    const auto* target = dynamic_cast<const CUnitInstance*>(object);
    // A unit on foot that points at another unit stores the led point instead of the one given;
    // vehicles and plain points are stored as they come.
    if (unit && !unit->isVehicle() && target)
        CWeaponController::setTargetPoint(leadAim(*target), object);
    else
        CWeaponController::setTargetPoint(point, object);
}

void CBowController::blindAttack()
{
    if (CUnitInstance* unit = getUnit())
        unit->stun(CUnitInstance::STUN_PUSHED_AWAY, 0.0f, angle2vector(unit->get_yaw()));
}

void CBowController::render(TRenderContext& context)
{
    if (getAttackMode() == SWING)
        renderTrails(context);
}

void CBowController::save(CXMLAttributes& attributes) const
{
    CWeaponController::save(attributes);
    attributes.setInt("state", state);
}

// Restores the state directly, without starting a behaviour or setting the action flag here; a
// save without the attribute gives -1.
void CBowController::load(const CXMLAttributes& attributes)
{
    CWeaponController::load(attributes);
    state = attributes.getInt("state", -1);
}
