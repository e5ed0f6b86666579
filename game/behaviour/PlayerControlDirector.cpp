/*
 * Turns a player's input into destinations and behaviours for the controlled object, which is
 * either the thinking unit itself or another unit such as its vehicle. think finds the player,
 * thinkForPlayer feeds the combo player, applyInput settles what the buttons and the stick ask
 * for, and playBehaviour puts the result on the body and, where needed, on its rider. The move
 * functions work on the shared members destination and currentDestination, which steer loads from
 * the body beforehand and writes back afterwards. Throughout, "unit" is the thinking unit and
 * "body" the controlled object.
 */
#include "game/behaviour/PlayerControlDirector.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/math/Angles.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/PlayedBehaviour.h"
#include "game/behaviour/WeaponController.h"
#include "game/script/Scripter.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

constexpr float kEighthTurn = PI_F / 4.0f;
constexpr float kQuarterTurn = PI_F / 2.0f;
constexpr float kThreeEighthsTurn = 3.0f * PI_F / 4.0f;

// The behaviour the unit's entry was defined for (a fallback's for an
// undefined one).
int entryBehaviour(const CUnitInstance& unit)
{
    const TBehaviourEntry* entry = unit.getCurrentBehaviour();
    return entry ? entry->behaviourId : int(CBehaviour::NONE);
}

bool isPlayingAction(const CUnitInstance& unit)
{
    const CModelInstance* model = unit.getModel();
    return model && model->isActionPlaying();
}

bool insideHitWindow(const CUnitInstance& unit)
{
    const CModelInstance* model = unit.getModel();
    return model && model->isActionInRange();
}

// How far a player's unit may face away from where it is steered before it
// turns in place.
float rotationThreshold(const CUnitInstance& body)
{
    const CBehavioursTable* table = body.getBehavioursTable();
    // A body without a table uses the threshold of a default-constructed one.
    return table ? table->selfRotationThresholdPlayers : CBehavioursTable().selfRotationThresholdPlayers;
}

// The turn of a sideways or backward step from the facing, by locomotion.
float stepTurn(int behaviour)
{
    // Left turns are positive and right turns negative, as elsewhere here: RUN_BACK_LEFT gives
    // +135 degrees, RUN_RIGHT -90. Forward runs and other behaviours give 0, so the step follows
    // the facing.
    switch (behaviour) {
    case CBehaviour::RUN_FRONT_LEFT:
        return kEighthTurn;
    case CBehaviour::RUN_FRONT_RIGHT:
        return -kEighthTurn;
    case CBehaviour::RUN_LEFT:
        return kQuarterTurn;
    case CBehaviour::RUN_RIGHT:
        return -kQuarterTurn;
    case CBehaviour::RUN_BACK_LEFT:
        return kThreeEighthsTurn;
    case CBehaviour::RUN_BACK_RIGHT:
        return -kThreeEighthsTurn;
    case CBehaviour::RUN_BACK:
        return PI_F;
    default:
        return 0.0f;
    }
}

bool isTurningInPlace(int behaviour)
{
    return behaviour == CBehaviour::SELF_ROTATION_LEFT || behaviour == CBehaviour::SELF_ROTATION_RIGHT;
}

} // namespace

// A hit changes neither the enemy nor the director: the response is left to the player's input.
void CPlayerControlDirector::onAttacked(CUnitInstance&, CUnitInstance*) {}

void CPlayerControlDirector::think(CUnitInstance& thinking)
{
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    // Only a unit a player controls gets this director; without its player
    // there is no input to act on.
    const TNetPlayer* player = session ? session->findPlayerByUnit(thinking.get_net_id()) : nullptr;
    CUnitInstance* body = getControlledObject();
    if (!player || !body)
        return;
    // From here to clearActingUser there is no early return. One added in between would leave this
    // player set as the acting user.
    session->setActingUser(player->userId);
    thinkForPlayer(thinking);
    const CTerrain* terrain = CEngine::instance() ? CEngine::instance()->getTerrain() : nullptr;
    // The thinking unit's position is tested, not the body's, and the call is queued again on
    // every think spent beyond the limits.
    if (terrain && terrain->isBeyondLimits(thinking.get_position()))
        game->getScripter()->queueCall("on_unit_leaves_area_limits", &thinking);
    // A delay still running is kept; only a spent one is replaced by the time the combo needs
    // before the body can move.
    if (body->getRemainingTimeToThink() <= 0.0f)
        body->setRemainingTimeToThink(getComboPlayer().getTimeUntilCanMove());
    if (body != &thinking)
        thinking.setRemainingTimeToThink(kRiderThinkPause);
    body->setStateChanged();
    if (body->isVehicle())
        thinking.setStateChanged();
    // Input is consumed last, so that combo, steering and behaviour have all read the same state
    // in this think.
    consumeInput();
    session->clearActingUser();
}

void CPlayerControlDirector::thinkForPlayer(CUnitInstance& unit)
{
    CUnitInstance& body = *getControlledObject();
    const TInputActions& input = getInputState();
    CWeaponController* weapon = body.getWeaponController();
    bool actionFlag = false;
    if (weapon) {
        // A bowman aims while "attack3" is held, a wizard while "attack1" is.
        weapon->setHasTargetPoint(input.buttons[weapon->usesDefaultAimButton() ? SLOT_ATTACK3 : SLOT_ATTACK1].down != 0);
        actionFlag = weapon->getActionFlag();
    }
    // There is no dead zone here: an axis that is not exactly zero counts as moving. While the
    // weapon's action flag is up, the stick is ignored.
    const bool moving = !actionFlag && (input.moveX != 0.0f || input.moveY != 0.0f);
    // The stun is judged on the thinking unit, not on the body, so a rider's impact counts even
    // when he steers a vehicle. The combo player then reads the buttons without advancing.
    const bool stunned = isPlayingBehaviour(unit, CBehaviour::IMPACT) && insideHitWindow(unit);
    if (stunned)
        getComboPlayer().readButtons(input);
    else
        getComboPlayer().step(input, moving);
    // The combo has to be handled first, because applyInput asks it whether an attack is running.
    // The body's present behaviour is the starting value, so a path that chooses nothing keeps
    // what is playing.
    const int behaviour = applyInput(unit, entryBehaviour(body), moving);
    playBehaviour(unit, behaviour, moving, stunned);
}

int CPlayerControlDirector::applyInput(CUnitInstance& unit, int behaviour, bool moving)
{
    CUnitInstance& body = *getControlledObject();
    const TInputActions& input = getInputState();
    // In these cases the destinations stay untouched too. A vehicle is exempt from the combo test,
    // so it can still be steered while its rider attacks.
    if ((behaviour == CBehaviour::DEFEND_ACTION && insideHitWindow(body)) ||
        (getComboPlayer().isAttacking() && !body.isVehicle()))
        return behaviour;
    if (input.buttons[SLOT_DEFENSE].down && !body.isAttacking()) {
        // With a vehicle link, holding defence starts no defence and also skips steering for this
        // think.
        if (unit.getVehicleLink())
            return behaviour;
        body.startDefending();
        // Read afresh, since startDefending may have changed the entry; the old value would make
        // playBehaviour switch the body straight back.
        return entryBehaviour(body);
    }
    const bool free = !unit.isBusy();
    CScripter& scripter = *CGame::instance()->getScripter();
    // A press ends the handling here even when the unit is busy and nothing is queued, so there is
    // no steering in that think. If toggle and action are pressed together, toggle wins.
    if (input.getState(SLOT_TOGGLE) == BUTTON_PRESSED) {
        if (free)
            scripter.queueCall("toggle_query", &unit);
        return behaviour;
    }
    if (input.getState(SLOT_ACTION) == BUTTON_PRESSED) {
        if (free) {
            scripter.queueCall("action_query", &unit);
            scripter.queueScript("post_event_action_click");
        }
        return behaviour;
    }
    const CWeaponController* weapon = body.getWeaponController();
    // With an enemy the unit goes on to steer instead, where it keeps facing that enemy.
    if (weapon && weapon->getActionFlag() && !unit.getEnemy()) {
        holdAim(body, weapon->hasTargetPoint());
        return behaviour;
    }
    steer(unit, behaviour, moving);
    return behaviour;
}

// Aiming or casting in the open: the unit stays and faces the aim.
void CPlayerControlDirector::holdAim(CUnitInstance& body, bool hasTargetPoint)
{
    TDestination aim = body.getCurrentDestination();
    aim.enabled = true;
    if (hasTargetPoint) {
        // The weapon is used unchecked: the caller passes true only after asking an existing
        // weapon for its target point.
        aim.yaw = vector2angle(body.getWeaponController()->getTargetPoint() - body.get_position());
        aim.yaw_type = TDestination::USE_DEST_YAW;
    } else {
        // Without a target point the body keeps the facing it has now.
        aim.yaw = body.get_yaw();
        aim.yaw_type = TDestination::FACE_DEST_LOC;
    }
    body.setCurrentDestination(aim);
    body.setDestination(aim);
}

void CPlayerControlDirector::steer(CUnitInstance& unit, int& behaviour, bool moving)
{
    CUnitInstance& body = *getControlledObject();
    // Both records start from the body's own, so fields the move functions do not set survive the
    // write-back below.
    destination = body.getDestination();
    currentDestination = body.getCurrentDestination();
    // The vehicle test comes first: a mounted unit with an enemy still drives by the vehicle rules
    // and does not sidestep around that enemy.
    if (body.isVehicle())
        moveVehicle(behaviour, moving);
    else if (unit.getEnemy())
        moveAgainstEnemy(behaviour, moving);
    else
        moveFree(behaviour, moving);
    body.setCurrentDestination(currentDestination);
    body.setDestination(destination);
    body.refreshContactCandidates(currentDestination.loc);
}

void CPlayerControlDirector::playBehaviour(CUnitInstance& unit, int behaviour, bool moving, bool stunned)
{
    CUnitInstance& body = *getControlledObject();
    // The stun overrides whatever applyInput chose. Once the hit window is over, moving cuts the
    // rest of the impact short with a fade.
    if (stunned)
        behaviour = CBehaviour::IMPACT;
    else if (moving && isPlayingBehaviour(unit, CBehaviour::IMPACT))
        unit.getBody()->stopAction(kCancelFade);
    // A behaviour already playing is not started again on each think; ON_DESTINATION is the
    // exception and is requested anew every time.
    if (!isPlayingBehaviour(body, behaviour) || behaviour == CBehaviour::ON_DESTINATION) {
        body.change_to_behaviour(behaviour);
        if (&body != &unit && isPlayingBehaviour(unit, CBehaviour::ON_DESTINATION))
            unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
    }
    // A rider still in FIGHT after his action has ended takes over the body's behaviour, unless
    // that is itself a fight or a loading behaviour.
    if (&body != &unit && !isPlayingAction(unit) && isPlayingBehaviour(unit, CBehaviour::FIGHT) &&
        behaviour != CBehaviour::FIGHT && behaviour != CBehaviour::LOADING_SHOOT)
        unit.change_to_behaviour(behaviour);
    if (!body.isVehicle() && moving && behaviour != CBehaviour::ON_DESTINATION) {
        TDestination heading = body.getCurrentDestination();
        // computeMoveYaw overwrites its argument with LONG_DISTANCE, so it gets a copy and the
        // behaviour just played stays as chosen. Only the current destination takes the
        // camera-relative heading.
        int runBehaviour = behaviour;
        heading.yaw = computeMoveYaw(runBehaviour, true);
        body.setCurrentDestination(heading);
    }
}

void CPlayerControlDirector::chooseRunBehaviour(int& behaviour, bool moving, float turn) const
{
    const float x = getInputState().moveX;
    const float y = getInputState().moveY;
    if (!moving) {
        // An attacking body keeps its behaviour when the stick is released, so the attack is not
        // replaced by resting.
        if (!getControlledObject()->isAttacking())
            behaviour = CBehaviour::ON_DESTINATION;
        return;
    }
    // A turn in place under way continues until the angle left is within kKeepTurning, whichever
    // way the stick points.
    if (isTurningInPlace(behaviour) && std::fabs(turn) > kKeepTurning)
        return;
    // A forward push up to kRunThreshold gives SHORT_DISTANCE whatever x is. The chain needs no
    // final else, because moving means that x or y is not zero.
    if (y > kRunThreshold)
        behaviour = x > 0.0f ? CBehaviour::RUN_FRONT_RIGHT : x < 0.0f ? CBehaviour::RUN_FRONT_LEFT : CBehaviour::LONG_DISTANCE;
    else if (y > 0.0f)
        behaviour = CBehaviour::SHORT_DISTANCE;
    else if (y < 0.0f)
        behaviour = x > 0.0f ? CBehaviour::RUN_BACK_RIGHT : x < 0.0f ? CBehaviour::RUN_BACK_LEFT : CBehaviour::RUN_BACK;
    else if (x < 0.0f)
        behaviour = CBehaviour::RUN_LEFT;
    else if (x > 0.0f)
        behaviour = CBehaviour::RUN_RIGHT;
}

float CPlayerControlDirector::computeMoveYaw(int& behaviour, bool moving) const
{
    if (!moving) {
        behaviour = CBehaviour::ON_DESTINATION;
        return getControlledObject()->get_yaw();
    }
    const float x = getInputState().moveX;
    const float y = getInputState().moveY;
    const float camera = getInputState().yaw;
    // The angle is measured from the camera, with right negative. With the camera at 0, x = 1 and
    // y = 0 give -90 degrees, x = -1 and y = -1 give +135, and y = -1 alone gives 180.
    const float side = y > kRunThreshold ? kEighthTurn : y >= 0.0f ? kQuarterTurn : kThreeEighthsTurn;
    const float straight = y < 0.0f ? camera + PI_F : camera;
    behaviour = CBehaviour::LONG_DISTANCE;
    return wrap_angle(x > 0.0f ? camera - side : x < 0.0f ? camera + side : straight);
}

void CPlayerControlDirector::standStill(float timeToStay)
{
    const TPoint& position = getControlledObject()->get_position();
    destination.loc = position;
    currentDestination.loc = position;
    destination.time_to_stay = timeToStay;
}

void CPlayerControlDirector::placeAhead(float yaw, bool turningInPlace, float step, float reach)
{
    const TPoint& position = getControlledObject()->get_position();
    const TPoint direction = angle2vector(yaw);
    // The current destination is the near step and the destination the far reach along the same
    // line. Turning in place pins both to the position, so the body does not drift while it
    // rotates.
    currentDestination.loc = turningInPlace ? position : position + direction * step;
    destination.loc = turningInPlace ? position : position + direction * reach;
    destination.time_to_stay = 0.0f;
    currentDestination.reach_radius = kReachRadius;
}

void CPlayerControlDirector::moveFree(int& behaviour, bool moving)
{
    const CUnitInstance& body = *getControlledObject();
    // While moving, this also sets LONG_DISTANCE: without an enemy the unit turns toward the
    // stick's direction and runs forward, with no sideways or backward steps.
    const float yaw = moving ? computeMoveYaw(behaviour, true) : body.get_yaw();
    destination.yaw_type = TDestination::FACE_DEST_LOC;
    destination.yaw = yaw;
    destination.target = nullptr;
    destination.enabled = true;
    // Copied before the places are set, so both records share the facing and then differ in where
    // they lie.
    currentDestination = destination;
    if (moving) {
        const float turn = angle_difference(body.get_yaw(), yaw);
        const bool turning = behaviour == CBehaviour::LONG_DISTANCE && std::fabs(turn) > rotationThreshold(body);
        if (turning)
            behaviour = turn > 0.0f ? CBehaviour::SELF_ROTATION_LEFT : CBehaviour::SELF_ROTATION_RIGHT;
        placeAhead(yaw, turning, kFreeStep, kFreeReach);
    } else if (!body.isAttacking()) {
        standStill(kStandTime);
        behaviour = CBehaviour::ON_DESTINATION;
    }
}

void CPlayerControlDirector::moveAgainstEnemy(int& behaviour, bool moving)
{
    const CUnitInstance& body = *getControlledObject();
    CUnitInstance* enemy = getUnit()->getEnemy();
    const float turn = angle_difference(body.get_yaw(), vector2angle(enemy->get_position() - body.get_position()));
    chooseRunBehaviour(behaviour, moving, turn);
    if (moving) {
        // The step is relative to the facing, not to the camera: facing 30 degrees, RUN_BACK_LEFT
        // moves toward 165. Only a forward run can become a turn in place; side and back steps go
        // on however far the enemy is out of line.
        const float stepYaw = wrap_angle(body.get_yaw() + stepTurn(behaviour));
        if (behaviour == CBehaviour::LONG_DISTANCE && std::fabs(turn) > rotationThreshold(body))
            behaviour = turn > 0.0f ? CBehaviour::SELF_ROTATION_LEFT : CBehaviour::SELF_ROTATION_RIGHT;
        placeAhead(stepYaw, isTurningInPlace(behaviour), kFightStep, kFightReach);
    } else {
        standStill(kStandTime);
    }
    // Both records face the enemy, whichever way the step leads, so the unit can circle or back
    // off with its front to it.
    for (TDestination* record : {&destination, &currentDestination}) {
        record->yaw_type = TDestination::FACE_ENEMY;
        record->target = enemy;
        record->enabled = true;
    }
}

void CPlayerControlDirector::moveVehicle(int& behaviour, bool moving)
{
    const CUnitInstance& body = *getControlledObject();
    chooseRunBehaviour(behaviour, moving, 0.0f);
    float yaw = body.get_yaw();
    int yawType = TDestination::FACE_DEST_LOC;
    float step = kVehicleStep;
    destination.time_to_stay = 0.0f;
    if (!moving) {
        step = 0.0f;
        destination.time_to_stay = kStandTime;
    } else if (behaviour == CBehaviour::LONG_DISTANCE) {
        yawType = TDestination::ROT_VEH;
    } else if (behaviour == CBehaviour::RUN_FRONT_LEFT || behaviour == CBehaviour::RUN_FRONT_RIGHT) {
        // A forward diagonal and a pure sideways push turn by the same kVehicleTurn; they differ
        // in the yaw type, ROT_VEH_RUN here and ROT_VEH for the sideways one.
        yaw = wrap_angle(yaw + (behaviour == CBehaviour::RUN_FRONT_LEFT ? kVehicleTurn : -kVehicleTurn));
        yawType = TDestination::ROT_VEH_RUN;
    } else if (behaviour == CBehaviour::RUN_LEFT || behaviour == CBehaviour::RUN_RIGHT) {
        yaw = wrap_angle(yaw + (behaviour == CBehaviour::RUN_LEFT ? kVehicleTurn : -kVehicleTurn));
        yawType = TDestination::ROT_VEH;
    } else if (behaviour == CBehaviour::RUN_BACK_LEFT || behaviour == CBehaviour::RUN_BACK ||
               behaviour == CBehaviour::RUN_BACK_RIGHT) {
        // A vehicle does not back up: it stays where it is.
        step = 0.0f;
        behaviour = CBehaviour::ON_DESTINATION;
    }
    destination.yaw = yaw;
    destination.yaw_type = yawType;
    // With a step of 0 this is the vehicle's own position. Unlike on foot, both records end up
    // identical, with no separate near step.
    destination.loc = body.get_position() + angle2vector(yaw) * step;
    destination.enabled = true;
    currentDestination = destination;
}
