/*
 * Runs a unit's close combat: think draws a tactic and later calls act on it. The tactic lives in
 * `state`: canAttack refuses while it is ORBITING, getPursuitDestination turns it into an orbit
 * path, and attack turns the idle, strafe and attack tactics into a behaviour change or a swing.
 * Each think clears the state first, so a tactic lasts no longer than the next think. With no
 * controller below it, think also tries at intervals to put a special attack on top, built from
 * the model's animations.
 */
#include "game/behaviour/SwordController.h"

#include "engine/math/Random.h"
#include "engine/render/DebugDraw.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/behaviour/SwordSpecialAttackController.h"
#include "game/items/Prop.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

// Beyond this distance (squared, between the contact centres) a swordsman
// may strafe; a frozen enemy is only ever attacked.
constexpr float kStrafeDistanceSquared = 2.25f;
// Seconds between the tries of a special attack.
constexpr float kSpecialAttackInterval = 10.0f;
// A charge needs a far enemy, a desperate blow a near one.
constexpr float kSpecialAttackDistance = 5.0f;
// Seconds an idle swordsman stands where it is.
constexpr float kIdleStay = 10.0f;
// The director thinks again this soon after an order.
constexpr float kOrderThinkPause = 0.7f;
// Fighting units play the alert row of their behaviours table.
constexpr int kAlertRow = 1;
// Passed to getAnimationId exactly as spelled here; a model without this name gets no desperate
// blow.
const char* const kDesperateAttackAnimation = "desesperate_attack";
constexpr D3DCOLOR kReachColour = 0xFFFFFF00;
constexpr D3DCOLOR kCandidateColour = 0xFFFF8000;

// Ignores height and skips the square root, so limits must be squared too: dx 1.2 and dz 0.9 give
// 2.25, a distance of 1.5.
float groundDistanceSquared(const TPoint& a, const TPoint& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

void CSwordController::setUnit(CUnitInstance* owner)
{
    CWeaponController::setUnit(owner);
    const CProp* weapon = owner ? owner->getStats()->getHeldProp(CCoreUnit::RHAND) : nullptr;
    // With no owner or an empty right hand, no reach is set here.
    if (weapon)
        setReach(weapon->getMeleeData().min_radius, weapon->getMeleeData().max_radius);
}

bool CSwordController::canAttack() const
{
    return state != ORBITING && isEnemyInReach();
}

void CSwordController::think()
{
    // Without a living enemy the state stays NONE, and attack then gives no order.
    state = NONE;
    if (getUnit() && getUnit()->hasLivingEnemy())
        chooseTactic();
    // Standing over another controller (a bowman's short weapons over its
    // bow), the sword only fights until it hands back: no special attacks.
    if (CWeaponController* below = getParent()) {
        if (below->isEnemyFar())
            replaceBy(takeParent(), true);
        return;
    }
    if (!isThinkTime())
        return;
    // Set before the try, so a failed try also waits the full interval instead of searching the
    // animations again at each think.
    setThinkDelay(kSpecialAttackInterval);
    if (std::unique_ptr<CWeaponController> special = makeSpecialAttack())
        replaceBy(std::move(special), false);
}

void CSwordController::chooseTactic()
{
    // A mount charging at the unit is within reach for a moment: it strikes
    // as it comes, with no time to idle or to circle.
    if (awaitsCharge()) {
        state = ATTACK;
        return;
    }
    const CUnitStats& stats = *getUnit()->getStats();
    const CUnitInstance& enemy = *getUnit()->getEnemy();
    int weight = stats.attackRatio;
    if (enemy.getFrozenTime() > 0.0f) {
        weight += stats.idleRatio;
        if (groundDistanceSquared(getUnit()->getContactCentre(), enemy.getContactCentre()) > kStrafeDistanceSquared)
            weight += stats.strafeRatio;
    }
    // A zero weight would make the modulo below divide by zero.
    if (weight <= 0) {
        state = IDLE;
        return;
    }
    const int draw = randomNumber() % weight;
    if (draw < stats.attackRatio) {
        state = ATTACK;
    } else if (draw - stats.attackRatio < stats.strafeRatio) {
        // The orbit ratio is a percentage: at 25, draws 0 to 24 orbit, and the other 75 in 100
        // split evenly between right and left.
        if (randomNumber() % 100 < stats.orbitRatio)
            state = ORBITING;
        else
            state = randomNumber() % 2 != 0 ? STRAFE_RIGHT : STRAFE_LEFT;
    } else if (draw - stats.attackRatio - stats.strafeRatio < stats.idleRatio) {
        state = IDLE;
    }
}

std::unique_ptr<CWeaponController> CSwordController::makeSpecialAttack() const
{
    const CUnitInstance* unit = getUnit();
    // Both make methods dereference the unit, enemy and model unchecked, so they may only be
    // called after this test.
    if (!unit || !getEnemy() || !unit->getModel())
        return nullptr;
    // The charge needs a distance of at least 5, the desperate blow at most 5. At 8 a failed
    // charge leaves nothing; at exactly 5 the blow is still tried.
    if (std::unique_ptr<CWeaponController> charge = makeCharge())
        return charge;
    return makeDesperateAttack();
}

std::unique_ptr<CWeaponController> CSwordController::makeCharge() const
{
    const CUnitInstance& unit = *getUnit();
    const CUnitInstance& enemy = *getEnemy();
    const CBehavioursTable* table = unit.getBehavioursTable();
    if (enemy.isVehicle() || !table || unit.get_position().distancexz(enemy.get_position()) < kSpecialAttackDistance)
        return nullptr;
    const TBehaviourEntry& entry = table->getEntry(CBehaviour::FIRST_ATTACK, kAlertRow);
    const CCoreModel& model = unit.getModel()->getCoreModel();
    // The table's animation type is used as an index into the model's types, so it must lie in
    // range before the lookup below.
    if (entry.behaviourId == CBehaviour::NONE || entry.animationType < 0 ||
        entry.animationType >= model.getAnimationTypeCount())
        return nullptr;
    const std::vector<int>& animations = model.getAnimationType(entry.animationType).animationIds;
    if (animations.empty())
        return nullptr;
    const float distance = model.getAnimationInfo(animations.front()).velocityZ;
    // The animation's `velocityZ` becomes the distance at which the blow may start; at zero the
    // unit would have to stand exactly on the enemy's anticipated point.
    if (distance == 0.0f)
        return nullptr;
    return std::make_unique<CSwordSpecialAttackController>(animations.front(), distance);
}

std::unique_ptr<CWeaponController> CSwordController::makeDesperateAttack() const
{
    const CUnitInstance& unit = *getUnit();
    const CUnitInstance& enemy = *getEnemy();
    if (enemy.isVehicle() || unit.get_position().distancexz(enemy.get_position()) > kSpecialAttackDistance)
        return nullptr;
    const CCoreModel& model = unit.getModel()->getCoreModel();
    const int animation = model.getAnimationId(kDesperateAttackAnimation);
    if (animation < 0)
        return nullptr;
    const float distance = model.getAnimationInfo(animation).velocityZ;
    if (distance == 0.0f)
        return nullptr;
    return std::make_unique<CSwordSpecialAttackController>(animation, distance);
}

TDestination CSwordController::getPursuitDestination()
{
    if (state != ORBITING)
        return getApproachDestination();
    TDestination destination = getOrbitDestination();
    // The last orbit destination is still returned, but IDLE lets canAttack succeed again and
    // sends later calls to the approach.
    if (getOrbitSteps() == 0)
        state = IDLE;
    return destination;
}

void CSwordController::attack()
{
    CUnitInstance* unit = getUnit();
    if (!unit)
        return;
    switch (state) {
    case IDLE:
        unit->change_to_behaviour(CBehaviour::ON_DESTINATION);
        unit->stopAtCurrentPosition(kIdleStay);
        break;
    case ATTACK:
        startAttack(0);
        break;
    case STRAFE_LEFT:
        unit->change_to_behaviour(CBehaviour::STRAFE_LEFT);
        break;
    case STRAFE_RIGHT:
        unit->change_to_behaviour(CBehaviour::STRAFE_RIGHT);
        break;
    default:
        break;
    }
    // Only an expired pause is filled: 0 becomes 0.7, while 2.0 seconds still to run stay 2.0.
    if (unit->getRemainingTimeToThink() <= 0.0f)
        unit->setRemainingTimeToThink(kOrderThinkPause);
}

void CSwordController::save(CXMLAttributes& attributes) const
{
    CWeaponController::save(attributes);
    attributes.setInt("state", state);
}

void CSwordController::load(const CXMLAttributes& attributes)
{
    CWeaponController::load(attributes);
    // A missing attribute gives -1, which matches no tactic: attack does nothing with it until the
    // next think draws one.
    state = attributes.getInt("state", -1);
}

void CSwordController::renderDebug(TRenderContext&)
{
    drawReachBand(kReachColour);
    const CGame* game = CGame::instance();
    if (game && game->isPlayerUnit(getUnit()))
        drawSwingCandidates(kCandidateColour);
}
