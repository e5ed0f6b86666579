/*
 * Runs a unit that fights by casting, with a staff swing for close combat. A script or player
 * picks an action and a spell; these settle the reach band, where the unit goes and whether it may
 * strike. startAttack begins the invocation and its recovery time, updateShot waits for either to
 * run out, and release then casts the spell or lets it fail. The spell's name is cleared after
 * each try, so one choice gives one cast. Ending or breaking off the attack removes the invocation
 * effect and the action flag or timed magic that goes with it.
 */
#include "game/behaviour/WizardBehaviour.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/math/Angles.h"
#include "engine/render/DebugDraw.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/combat/MagicManager.h"
#include "game/level/MissionManager.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedAction.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/UnitTracker.h"
#include "models/effects/AnimEffectPlayer.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// Message 53: the clients end the same timed actions (a cut spell's magic).
constexpr uint8_t kRemoveTimedActionsMessage = 0x35;
constexpr float kDebugTextLift = 3.0f;
constexpr D3DCOLOR kDebugTextColour = 0xFFFFFFFF;
// The slot of the unit's attached effects that carries the invocation.
constexpr int kInvocationEffectSlot = 0;

// Height is ignored: from (0, 5, 0) to (3, 0, 4) is 5.
float horizontalDistance(const TPoint& a, const TPoint& b)
{
    return std::hypot(b.x - a.x, b.z - a.z);
}

} // namespace

// ---------------------------------------------------------------------------
// What scripts and players choose

void CWizardBehaviour::setAction(int action)
{
    // Each new action drops the place to go after the spell, so setDestinationAfterSpell has to be
    // called after setAction to count.
    destinationAfterSpell.enabled = false;
    currentAction = action;
    if (action == CLOSE_COMBAT) {
        setReach(kCloseCombatMinReach, kCloseCombatMaxReach);
    } else if (action == LAUNCH_SPELL) {
        // The band comes from the spell named at this moment. selectSpell does not touch the
        // reach, so the spell must be selected before this action is set; otherwise the default
        // radii, or those of the former spell, apply.
        const CSpellDef* spell = findChosenSpell();
        if (spell)
            setReach(spell->min_radius, spell->max_radius);
        else
            setReach(kDefaultMinRadius, kDefaultMaxRadius);
    }
}

void CWizardBehaviour::setDestinationAfterSpell(const TPoint& point)
{
    destinationAfterSpell.loc = point;
    destinationAfterSpell.yaw_type = TDestination::FACE_DEST_LOC;
    destinationAfterSpell.enabled = true;
}

void CWizardBehaviour::selectSpell(const std::string& name)
{
    spellName = name;
    // Ends any running recovery at once, since isRecovering counts the end time itself as
    // recovered.
    recoveryEnd = gameTime();
}

bool CWizardBehaviour::isRecovering() const
{
    if (gameTime() >= recoveryEnd)
        return false;
    const bool playerUnit = game() && game()->isPlayerUnit(getUnit());
    // A player's unit recovers only while its target point is set. When the player lets go of the
    // aim, the recovery is over early and updateShot releases the spell on its next call.
    return !playerUnit || hasTargetPoint();
}

bool CWizardBehaviour::hasRecoveredFromLastSpell() const
{
    // This is the delay launchSpell reported for the last successful cast, kept apart from
    // recoveryEnd, which times the invocation before the cast.
    return gameTime() >= castRecoveryEnd;
}

void CWizardBehaviour::reset()
{
    CBowController::reset();
    currentAction = NO_ACTION;
    spellName.clear();
}

void CWizardBehaviour::setTargetPoint(const TPoint& point, CSpatialElem* object)
{
    // Calls the root class by name, so any handling CBowController has for a target point is
    // passed over.
    CWeaponController::setTargetPoint(point, object);
}

const TMagicTable* CWizardBehaviour::findMagicTable() const
{
    const CMagicManager* magic = game() ? game()->getMagicManager() : nullptr;
    return magic && getUnit() ? magic->findTable(CMagicManager::modelNameOf(*getUnit())) : nullptr;
}

const CSpellDef* CWizardBehaviour::findChosenSpell() const
{
    const TMagicTable* table = findMagicTable();
    if (!table)
        return nullptr;
    // An empty or unknown name finds nothing, and callers then fall back on default values.
    const auto spell = table->spells.find(spellName);
    return spell == table->spells.end() ? nullptr : &spell->second;
}

TPoint CWizardBehaviour::getAimPoint() const
{
    const CSpatialElem* object = getTargetObject();
    // An aimed object is asked for its position on each call, so the aim follows it as it moves;
    // the stored point serves only without one.
    return object ? object->get_position() : getTargetPoint();
}

// ---------------------------------------------------------------------------
// The director's questions

bool CWizardBehaviour::canAttack() const
{
    // Hounded nearer than his staff's band, a caster strikes all the same:
    // backing off to it, he is followed step for step and never strikes.
    if (currentAction == CLOSE_COMBAT)
        return isEnemyInReach() || isPressedByEnemy();
    if (currentAction != LAUNCH_SPELL || spellName.empty() || !getUnit())
        return false;
    // Both limits count as in reach: with a band of 5 to 20, the wizard casts at 5 and at 20 but
    // not at 4. The aim point decides here, not the enemy's place.
    const float distance = horizontalDistance(getUnit()->get_position(), getAimPoint());
    return distance >= getMinimumReach() && distance <= getMaximumReach();
}

void CWizardBehaviour::think()
{
    CUnitInstance* unit = getUnit();
    // Returning here leaves the think time as it is, so a decision held up by recovery is tried
    // again on the next call.
    if (!unit || !isThinkTime() || isRecovering())
        return;
    // The choice itself is left to a script function named after the unit's model; it answers
    // later through calls such as setAction and selectSpell. A unit linked to a vehicle gets no
    // call, but its next think is still put off.
    if (!unit->getVehicleLink()) {
        CScripter* scripter = game() ? game()->getScripter() : nullptr;
        if (scripter)
            scripter->queueCall("on_wizard_" + CMagicManager::modelNameOf(*unit) + "_thinks", unit);
    }
    setThinkDelay(kThinkPeriod);
}

void CWizardBehaviour::onIdleEnded()
{
    // Makes the decision due now, without waiting out the think period; a running recovery still
    // holds it back.
    setThinkDelay(0.0f);
    think();
}

TDestination CWizardBehaviour::getPursuitDestination()
{
    // The order of these cases matters: a spell still to be cast comes first, then the place to go
    // after it, and only then standing still.
    if (currentAction == LAUNCH_SPELL && !spellName.empty())
        return getSpellDestination();
    if (currentAction == LAUNCH_SPELL && destinationAfterSpell.enabled) {
        CUnitInstance* unit = getUnit();
        // Both sides are horizontal, so a difference in height does not keep the wizard from
        // arriving.
        if (horizontalDistance(unit->get_position(), destinationAfterSpell.loc) < destinationAfterSpell.reach_radius) {
            // Arrived: the wizard stands there idle.
            if (CNetSession* session = game() ? game()->getSession() : nullptr)
                session->installDirector(unit, CUnitDirector::IDLE);
            else
                unit->installDirector(CUnitDirector::IDLE);
            unit->setEnemy(nullptr);
            unit->set_destination_tracker(std::make_unique<CPointDestination>(unit->get_position(), unit->get_yaw()));
        }
        return destinationAfterSpell;
    }
    if (currentAction == LAUNCH_SPELL)
        return getStandingDestination();
    if (currentAction == CLOSE_COMBAT)
        return getCloseCombatDestination();
    // Without an action the unit keeps its place and only turns to its enemy.
    TDestination destination;
    destination.loc = getUnit()->get_position();
    destination.yaw_type = TDestination::FACE_ENEMY_ORBIT;
    destination.target = getEnemy();
    destination.enabled = true;
    return destination;
}

// The middle of the spell's range, on the line from the target to the unit.
TDestination CWizardBehaviour::getSpellDestination()
{
    const CUnitInstance& unit = *getUnit();
    const TPoint target = getAimPoint();
    const TPoint position = unit.get_position();
    const float mid = (getMinimumReach() + getMaximumReach()) * 0.5f;
    TPoint away(position.x - target.x, 0.0f, position.z - target.z);
    const float length = std::hypot(away.x, away.z);
    TDestination destination;
    // With the target at (0, 0), the unit at (30, 40) and a band of 10 to 30, the middle is 20 and
    // the distance 50, so the spot is (12, 16). A unit exactly on the target has no direction to
    // back off in and stays, which also avoids dividing by zero.
    destination.loc = length > 0.0f ? TPoint(target.x + away.x / length * mid, position.y, target.z + away.z / length * mid)
                                    : position;
    // The spot lies on the unit's side of the target, so the heading from here holds there too.
    destination.yaw = vector2angle(TPoint(target.x - position.x, 0.0f, target.z - position.z));
    destination.yaw_type = TDestination::USE_DEST_YAW;
    destination.enabled = true;
    return destination;
}

TDestination CWizardBehaviour::getStandingDestination()
{
    const CUnitInstance& unit = *getUnit();
    TDestination destination;
    destination.loc = unit.get_position();
    destination.yaw = unit.get_yaw();
    destination.target = getEnemy();
    destination.yaw_type = getEnemy() ? TDestination::FACE_ENEMY : TDestination::NO_CHANGE_YAW;
    destination.time_to_stay = 1.0f;
    destination.enabled = true;
    // Standing means there is no spell to cast, so the script is asked for a new decision right
    // away.
    onIdleEnded();
    return destination;
}

// Circling at the table's close-combat ranges, the staff's reach kept.
TDestination CWizardBehaviour::getCloseCombatDestination()
{
    const TMagicTable* table = findMagicTable();
    const float minimum = getMinimumReach(), maximum = getMaximumReach();
    // getOrbitDestination works from the current reach, so the orbit radii are lent to it for this
    // one call. The staff's band must be put back afterwards, because canAttack measures the blow
    // with it.
    if (table)
        setReach(table->radii.min_orbit_radius, table->radii.max_orbit_radius);
    else
        setReach(kDefaultMinRadius, kDefaultMaxRadius);
    const TDestination destination = getOrbitDestination();
    setReach(minimum, maximum);
    return destination;
}

void CWizardBehaviour::fillCurrentDestination(TDestination& destination)
{
    CBowController::fillCurrentDestination(destination);
    if (currentAction != LAUNCH_SPELL)
        return;
    // A cast faces what it is aimed at, which need not be the enemy the base class filled in. With
    // a bare point as the aim, the unit keeps its heading.
    destination.enabled = true;
    destination.target = getTargetObject();
    destination.yaw_type = getTargetObject() ? TDestination::FACE_ENEMY : TDestination::NO_CHANGE_YAW;
}

// ---------------------------------------------------------------------------
// Casting

void CWizardBehaviour::startAttack(int mode)
{
    CUnitInstance* unit = getUnit();
    const CUnitInstance* vehicle = unit ? unit->get_vehicle() : nullptr;
    // A rider of a heavy vehicle starts no attack of any kind.
    if (!unit || (vehicle && vehicle->is_heavy_vehicle()))
        return;
    if (currentAction == CLOSE_COMBAT) {
        CBowController::startAttack(SWING);
        return;
    }
    // With no action chosen the caller's mode stands, and only a shot goes on to the invocation
    // below. A chosen spell is always a shot, whatever the mode.
    if (currentAction == NO_ACTION) {
        CBowController::startAttack(mode);
        if (mode != SHOT)
            return;
    } else {
        CBowController::startAttack(SHOT);
    }
    recoveryEnd = gameTime() + getRecoveryTime();
    startInvocationParticles();
}

// Most of the invocation, scaled by the spell's own factor.
float CWizardBehaviour::getRecoveryTime() const
{
    const CUnitInstance& unit = *getUnit();
    const CBehavioursTable* behaviours = unit.getBehavioursTable();
    const CModelInstance* model = unit.getModel();
    if (!behaviours || !model)
        return kDefaultRecovery;
    const TBehaviourEntry& entry = behaviours->getEntry(CBehaviour::LOADING_SHOOT, 0);
    const CCoreModel& core = model->getCoreModel();
    // The entry is checked step by step before it is used as an index, and front() needs a list
    // that is not empty. The default returned here is not scaled by the spell's factor.
    if (entry.behaviourId == CBehaviour::NONE || entry.animationType < 0
        || entry.animationType >= core.getAnimationTypeCount()
        || core.getAnimationType(entry.animationType).animationIds.empty())
        return kDefaultRecovery;
    // The first animation of the loading behaviour sets the time; a spell with a factor of 2 takes
    // twice as long to invoke, and without a known spell the factor is left out.
    float recovery = kInvocationShare * core.getDuration(core.getAnimationType(entry.animationType).animationIds.front());
    if (const CSpellDef* spell = findChosenSpell())
        recovery *= spell->invocation_time_multiplier;
    return recovery;
}

void CWizardBehaviour::startInvocationParticles()
{
    const TMagicTable* table = findMagicTable();
    if (!table || table->invocation_particles.empty())
        return;
    CUnitInstance& unit = *getUnit();
    unit.setAttachedParticles(kInvocationEffectSlot,
                              std::make_unique<CTimedParticles>(table->invocation_particles, new CUnitTracker(&unit)));
}

void CWizardBehaviour::updateShot()
{
    CUnitInstance& unit = *getUnit();
    const CModelInstance* model = unit.getModel();
    const bool playingAction = model && model->isActionPlaying();
    switch (getState()) {
    case CHARGING:
        // A frame may step past the invocation's end before its recovery
        // has passed (at ten frames a second a step is a sixth of it): the
        // end releases the spell, which else would never leave.
        if (isRecovering() && playingAction)
            return;
        release();
        // Asked afresh and not read from playingAction, since release may have stopped the action
        // or changed the behaviour.
        if (!(model && model->isActionPlaying()))
            setState(CAST_READY);
        return;
    case CAST_HELD:
        // A held spell lasts while the target point is set. Once it is gone the attack stops;
        // until then, the end of the action also ends the spell, through the case below.
        if (!hasTargetPoint()) {
            unit.stopAttack();
            return;
        }
        [[fallthrough]];
    case CAST_DONE:
        if (!playingAction)
            onAttackStopped();
        return;
    default:
        return;
    }
}

void CWizardBehaviour::release()
{
    CUnitInstance& unit = *getUnit();
    unit.stopAttachedParticles(kInvocationEffectSlot);
    // Set before the cast, because cast may raise it to CAST_HELD, and the action flag below is
    // read from the outcome.
    setState(CAST_DONE);
    if (!spellName.empty()) {
        cast();
    } else {
        if (CModelInstance* body = unit.getBody())
            body->stopAction(kActionFadeOut);
        if (CAnimEffectPlayer* effects = unit.getEffectPlayer())
            effects->raiseEvent(CAnimEffectPlayer::kSpellFailed, nullptr);
    }
    setActionFlag(getState() == CAST_HELD);
}

void CWizardBehaviour::cast()
{
    CUnitInstance& unit = *getUnit();
    const CMagicManager* magic = game() ? game()->getMagicManager() : nullptr;
    std::string animation;
    bool held = false;
    float delay = 0.0f;
    if (magic && magic->launchSpell(unit, spellName, &animation, &held, &delay, true)) {
        // The same delay holds back the script's next decision.
        castRecoveryEnd = gameTime() + delay;
        setThinkDelay(delay);
        if (const CModelInstance* model = unit.getModel())
            unit.setPreferredActionId(model->getCoreModel().getAnimationId(animation));
        unit.change_to_behaviour(CBehaviour::AFTER_SHOOT);
        if (held) {
            setState(CAST_HELD);
            // No aim button keeps the target point set for a unit the player does not run, so it
            // is set here; otherwise updateShot would stop the held spell on its next call. game()
            // cannot be null here, as the magic manager came from it.
            if (!game()->isPlayerUnit(&unit))
                setHasTargetPoint(true);
        }
    } else {
        if (CAnimEffectPlayer* effects = unit.getEffectPlayer())
            effects->raiseEvent(CAnimEffectPlayer::kNotEnoughMana, nullptr);
        unit.change_to_behaviour(CBehaviour::ON_DESTINATION);
    }
    // Cleared after a failure too, so the next pursuit goes to the place after the spell or stands
    // and asks for a new decision.
    spellName.clear();
}

void CWizardBehaviour::onAttackEnded()
{
    CBowController::onAttackEnded();
    // After a swing the wizard decides at once whether to go on fighting hand to hand.
    if (currentAction == CLOSE_COMBAT)
        onIdleEnded();
    setActionFlag(false);
    if (getUnit())
        getUnit()->stopAttachedParticles(kInvocationEffectSlot);
}

// updateShot also comes here when a cast's action has played out, so this is the usual end of a
// cast as well as the end of a broken one.
void CWizardBehaviour::onAttackStopped()
{
    CUnitInstance* unit = getUnit();
    // The state is tested before the base class handles the stop. Clearing the target point undoes
    // what cast set for a held spell.
    if (getState() == CAST_HELD) {
        if (CModelInstance* body = unit ? unit->getBody() : nullptr)
            body->stopAction(kActionFadeOut);
        setHasTargetPoint(false);
    }
    if (unit) {
        // The timed actions are matched by the unit's net id, so other casters' magic stays. A
        // client removes its own but sends nothing.
        if (CSequencer* sequencer = game() ? game()->getSequencer() : nullptr)
            sequencer->removeActionsMatching(CTimedAction::REMOVE_SPELL_CUT, unit->get_net_id());
        if (!isNetworkClient())
            sendSpellCut();
    }
    CBowController::onAttackStopped();
    if (unit)
        unit->stopAttachedParticles(kInvocationEffectSlot);
}

// int8 2 (a cut spell), int32 the unit's net id.
void CWizardBehaviour::sendSpellCut() const
{
    CNetSession* session = game() ? game()->getSession() : nullptr;
    if (!session)
        return;
    // The channel in use is put back after the message, so the caller's later writes go where they
    // did before.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kRemoveTimedActionsMessage);
    const uint8_t code = CTimedAction::REMOVE_SPELL_CUT;
    session->write(&code, 1);
    session->writeInt(getUnit()->get_net_id());
    session->selectChannel(previous);
}

// ---------------------------------------------------------------------------
// Status and debug view

void CWizardBehaviour::save(CXMLAttributes& attributes) const
{
    CBowController::save(attributes);
    attributes.setInt("current_action", currentAction);
}

void CWizardBehaviour::load(const CXMLAttributes& attributes)
{
    CBowController::load(attributes);
    // Unlike setAction, this leaves the reach band and the place after the spell untouched.
    currentAction = attributes.getInt("current_action", -1);
}

void CWizardBehaviour::renderDebug(TRenderContext& context)
{
    // Other actions have no label and draw nothing.
    const char* text = currentAction == LAUNCH_SPELL ? "LaunchSpell" : currentAction == CLOSE_COMBAT ? "CloseCombat" : nullptr;
    if (text && getUnit())
        drawText3Df(getUnit()->get_position() + TPoint(0.0f, kDebugTextLift, 0.0f), context, kDebugTextColour, "%s", text);
}
