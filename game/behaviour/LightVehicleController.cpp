#include "game/behaviour/LightVehicleController.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Destination.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelInstance.h"

namespace {

// The enemy is anticipated this many seconds ahead along its way.
constexpr float kLeadSeconds = 0.2f;
// Further than this from the aim point, the pass side follows how vehicle
// and enemy head relative to each other; closer, it stays.
constexpr float kSideChoiceDistance = 20.0f;
// The vehicle must head within this of the pass point for the pilot to
// strike (20 degrees).
constexpr float kStrikeAlignment = 0.349066f;
// While charging, pilot and vehicle decide again this soon.
constexpr float kChargeThinkDelay = 0.2f;
// After an attack order the vehicle keeps its course this long.
constexpr float kAttackThinkDelay = 0.7f;
// The pilot may strike while the enemy is at least this far ahead.
constexpr float kStrikeAhead = 5.0f;
// A strike pass ends once the enemy is this far behind...
constexpr float kPassedBehind = -1.0f;
// ... and the run through once it is this far behind.
constexpr float kTurnBehind = -5.0f;
// How far ahead along its facing a vehicle running through aims.
constexpr float kRunOn = 50.0f;
// The turn-about: a little less than half a turn either way, short and
// sharp on the spot or a wide one at the gallop.
constexpr float kTurnAboutYaw = 3.1241f;
constexpr float kSharpTurnThinkDelay = 1.5f;
constexpr float kWideTurnThinkDelay = 3.5f;
// The swing mode of a pilot's strike.
constexpr int kSwingMode = 1;
// A vehicle this near the end of its course during a pass or a run through
// has been stopped short: its course always lies far beyond the enemy.
constexpr float kStoppedShort = 2.0f;
// A vehicle that stands this long while it charges is held up (it runs into
// an obstacle, or a crowd holds it).
constexpr float kHeldUpTime = 3.0f;

bool randomHalf()
{
    return randomNumber() % 2 == 0;
}

TPoint normalisedOrZero(TPoint v)
{
    v.normalize();
    return v;
}

} // namespace

void CLightVehicleController::setUnit(CUnitInstance* owner)
{
    CWeaponController::setUnit(owner);
    vehicle = owner;
}

void CLightVehicleController::setEnemy(CUnitInstance* target)
{
    CWeaponController::setEnemy(target);
    state = APPROACH;
    chooseRandomSide();
    if (!vehicle)
        return;
    if (target)
        sideDistance = (vehicle->get_radius() + target->get_radius()) * kSideDistanceFactor;
    // The charge starts afresh: standing until now held nothing up.
    vehicle->stoodStillFor(0.0f);
}

void CLightVehicleController::chooseRandomSide()
{
    side = randomNumber() % 3;
}

float CLightVehicleController::enemyAhead() const
{
    const CUnitInstance* enemy = getEnemy();
    if (!enemy || !vehicle)
        return 0.0f;
    return (enemy->get_position() - vehicle->get_position()) * angle2vector(vehicle->get_yaw());
}

bool CLightVehicleController::stoppedShort() const
{
    const TDestination& course = vehicle->getDestination();
    return !course.enabled || vehicle->get_position().distancexz(course.loc) < kStoppedShort;
}

bool CLightVehicleController::heldUp()
{
    return stoppedShort() || vehicle->stoodStillFor(kHeldUpTime);
}

// A vehicle standing still passes nobody: its pilot does not wait for the
// enemy to come by.
bool CLightVehicleController::canAttack() const
{
    return state == STRIKE_PASS && enemyAhead() >= kStrikeAhead && !stoppedShort();
}

TDestination CLightVehicleController::getPursuitDestination()
{
    if (!vehicle || !getEnemy()) {
        TDestination stay = vehicle ? vehicle->getDestination() : TDestination();
        stay.enabled = true;
        return stay;
    }
    switch (state) {
    case STRIKE_PASS:
        return strikePass();
    case RUN_THROUGH:
        return runThrough();
    case TURN_ABOUT:
        return turnAbout();
    default:
        return approach();
    }
}

TPoint CLightVehicleController::anticipateEnemy() const
{
    const CUnitInstance& enemy = *getEnemy();
    const CModelInstance* model = enemy.getModel();
    if (model && model->isActionPlaying())
        return enemy.get_position();
    return enemy.get_position() + angle2vector(enemy.get_yaw()) * (enemy.getTranslationSpeed() * kLeadSeconds);
}

TPoint CLightVehicleController::passPoint(const TPoint& direction) const
{
    if (side == PASS_STRAIGHT)
        return aimPoint;
    const TPoint across = normalisedOrZero(side == PASS_LEFT ? right_of(direction) : left_of(direction));
    return aimPoint + across * sideDistance;
}

TDestination CLightVehicleController::approach()
{
    aimPoint = anticipateEnemy();
    const TPoint toAim = aimPoint - vehicle->get_position();
    const float distance = toAim.length();
    const TPoint direction = normalisedOrZero(toAim);
    if (distance > kSideChoiceDistance && side != PASS_STRAIGHT)
        side = angle_difference(vehicle->get_yaw(), getEnemy()->get_yaw()) < 0.0f ? PASS_RIGHT : PASS_LEFT;

    const TPoint heading = normalisedOrZero(passPoint(direction) - vehicle->get_position());
    TDestination charge;
    charge.enabled = true;
    charge.loc = vehicle->get_position() + heading * (distance + kOvershoot);
    charge.yaw_type = TDestination::FACE_DEST_LOC;
    charge.yaw = vector2angle(heading);

    CUnitInstance* pilot = vehicle->get_rider();
    if (vehicle->stoodStillFor(kHeldUpTime))
        return turnAboutCourse();
    if (!pilot) {
        state = RUN_THROUGH;
        return charge;
    }
    pilot->setRemainingTimeToThink(kChargeThinkDelay);
    vehicle->setRemainingTimeToThink(kChargeThinkDelay);
    if (distance >= kStrikeDistance)
        return charge;
    if (std::fabs(angle_difference(vehicle->get_yaw(), charge.yaw)) < kStrikeAlignment) {
        if (side == PASS_STRAIGHT) {
            state = STRIKE_PASS;
        } else if (blowFallsOnPassing(*pilot)) {
            strikeInPassing(*pilot);
            state = STRIKE_PASS;
        }
    } else if (enemyAhead() < kStrikeAhead) {
        state = RUN_THROUGH;
    }
    // Otherwise the enemy is still well ahead: the vehicle keeps turning into
    // line. Running through at once, it came back from every turn-about as
    // close and as far out of line, and never struck an enemy on foot that
    // stood its ground.
    return charge;
}

// Swung as soon as the vehicle was in line, the pilot's blow fell while
// the enemy was still several lengths ahead, and no charge landed: he
// swings once the vehicle comes abreast of the enemy before his blow falls.
bool CLightVehicleController::blowFallsOnPassing(const CUnitInstance& pilot) const
{
    const float lead = vehicle->getTranslationSpeed() * pilot.getBlowLead(strikeBehaviour());
    return enemyAhead() <= std::max(lead, kStrikeAhead);
}

int CLightVehicleController::strikeBehaviour() const
{
    return side == PASS_LEFT ? CBehaviour::RIDER_LEFT_ATTACK : CBehaviour::RIDER_RIGHT_ATTACK;
}

void CLightVehicleController::strikeInPassing(CUnitInstance& pilot)
{
    pilot.setPreferredActionId(pilot.getRandomBehaviourAnimation(strikeBehaviour()));
    if (CWeaponController* weapon = pilot.getWeaponController())
        weapon->startAttack(kSwingMode);
}

TDestination CLightVehicleController::strikePass()
{
    // Stopped short or held up, the vehicle would wait beside its enemy for
    // good: it turns about at once.
    if (heldUp())
        return turnAboutCourse();
    if (enemyAhead() < kPassedBehind) {
        state = RUN_THROUGH;
        return runThrough();
    }
    TDestination course = vehicle->getDestination();
    course.enabled = true;
    return course;
}

TDestination CLightVehicleController::runThrough()
{
    if (enemyAhead() < kTurnBehind || heldUp())
        return turnAboutCourse();
    TDestination course = vehicle->getDestination();
    course.enabled = true;
    course.loc = vehicle->get_position() + angle2vector(vehicle->get_yaw()) * kRunOn;
    return course;
}

TDestination CLightVehicleController::turnAboutCourse()
{
    TDestination course = vehicle->getDestination();
    course.enabled = true;
    const float turn = randomHalf() ? kTurnAboutYaw : -kTurnAboutYaw;
    course.yaw = wrap_angle(vehicle->get_yaw() + turn);
    if (randomHalf()) {
        course.yaw_type = TDestination::ROT_VEH;
        vehicle->setRemainingTimeToThink(kSharpTurnThinkDelay);
    } else {
        course.yaw_type = TDestination::ROT_VEH_RUN;
        vehicle->setRemainingTimeToThink(kWideTurnThinkDelay);
    }
    state = TURN_ABOUT;
    return course;
}

TDestination CLightVehicleController::turnAbout()
{
    TDestination course = vehicle->getDestination();
    course.enabled = true;
    course.yaw = vector2angle(getEnemy()->get_position() - vehicle->get_position());
    state = APPROACH;
    chooseRandomSide();
    return course;
}

void CLightVehicleController::attack()
{
    if (!vehicle)
        return;
    vehicle->setRemainingTimeToThink(kAttackThinkDelay);
    if (state == STRIKE_PASS && heldUp())
        vehicle->setDestination(turnAboutCourse());
}

void CLightVehicleController::updateAttack(float dt)
{
    updateSwing(dt);
}

void CLightVehicleController::startAttack(int mode)
{
    (void)mode;
    startSwing();
}

void CLightVehicleController::save(CXMLAttributes& attributes) const
{
    CWeaponController::save(attributes);
    attributes.setInt("state", state);
}

void CLightVehicleController::load(const CXMLAttributes& attributes)
{
    CWeaponController::load(attributes);
    state = attributes.getInt("state", -1);
}
