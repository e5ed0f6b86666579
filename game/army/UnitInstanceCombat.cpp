// The unit's side of fighting: sides, enemies and attack slots, perception,
// hits and damage, defending, stuns, death and the corpse, Valhalla and
// revival, life and mana, and the magic shield's touch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/combat/ImpactTable.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/Timed3DMessage.h"
#include "game/timed/TimedAction.h"
#include "game/timed/TimedChangeDirector.h"
#include "game/timed/TimedMeshTransition.h"
#include "game/timed/TimedSetInValhalla.h"
#include "game/timed/TimedSquadronClearEnemy.h"
#include "game/trackers/Tracker.h"
#include "models/effects/AnimEffectPlayer.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// The game messages a unit sends: a hit it took, its life and mana.
constexpr uint8_t kHitMessage = 18;
constexpr uint8_t kLifeMessage = 20;
// A blow is frontal (and a death faces its killer) within this angle of the
// unit's facing: 120 degrees.
constexpr float kFrontalAngle = 2.0944f;
// A defending unit blocks blows that come at it within this angle of its
// front (degrees between its yaw and the blow's direction of travel).
constexpr float kBlockAngleDegrees = 90.0f;
// A squadron whose units all dropped their enemies forgets its enemy
// squadron after this delay, unless a unit finds a new enemy meanwhile.
constexpr float kClearEnemySquadronDelay = 5.0f;
// Raising the guard: against blows from no farther than 4 (squared).
constexpr float kDefendDistanceSquared = 16.0f;
// The debug text of a hit: how long and how high above the unit.
constexpr float kHitDetailsSeconds = 3.0f;
constexpr float kHitDetailsLift = 2.0f;
// A stunned unit's destination: how near counts as there, and how far a
// pushing stun sends it.
constexpr float kStunReachRadius = 10.0f;
constexpr float kStunPushDistance = 10.0f;
// The corpse sinks over the last seconds before Valhalla, by half its height;
// a carbonized one goes almost at once.
constexpr float kSinkingTime = 3.0f;
constexpr float kSinkingDepth = 0.5f;
constexpr float kCarbonizedTimeToValhalla = 0.1f;
constexpr int kSinkingTransition = 2;
// The magic shield's touch: the unit's frozen time drops to 0 and comes back
// over 5 seconds.
constexpr int kShieldTouchTransition = 8;
constexpr float kShieldTouchSeconds = 5.0f;

// Null when there is no game, so each caller tests the result before it schedules or removes timed
// actions.
CSequencer* sequencer()
{
    return game() ? game()->getSequencer() : nullptr;
}

// Through the network session, so that every machine installs it.
void installDirectorEverywhere(CUnitInstance& unit, int directorKind)
{
    // Without a session there is nobody to tell, and the director is installed on this unit
    // directly.
    if (CNetSession* session = game() ? game()->getSession() : nullptr)
        session->installDirector(&unit, directorKind);
    else
        unit.installDirector(directorKind);
}

// Height is ignored and no root is taken, so callers must compare the result with a squared limit:
// a reach of 4 is tested as 16.
float horizontalDistanceSquared(const TPoint& a, const TPoint& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Sends the low 16 bits, low byte first, whatever the machine's own byte order. 300 goes out as 2C
// 01, and -1, which stands for no attacker in a hit message, as FF FF. A value outside the signed
// 16-bit range does not survive the trip.
void writeShortValue(CNetSession& session, int value)
{
    const uint16_t bits = uint16_t(int16_t(value));
    const uint8_t bytes[2] = {uint8_t(bits & 0xFF), uint8_t(bits >> 8)};
    session.write(bytes, sizeof bytes);
}

void writePoint(CNetSession& session, const TPoint& point)
{
    session.writeFloat(point.x);
    session.writeFloat(point.y);
    session.writeFloat(point.z);
}

} // namespace

// ---------------------------------------------------------------------------
// Sides

int CUnitInstance::getCombatSide() const
{
    // A ridden vehicle fights for its rider's squadron, so it changes sides with whoever mounts
    // it. The test against this keeps a unit that is its own rider on its own squadron's side.
    const CUnitInstance* driver = get_rider();
    return driver && driver != this ? driver->getSquadronSide() : getSquadronSide();
}

// A neutral unit on either end rules out both enmity and friendship, so is_my_friend is not the
// plain opposite of this: code that needs "not an enemy" must negate this call.
bool CUnitInstance::is_my_enemy(const CUnitInstance& other) const
{
    return !neutral && !other.neutral && getCombatSide() != other.getCombatSide();
}

bool CUnitInstance::is_my_friend(const CUnitInstance& other) const
{
    return !neutral && !other.neutral && !is_my_enemy(other);
}

// ---------------------------------------------------------------------------
// Enemies and attack slots

bool CUnitInstance::hasAttackerRoomFor(int weight) const
{
    // The count is a sum of weights, not of heads. With 3 slots and 2 taken, a weight of 1 still
    // fits (3 >= 3) and a weight of 2 does not. Without a core there are no slots.
    const int slots = core ? core->getDefaultStats().maxAttackerSlots : 0;
    return visibleToEnemies && slots >= attackersCount + weight;
}

bool CUnitInstance::hasObserverRoomFor(int weight) const
{
    const int slots = core ? core->maxObserverSlots : 0;
    return visibleToEnemies && slots >= observersCount + weight;
}

// Keeps one invariant: weightOnEnemy is exactly what this unit has added to its enemy's count, so
// the old weight must be withdrawn before a new one is taken. The refusals at the top come before
// any change and leave the present enemy and its counts as they were.
void CUnitInstance::setEnemy(CUnitInstance* target)
{
    if (squadron && squadron->is_neutral())
        return;
    if (target && (!target->visibleToEnemies || (!(core && core->answerToFriendlyFire) && !is_my_enemy(*target))))
        return;
    // A unit that changes its enemy stops observing the old one: its weight
    // leaves the count it was in.
    setObserver(false);
    // setObserver(false) has just moved the weight back among the attackers, so it can be taken
    // from that count alone. An observer of weight 2 goes from observers -2, attackers +2 to
    // attackers -2, and leaves nothing behind.
    if (enemy)
        enemy->attackersCount -= weightOnEnemy;
    weightOnEnemy = 0;
    CWeaponController* acting = getActiveWeaponController();
    // When the acting weapon cannot reach riders, or there is no controller, the attack goes to
    // the mount instead. The side and visibility tests above were made on the rider, while the
    // slots below are counted on the vehicle.
    if (target && target->get_vehicle() && !(acting && acting->canHitRiders()))
        target = target->get_vehicle();
    enemy = target;
    if (target) {
        // A target that was only watching its own enemy is made to fight back. The nested setEnemy
        // finds this unit's observer flag already cleared, so the two units do not keep calling
        // each other.
        if (target->observer) {
            installDirectorEverywhere(*target, CUnitDirector::PURSUIT);
            target->setEnemy(this);
        }
        weightOnEnemy = getAttackWeight();
        target->attackersCount += weightOnEnemy;
    } else if (squadron && !squadron->anyUnitHasEnemy() && squadron->getEnemySquadron()) {
        // Reached when the unit has dropped its enemy and no other in the squadron has one. The
        // action is given the enemy squadron of this moment, along with the delay before it acts.
        if (CSequencer* actions = sequencer())
            actions->addAction(std::make_unique<CTimedSquadronClearEnemy>(squadron, squadron->getEnemySquadron()),
                               0.0f, kClearEnemySquadronDelay);
    }
    // Runs for a null enemy too, so the controllers let go of the old target at the same time as
    // the unit does.
    handEnemyToControllers();
    tellSquadronTheEnemy();
}

// Takes the enemy as given: sides and visibility are not tested, no slots are counted and the
// squadron is not told. Only the weapon controllers learn of it.
void CUnitInstance::setNetEnemy(CUnitInstance* target)
{
    enemy = target;
    handEnemyToControllers();
}

void CUnitInstance::tellSquadronTheEnemy()
{
    // A null enemy is not passed on: one unit losing its target must not end the fight for the
    // whole squadron. Forgetting is left to the delayed action in setEnemy.
    if (enemy && squadron)
        squadron->setEnemySquadron(enemy->getSquadron());
}

void CUnitInstance::handEnemyToControllers()
{
    // A driver aims with two controllers, its own and the vehicle's, and both must hold the same
    // target. A passenger who does not drive leaves the vehicle's controller alone.
    if (CWeaponController* own = getWeaponController())
        own->setEnemy(enemy);
    CUnitInstance* vehicle = isDriving() ? get_vehicle() : nullptr;
    if (CWeaponController* driven = vehicle ? vehicle->getWeaponController() : nullptr)
        driven->setEnemy(enemy);
}

// Moves the unit's weight between its enemy's two counts. The early return on an unchanged value
// is essential, since a second move of the same weight would upset both counts. With weight 2,
// true gives attackers -2 and observers +2, and false reverses it. Without an enemy only the flag
// changes.
void CUnitInstance::setObserver(bool value)
{
    if (value == observer)
        return;
    observer = value;
    if (!enemy)
        return;
    const int weight = value ? weightOnEnemy : -weightOnEnemy;
    enemy->attackersCount -= weight;
    enemy->observersCount += weight;
}

int& CUnitInstance::enemyCountHoldingWeight()
{
    // Needs a non-null enemy. The result is a reference into the enemy's own counter, so writing
    // to it changes that unit.
    return observer ? enemy->observersCount : enemy->attackersCount;
}

bool CUnitInstance::hasLivingEnemy() const
{
    return enemy && !enemy->has_died();
}

bool CUnitInstance::canAttackEnemy()
{
    const CWeaponController* active = getActiveWeaponController();
    return hasLivingEnemy() && active && active->canAttack();
}

// Ending an attack also drops the extra damage level. receiveHit reads that level from the
// attacker when the blow lands, so a blow that lands after the stop gets no bonus.
void CUnitInstance::setAttacking(bool value)
{
    attacking = value;
    if (value)
        return;
    stats.weaponTrailOn = false;
    stats.setExtraDamageLevel(0);
}

void CUnitInstance::stopAttack()
{
    setAttacking(false);
    if (CWeaponController* acting = getActiveWeaponController())
        acting->onAttackStopped();
}

void CUnitInstance::set_visible_to_enemies(bool value)
{
    // The flag changes first, so while the attackers react to the loss, hasAttackerRoomFor,
    // canEngage and setEnemy already refuse this unit as a target. Becoming visible again needs no
    // notice to anyone.
    visibleToEnemies = value;
    const CArmyManager* army = value ? nullptr : CArmyManager::current();
    if (!army)
        return;
    std::vector<CUnitInstance*> attackers;
    army->getAttackersOf(*this, attackers, true);
    for (CUnitInstance* attacker : attackers)
        if (CWeaponController* controller = attacker->getWeaponController())
            controller->onEnemyLost();
}

// ---------------------------------------------------------------------------
// Perception

float CUnitInstance::getPerceptionRadius() const
{
    // The squadron's fight decides, not the unit's own enemy: a unit without a target perceives
    // with the combat radius as soon as its squadron has an enemy squadron.
    const bool inCombat = squadron && squadron->getEnemySquadron();
    return inCombat ? perception.fullRadiusInCombat : perception.fullRadius;
}

bool CUnitInstance::canPerceive(const CUnitInstance& other, float* distance) const
{
    const float between = (other.get_position() - get_position()).length();
    // Written before the verdict, so the caller gets the distance even when the answer is no.
    if (distance)
        *distance = between;
    // Within the radius the unit notices others on all sides; beyond it, only those inside the
    // vision cone.
    return between <= getPerceptionRadius() ||
           isInVisionCone(other, perception.visionDepth, perception.visionAperture);
}

bool CUnitInstance::isInVisionCone(const CUnitInstance& other, float depth, float apertureDegrees) const
{
    const TPoint toOther = other.get_position() - get_position();
    if (toOther.length() > depth)
        return false;
    // The aperture is the full width of the cone, so half of it lies on each side of the facing:
    // 90 degrees allows 45 either way, about 0.785 radians.
    const float halfAperture = apertureDegrees * PI_F / 180.0f * 0.5f;
    return std::fabs(angle_difference(get_yaw(), vector2angle(toOther))) <= halfAperture;
}

// Answers which role is open without taking a slot; the counts change only in setEnemy and
// setObserver. Attacking is preferred, and observing is offered when the attackers' places are
// full. A wizard may attack however full they are.
int CUnitInstance::canEngage(const CUnitInstance& target) const
{
    if (has_died() || !visibleToEnemies || !target.visibleToEnemies || !is_my_enemy(target) ||
        !canPerceive(target))
        return CANNOT_ENGAGE;
    const int weight = getAttackWeight();
    if (target.hasAttackerRoomFor(weight) || is_wizard())
        return MAY_ATTACK;
    return target.hasObserverRoomFor(weight) ? MAY_OBSERVE : CANNOT_ENGAGE;
}

// ---------------------------------------------------------------------------
// Hits and damage

bool CUnitInstance::isImmuneToDamage() const
{
    if (squadron && squadron->isImmortal)
        return true;
    return game() && game()->godMode && game()->isPlayerUnit(this);
}

// Turns a blow into damage in three steps: the attacker's bonus multiplies, defence subtracts, the
// struck bone multiplies. With base 20, level 2 and 0.5 per level the blow is 20 * 2 = 40; defence
// 10 leaves 30, and a bone factor of 1.5 makes 45. Life itself changes only in receiveDamage.
float CUnitInstance::receiveHit(CUnitInstance* attacker, const THitRecord& hit, float baseDamage)
{
    if (isImmuneToDamage())
        return 0.0f;
    lastHitYaw = hit.yaw;
    float damage = baseDamage;
    if (attacker) {
        // The director hears of the attack only when it comes from someone other than the present
        // enemy, and before defence is counted, so a fully absorbed blow is reported as well.
        if (!has_died() && attacker != enemy && director)
            director->onAttacked(*this, attacker);
        const float perLevel = game() ? game()->getOptions().damagePointsPerExtraDamageLevel : 15.0f;
        damage = baseDamage * (float(attacker->stats.extraDamageLevel) * perLevel + 1.0f);
    }
    bool blocked = false;
    const float result = (damage - defenceAgainst(hit, blocked)) * boneDamageFactor(hit);
    if (result > 0.0f) {
        if (effects)
            effects->raiseEvent(CAnimEffectPlayer::kHurt, &hit);
        if (attacker && attacker->enemy == this && has_died())
            attacker->setEnemy(nullptr);
    } else if (effects) {
        effects->raiseEvent(CAnimEffectPlayer::kWeaponCollision, &hit);
    }
    // Sent before receiveDamage, so the hit leaves ahead of the life message that follows from it.
    // The damage in it includes the attacker's bonus but neither defence nor bone factor.
    if (!isNetworkClient())
        sendHit(attacker, hit, damage);
    if (result > 0.0f) {
        receiveDamage(result, hit.yaw, attacker);
        return result;
    }
    // From here on nothing got through. A defending unit returns the figure as computed, zero or
    // below, and staggers behind its guard if the blow was blocked and the attacker is known.
    if (!defending)
        return 0.0f;
    const CImpactTable* impacts = game() ? game()->getImpactTable() : nullptr;
    if (blocked && attacker && impacts)
        playImpactReaction(impacts->getReaction(*this, attacker, true));
    return result;
}

// A defending unit that is not attacking holds its shield against blows from
// its front.
float CUnitInstance::defenceAgainst(const THitRecord& hit, bool& blocked) const
{
    float defence = stats.defense;
    // Measures the facing against the way the blow travels, not against where it came from. A blow
    // from straight ahead travels against the facing and gives 180, which is blocked; one from
    // behind gives 0 and is not.
    const float angle = std::fabs(angle_difference(get_yaw(), hit.yaw)) * 180.0f / PI_F;
    if (defending && !attacking && angle > kBlockAngleDegrees) {
        // The guard blocks without a shield too; a held shield adds its own defence to the unit's.
        if (const CProp* shield = stats.getHeldProp(CCoreUnit::SHIELD))
            defence += shield->defense;
        blocked = true;
    }
    return defence;
}

// Kind 1 hits (segments) strike the model's second set of bone volumes.
float CUnitInstance::boneDamageFactor(const THitRecord& hit) const
{
    // A hit that names no bone volume, or one the model does not have, counts at face value with
    // factor 1.
    if (hit.volumeIndex == -1 || !model)
        return 1.0f;
    const int set = hit.kind == CModelInstance::kSegmentHit ? CCoreModel::LONG_DISTANCE_BONES
                                                            : CCoreModel::SHORT_DISTANCE_BONES;
    const std::vector<TBoneParams>& volumes = model->getCoreModel().getBoneParamsList(set);
    if (hit.volumeIndex < 0 || size_t(hit.volumeIndex) >= volumes.size())
        return 1.0f;
    return volumes[size_t(hit.volumeIndex)].damage;
}

void CUnitInstance::sendHit(const CUnitInstance* attacker, const THitRecord& hit, float damage) const
{
    CNetSession* session = game() ? game()->getSession() : nullptr;
    if (!session)
        return;
    // The message is attacker id, victim id, volume byte, point and damage, and must be read back
    // in that order. A volume of -1 goes out as 255. The channel that was selected before is
    // restored at the end, so the caller's own writing is not diverted.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kHitMessage);
    writeShortValue(*session, attacker ? attacker->id : -1);
    writeShortValue(*session, id);
    const uint8_t volume = uint8_t(hit.volumeIndex & 0xFF);
    session->write(&volume, 1);
    writePoint(*session, hit.point);
    session->writeFloat(damage);
    session->selectChannel(previous);
}

void CUnitInstance::receiveDamage(float damage, float hitYaw, CUnitInstance* attacker)
{
    if (isNetworkClient() || isImmuneToDamage())
        return;
    stateChanged = true;
    // hitYaw is the blow's direction of travel, so it is compared with the reverse of the facing.
    // For a unit facing 0, a blow travelling at 180 differs by 0 and is frontal; one travelling at
    // 0 differs by 180 and strikes the back.
    const bool frontal = std::fabs(angle_difference(hitYaw, wrap_angle(get_yaw() + PI_F))) < kFrontalAngle;
    const CImpactTable* impacts = game() ? game()->getImpactTable() : nullptr;
    const int reaction = impacts ? impacts->getReaction(*this, attacker, frontal) : 0;
    // After this a unit struck from the front turns to face its attacker, and one struck from
    // behind turns its back squarely to it, so the unit lines up with the frontal or back reaction
    // looked up above.
    if (frontal)
        hitYaw = wrap_angle(hitYaw + PI_F);
    if (!has_died()) {
        set_yaw(hitYaw);
        currentDestination.yaw = hitYaw;
    }
    stats.life -= damage;
    if (stats.life <= 0.0f) {
        stats.life = 0.0f;
        // A kill made by a vehicle is credited to its rider, if it has one. The killer must be set
        // before die, which reads it to choose the death animation and to call the script hooks.
        CUnitInstance* rider = attacker && attacker->isVehicle() ? attacker->get_rider() : nullptr;
        killer = rider ? rider : attacker;
        die(true);
    } else {
        if (game() && game()->getOptions().showHitDetails)
            showHitDetails(reaction, damage, hitYaw, frontal);
        playImpactReaction(reaction);
    }
    // Sent last, so the message carries the life left after the blow and the dead flag as die has
    // left it.
    sendLifeAndMana();
}

void CUnitInstance::showHitDetails(int reaction, float damage, float hitYaw, bool frontal) const
{
    CSequencer* actions = sequencer();
    if (!actions)
        return;
    char text[128];
    // The yaw shown is the one the unit has been turned to, in degrees, not the raw direction of
    // the blow.
    std::snprintf(text, sizeof text, "R:%d D:%1.2f Y:%1.2f (%s)", reaction, double(damage),
                  double(hitYaw * 180.0f / PI_F), frontal ? "Frontal" : "Back");
    actions->addAction(std::make_unique<CTimed3DMessage>(text, get_position() + TPoint(0.0f, kHitDetailsLift, 0.0f), -1),
                       kHitDetailsSeconds, 0.0f);
}

// The impact entry's animation whose value is the reaction; none for 0.
void CUnitInstance::playImpactReaction(int reaction)
{
    if (reaction == 0 || !model)
        return;
    const TBehaviourEntry* impact = findEntry(CBehaviour::IMPACT);
    if (!impact || impact->animationType == -1 || impact->animationType >= model->getCoreModel().getAnimationTypeCount())
        return;
    preferredActionId = model->getCoreModel().getRandomAnimationWithValue(impact->animationType, float(reaction));
    change_to_behaviour(CBehaviour::IMPACT);
}

// ---------------------------------------------------------------------------
// Defending

void CUnitInstance::considerDefending(const CUnitInstance& attacker)
{
    // The player's own unit is left out: it does not raise its guard by itself. A unit that is
    // busy attacking, defending or playing an action is not interrupted either.
    if ((game() && game()->isPlayerUnit(this)) || attacking || defending || (model && model->isActionPlaying()))
        return;
    if (!canPerceive(attacker) || attacker.stats.weaponKind == CUnitStats::BOW_AND_PROJECTILES)
        return;
    if (horizontalDistanceSquared(attacker.get_position(), get_position()) > kDefendDistanceSquared)
        return;
    // The ratio is a percentage: the roll runs from 0 to 99, so 30 succeeds on 0 to 29, 0 never
    // does and 100 always does.
    if (randomNumber() % 100 < stats.defenseRatio)
        startDefending();
}

void CUnitInstance::startDefending()
{
    if (defending || has_died())
        return;
    // With a shield the guard is a lasting stance, and the flag makes defenceAgainst block.
    // Without one it is a single action: defending stays false, so it blocks nothing, and it waits
    // until no other action is playing.
    if (stats.getHeldProp(CCoreUnit::SHIELD)) {
        change_to_behaviour(CBehaviour::DEFEND);
        defending = true;
    } else if (!model || !model->isActionPlaying()) {
        change_to_behaviour(CBehaviour::DEFEND_ACTION);
    }
}

// ---------------------------------------------------------------------------
// Stun

// A stunned unit moves between the two blind directors (hit while blind it
// fights blindly, and after a while stands blind again); one already under
// the director keeps it, and its time under it.
void CUnitInstance::installBlindDirector(int type)
{
    if (getDirectorType() != type)
        installDirectorEverywhere(*this, type);
}

void CUnitInstance::stun(int kind, float seconds, const TPoint& point)
{
    const int directorType = getDirectorType();
    // Noted before the switch below can change the director. It decides both whether the unit
    // keeps its director and whether a return to idling still has to be scheduled.
    const bool alreadyStunned = directorType == CUnitDirector::BLIND || directorType == CUnitDirector::BLIND_FIGHT;
    if (CSequencer* actions = sequencer())
        actions->removeActionsMatching(CTimedAction::REMOVE_UNIT_KILLED, id);
    timeAtDestination = 0.0f;
    TDestination stay;
    stay.enabled = true;
    stay.loc = get_position();
    stay.yaw_type = TDestination::NO_CHANGE_YAW;
    stay.yaw = get_yaw();
    stay.reach_radius = kStunReachRadius;
    stay.time_to_stay = kStunTimeToStay;
    // A unit already stunned keeps the director it staggers under.
    switch (kind) {
    case STUN_IN_PLACE:
        if (!alreadyStunned)
            installBlindDirector(CUnitDirector::BLIND);
        setEnemy(nullptr);
        destination = stay;
        break;
    case STUN_PUSHED_AWAY: {
        if (!alreadyStunned)
            installBlindDirector(CUnitDirector::BLIND);
        setEnemy(nullptr);
        // The push goes straight away from the point, on the ground plane. From (0,0,0) a unit at
        // (3,0,4) is 5 away, so the offset is scaled by 10 / 5 to (6,0,8). A unit exactly on the
        // point has no direction to go and stays, which also avoids a division by zero.
        TPoint away = get_position() - point;
        away.y = 0.0f;
        const float length = away.length();
        stay.loc = get_position() + (length > 0.0f ? away * (kStunPushDistance / length) : TPoint());
        stay.yaw_type = TDestination::FACE_DEST_LOC;
        destination = stay;
        break;
    }
    // Unlike the two kinds above, this one keeps the enemy and changes the director even when the
    // unit is already stunned. It also replaces the current destination at once.
    case STUN_FIGHTING:
        installBlindDirector(CUnitDirector::BLIND_FIGHT);
        destination = stay;
        currentDestination = stay;
        break;
    case STUN_STILL:
        break;
    case STUN_ANY:
        // The nested call does all the work, the timed return included. Leaving with break instead
        // would schedule a second return for the same stun.
        stun(randomNumber() % 3, seconds, point);
        return;
    default:
        return;
    }
    // A stun on top of another adds no timer, so the unit recovers when the first one runs out,
    // however often it is hit.
    if (alreadyStunned)
        return;
    if (CSequencer* actions = sequencer())
        actions->addAction(std::make_unique<CTimedChangeDirector>(this, CUnitDirector::IDLE), seconds, 0.0f);
}

// The stun that blinded the unit goes on: its timed return to idling stays.
void CUnitInstance::standBlindAgain()
{
    // Must come before stun, which then finds the unit already blind and schedules nothing. That
    // is why the zero seconds passed below have no effect.
    installBlindDirector(CUnitDirector::BLIND);
    stun(STUN_IN_PLACE, 0.0f, TPoint());
}

// ---------------------------------------------------------------------------
// Death

void CUnitInstance::die(bool value)
{
    if (value)
        startDying();
    else
        comeBackToLife();
}

void CUnitInstance::startDying()
{
    // A second call does nothing, so the death animation, the weapon drop and the hooks happen
    // once for each death.
    if (has_died())
        return;
    needToMove = false;
    setAttacking(false);
    defending = false;
    if (model)
        model->clearActions();
    // Set before releaseCombatState, because that makes the squadron recount its living units.
    dying = true;
    placedByServer = false;
    releaseCombatState();
    const TBehaviourEntry* death = killer && model ? findEntry(CBehaviour::DEATH) : nullptr;
    if (death && death->animationType >= 0 && death->animationType < model->getCoreModel().getAnimationTypeCount()) {
        const TPoint toKiller = killer->get_position() - get_position();
        const bool frontal = std::fabs(angle_difference(get_yaw(), vector2angle(toKiller))) < kFrontalAngle;
        // The value picks the set of death animations: 0 when the killer stands within 120 degrees
        // of the facing, -1 when it stands behind. Without a known killer no choice is made here.
        preferredActionId = model->getCoreModel().getRandomAnimationWithValue(death->animationType, frontal ? 0.0f : -1.0f);
    }
    change_to_behaviour(CBehaviour::DEATH);
    if (effects)
        effects->raiseEvent(CAnimEffectPlayer::kDead, nullptr);
    dropWeaponsByChance();
    if (!isNetworkClient())
        raiseDeathHooks();
}

// Shared by dying and by removal from the game. The enemy is dropped before the unit leaves its
// vehicle, because setEnemy also clears the target of the vehicle being driven, and after
// detaching it could no longer find it.
void CUnitInstance::releaseCombatState()
{
    releaseAttachedEffects();
    setObserver(false);
    if (squadron)
        squadron->countLivingUnits();
    setEnemy(nullptr);
    if (vehicleLink && vehicleLink->vehicle)
        vehicleLink->vehicle->detach(*vehicleLink);
    popWeaponControllersToBase();
    if (weaponController)
        weaponController->reset();
    selectionIndicator = 0;
}

void CUnitInstance::dropWeaponsByChance()
{
    const int percentage = game() ? game()->dropItemsPercentage : 0;
    // At 25 a roll of 0 to 24 drops the weapons. At 0 the test stops early and no random number is
    // drawn.
    if (percentage > 0 && randomNumber() % 100 < percentage)
        dropWeapons();
}

// The level's hooks and the kill events, in their fixed order.
void CUnitInstance::raiseDeathHooks()
{
    CGame* current = game();
    if (!current)
        return;
    CScripter* scripter = current->getScripter();
    const CNetSession* session = current->getSession();
    if (const TNetPlayer* player = session ? session->findPlayerByUnit(id) : nullptr)
        if (scripter) {
            // The player id is set before the script is queued, so that the script belongs to the
            // player who died.
            scripter->setPlayerId(player->userId);
            scripter->queueScript("on_player_dead");
        }
    if (throwEventWhenDies) {
        if (scripter)
            scripter->queueCall("on_unit_dead", this);
        // The flag works once: after a revival the next death does not queue on_unit_dead unless
        // something sets the flag again.
        throwEventWhenDies = false;
    }
    if (CEventDispatcher* dispatcher = current->getEventDispatcher()) {
        // Two events go out for a unit in a squadron: one for any kill and one that carries the
        // squadron's name.
        dispatcher->dispatch(CEventKill());
        if (squadron)
            dispatcher->dispatch(CEventKill(squadron->get_name()));
    }
    if (!scripter)
        return;
    if (squadron)
        scripter->queueCall("on_unit_dead_" + squadron->get_name(), this);
    // Called only if the level defines it. The victim is the first argument and the killer the
    // second.
    if (killer && scripter->isFunctionDefined("unit_killed_by"))
        scripter->queueScript("unit_killed_by( " + to_net_code() + ", " + killer->to_net_code() + ")");
}

void CUnitInstance::updateDying(float dt)
{
    advanceModel(dt);
    // A tracker takes over the body completely while it lasts, so root motion is not added on top
    // of it. It is released in the step in which it reports that it is done.
    if (tracker) {
        if (tracker->track(*this, dt))
            tracker.reset();
    } else if (!placedByServer) {
        // The death animation's root motion carries the body. Each machine
        // plays its own death, from where the unit stood there: the server
        // tells the clients where the body goes.
        const TPoint before = get_position();
        moveStep(dt);
        if (game())
            game()->updateElemPosition(*this);
        // Only a body that really moved over the ground is marked, so one that lies still causes
        // no updates.
        if (!isNetworkClient() && horizontalDistanceSquared(get_position(), before) > 0.0f)
            markPushed();
    }
    updateEffectPlayer();
    updateGridCell();
    // The corpse settles once the animation has ended or has stopped, or at once if there is no
    // model to play it.
    if (model && model->isActionPlaying() && !model->isActionStopped())
        return;
    settleCorpse();
}

void CUnitInstance::placeByServer(const TPoint& point)
{
    set_position(point);
    // From the first server position on, updateDying no longer moves the dying body by itself,
    // which would pull it away from where the server put it. startDying clears the flag for the
    // next death.
    if (dying)
        placedByServer = true;
}

// The death animation is over: the unit lies as a corpse, which sinks and
// goes to Valhalla when its core says so.
void CUnitInstance::settleCorpse()
{
    died = true;
    dying = false;
    // The death's root motion carried the body on every machine from where
    // the unit stood there: the clients are told where it lies here.
    if (!isNetworkClient())
        markPushed();
    // At 0 no sinking or removal is scheduled here, and the corpse stays where it lies.
    float toValhalla = core ? core->timeToSetInValhalla : 0.0f;
    CSequencer* actions = sequencer();
    if (toValhalla > 0.0f && actions) {
        if (visualState == CARBONIZING)
            toValhalla = kCarbonizedTimeToValhalla;
        // The sinking is timed to end as the removal comes: with 10 seconds to Valhalla it starts
        // after 7 and lasts 3. Clients play the sinking too, but do not schedule the removal.
        actions->addAction(std::make_unique<CTimedMeshTransition>(this, kSinkingTransition, kSinkingDepth), kSinkingTime,
                           toValhalla - kSinkingTime);
        if (!isNetworkClient())
            actions->addAction(std::make_unique<CTimedSetInValhalla>(this), 0.0f, toValhalla);
    }
    if (game())
        game()->getObjectWatchRegistry()->notifyDestroyed(this);
}

// ---------------------------------------------------------------------------
// Valhalla and revival

void CUnitInstance::removeFromGame()
{
    // Takes the unit out directly, with no death animation, weapon drop or script hooks. It counts
    // as dead before its combat state is released, as in startDying.
    died = true;
    releaseCombatState();
    // Out of play (disabled), the unit hides: nothing draws or targets it.
    if (CArmyManager* army = CArmyManager::current()) {
        army->moveToValhalla(this);
        if (!is_enabled())
            setVisible(false);
    }
    if (game())
        game()->getObjectWatchRegistry()->notifyDestroyed(this);
}

void CUnitInstance::respawn()
{
    // Only a dead unit that has not yet gone to Valhalla can respawn, and a client does not decide
    // it.
    if (isNetworkClient() || inValhalla || !has_died())
        return;
    die(false);
    const CEngine* engine = CEngine::instance();
    if (effects && !(engine && engine->inEditor))
        effects->raiseEvent(CAnimEffectPlayer::kBorn, nullptr);
    sendLifeAndMana();
}

void CUnitInstance::comeBackToLife()
{
    // Read before the flags are cleared, since it decides at the end whether the unit has to
    // rejoin its squadron.
    const bool wasDead = has_died();
    killer = nullptr;
    dying = false;
    died = false;
    preferredActionId = -1;
    setAttacking(false);
    defending = false;
    if (CSequencer* actions = sequencer())
        actions->removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, id);
    // The whole set is rebuilt from the core, so life, mana and any change the old stats had
    // picked up start afresh. Without a core the old stats remain.
    if (core)
        stats = core->makeUnitStats();
    resetWeaponController();
    set_enabled(true);
    // From here to frozenTime the traces of death are undone: the sunken height, a faded colour
    // (the top byte is set to full and the other three are kept), the visual state and the slowed
    // time.
    heightOffset = 0.0f;
    groundOffsetFactor = 1.0f;
    modelColour |= 0xFF000000u;
    visualState = NORMAL;
    frozenTime = 1.0f;
    if (model)
        model->clearActions();
    change_to_behaviour(CBehaviour::ON_DESTINATION);
    remainingTimeToThink = 0.0f;
    // A living unit revived with its squadron is counted already.
    if (squadron && wasDead)
        squadron->addUnit(this);
}

// ---------------------------------------------------------------------------
// Life and mana

void CUnitInstance::consume_mana(float amount)
{
    if (isNetworkClient())
        return;
    // Held between 0 and the core's default. From 30, consuming 50 leaves 0; with a default of 60,
    // consuming -50 gives 80, which is cut to 60.
    stats.mana = std::max(stats.mana - amount, 0.0f);
    // A negative amount gives mana, no more than receive_mana could.
    if (core)
        stats.mana = std::min(stats.mana, core->getDefaultStats().mana);
    sendLifeAndMana();
}

void CUnitInstance::receive_mana(float amount)
{
    if (isNetworkClient())
        return;
    stats.mana += amount;
    if (core)
        stats.capLifeAndMana(core->getDefaultStats());
    sendLifeAndMana();
}

void CUnitInstance::receive_life(float amount)
{
    if (isNetworkClient())
        return;
    // Only the number grows. The death flags are untouched, so life given to a corpse does not
    // revive it; respawn does that.
    stats.life += amount;
    if (core)
        stats.capLifeAndMana(core->getDefaultStats());
    sendLifeAndMana();
}

void CUnitInstance::sendLifeAndMana() const
{
    CNetSession* session = game() ? game()->getSession() : nullptr;
    if (!session)
        return;
    // Uses the same channel as the hit message and restores the previous one afterwards. The
    // fields are id, life, mana and one byte for dead, and must be read in that order.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kLifeMessage);
    writeShortValue(*session, id);
    session->writeFloat(stats.life);
    session->writeFloat(stats.mana);
    const uint8_t dead = has_died() ? 1 : 0;
    session->write(&dead, 1);
    session->selectChannel(previous);
}

// ---------------------------------------------------------------------------
// Magic shield

void CUnitInstance::refreshShieldTouchList()
{
    // Cleared first, so that without an army the list is empty rather than left over from the last
    // refresh. The unit itself and the vehicle it rides are kept out, since both always stand
    // inside the shield.
    shieldTouchList.clear();
    CArmyManager* army = CArmyManager::current();
    if (!army)
        return;
    const CUnitInstance* vehicle = get_vehicle();
    const auto others = [this, vehicle](const CUnitInstance& unit) { return &unit != this && &unit != vehicle; };
    army->getUnitGrid().collectInCircle(get_position(), stats.magicShieldRadius, others, false, shieldTouchList);
}

// Enemies that move at full speed and touch the shield are slowed.
void CUnitInstance::applyShieldTouch()
{
    CSequencer* actions = sequencer();
    if (!actions)
        return;
    for (CUnitInstance* unit : shieldTouchList) {
        // The other unit's body counts: with a shield of 5 and a unit of radius 1, touch begins at
        // 6, compared squared as 36. The distance is measured again because units may have moved
        // since the list was filled.
        const float reach = stats.magicShieldRadius + unit->getRadius();
        // A frozen time other than 1 means the unit is already slowed, so a touch that lasts does
        // not pile up transitions. Once it is back at 1, a unit still in touch is slowed again.
        if (!is_my_enemy(*unit) || unit->getFrozenTime() != 1.0f ||
            horizontalDistanceSquared(unit->get_position(), get_position()) > reach * reach)
            continue;
        actions->addAction(std::make_unique<CTimedMeshTransition>(unit, kShieldTouchTransition, 0.0f),
                           kShieldTouchSeconds, 0.0f);
    }
}
