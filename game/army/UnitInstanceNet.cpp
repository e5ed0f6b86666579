// The unit's network state: the record the server sends when the unit's state
// changed, and what a client does with it.
//
// Sending rules. Records go into the session's stream (TCP) buffer: they are
// sent only when something changed, never repeated, so a lost one would
// never be repaired, and a fading action's kind 7 must reach the client
// before the record that follows it. Directors set the state-changed flag at
// every think, actions and vehicle links when they start. The session sends
// its buffer once a send period (the net rate), so a second record of the
// same unit within one period would only replace the first on arrival: a
// unit sends at most one record a send period and keeps its flag until the
// period is over. Actions do not wait: a fading action (kind 7) goes out at
// once, and a starting one (kinds 4 and 6) also asks the session to flush,
// so that the clients play it in step with the server.
#include "game/army/UnitInstance.h"

#include "engine/math/Angles.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/VehicleInstance.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

void writeRecord(CNetSession& session, const CNetStatus& record)
{
    uint8_t bytes[CNetStatus::kMaxPayload];
    const int size = record.write(bytes);
    session.beginMessage(CNetStatus::messageOf(record.kind));
    session.write(bytes, size_t(size));
}

int16_t netIdOf(const CSpatialElem* target)
{
    const auto* unit = dynamic_cast<const CUnitInstance*>(target);
    return unit ? int16_t(unit->get_net_id()) : CNetStatus::kNoTarget;
}

// The unit of a peer's id; null for an id the army manager does not hold.
CUnitInstance* unitOfNetId(int id)
{
    const CArmyManager* army = CArmyManager::current();
    return army ? army->getUnit(id) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Sending

CNetStatus CUnitInstance::makeNetStatus() const
{
    CNetStatus record;
    record.unitId = int16_t(id);
    record.flags = attacking ? CNetStatus::kAttackingFlag : 0;
    const bool acting = model && model->isActionPlaying() && !model->isActionFadingOut();
    if (model)
        record.animation = uint8_t(acting ? model->getCurrentActionId() : model->getTargetCycle());
    record.yaw = CNetStatus::angleToWire(get_yaw());
    record.destinationYaw = CNetStatus::angleToWire(currentDestination.yaw);
    record.yawType = int16_t(currentDestination.yaw_type);
    record.targetId = netIdOf(currentDestination.target);
    if (acting) {
        record.kind = vehicleLink ? CNetStatus::RIDING_ACTING : CNetStatus::ACTING;
        record.actionProgress = model->getActionProgress();
    } else if (vehicleLink) {
        record.kind = CNetStatus::RIDING;
        record.vehicleId = int16_t(vehicleLink->vehicle ? vehicleLink->vehicle->get_net_id() : -1);
        record.linkSlot = uint8_t(vehicleLink->id);
    } else if (currentBehaviour && currentBehaviour->behaviourId == CBehaviour::ON_DESTINATION) {
        record.kind = CNetStatus::STANDING;
    } else if (currentDestination.yaw_type == TDestination::ROT_VEH_RUN ||
               currentDestination.yaw_type == TDestination::ROT_VEH) {
        record.kind = CNetStatus::FREE_RUNNING;
    } else {
        record.kind = CNetStatus::WALKING;
    }
    const TPoint& point = record.kind == CNetStatus::WALKING ? currentDestination.loc : get_position();
    if (record.hasPoint()) {
        record.x = point.x;
        record.z = point.z;
    }
    return record;
}

void CUnitInstance::sendNetStatus(float dt)
{
    timeSinceNetSend += dt;
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    if (!stateChanged || getDirectorType() == CUnitDirector::NET_DETAILED || !session || !session->hasRemotePeers())
        return;
    const bool fading = model && model->isActionPlaying() && model->isActionFadingOut();
    const CNetStatus record = makeNetStatus();
    const bool acting = record.kind == CNetStatus::ACTING || record.kind == CNetStatus::RIDING_ACTING;
    if (!fading && !acting && timeSinceNetSend < session->getSendPeriod())
        return;
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    if (fading) {
        CNetStatus fading;
        fading.kind = CNetStatus::ACTION_FADING;
        fading.unitId = int16_t(id);
        fading.animation = uint8_t(model->getCurrentActionId());
        fading.fadeOut = model->getActionFadeOut();
        writeRecord(*session, fading);
    }
    netStatus = record;
    writeRecord(*session, netStatus);
    if (acting)
        session->requestFlush();
    session->selectChannel(previous);
    stateChanged = false;
    timeSinceNetSend = 0.0f;
}

// ---------------------------------------------------------------------------
// Applying

void CUnitInstance::applyNetStatus(const CNetStatus& status)
{
    const bool restartsAction = netActionRestarts(status);
    netStatus = status;
    attacking = status.isAttacking();
    if (status.kind == CNetStatus::ACTION_FADING) {
        if (model && model->isActionPlaying() && !has_died())
            model->stopAction(status.fadeOut);
        return;
    }
    applyNetPlacement(status, restartsAction);
    applyNetVehicleLink(status);
    applyNetAnimation(status, restartsAction);
    netStatus.animation = CNetStatus::kAppliedAnimation;
    // The server steers: the client's unit only walks to what it was sent.
    destination.enabled = false;
    if (model)
        idleTime = model->getCoreModel().getRandomIdleTime();
}

// Only a different action (or none) is restarted. A copy whose own playback
// runs ahead of the sent progress goes on: restarting it would snap the unit
// back at every record of a long action, and the server's next records catch
// the copy up anyway.
bool CUnitInstance::netActionRestarts(const CNetStatus& status) const
{
    if (status.kind != CNetStatus::ACTING && status.kind != CNetStatus::RIDING_ACTING)
        return false;
    return !model || !model->isActionPlaying() || model->getCurrentActionId() != status.animation;
}

void CUnitInstance::applyNetPlacement(const CNetStatus& status, bool restartsAction)
{
    const float sentYaw = CNetStatus::angleFromWire(status.yaw);
    const float sentDestinationYaw = CNetStatus::angleFromWire(status.destinationYaw);
    const TPoint sentPoint(status.x, get_position().y, status.z);
    switch (status.kind) {
    case CNetStatus::STANDING:
    case CNetStatus::WALKING:
        currentDestination.loc = sentPoint;
        currentDestination.yaw = status.kind == CNetStatus::STANDING ? sentYaw : sentDestinationYaw;
        currentDestination.yaw_type = status.yawType;
        currentDestination.enabled = true;
        applyNetTarget(status.targetId);
        if (status.kind == CNetStatus::STANDING) {
            set_position(sentPoint);
            set_yaw(sentYaw);
        } else {
            refreshContactCandidates(sentPoint);
        }
        break;
    case CNetStatus::ACTING:
    case CNetStatus::RIDING_ACTING:
        if (restartsAction) {
            if (status.kind == CNetStatus::ACTING)
                set_position(sentPoint);
            set_yaw(sentYaw);
        }
        if (status.kind == CNetStatus::ACTING) {
            currentDestination.loc = get_position();
            currentDestination.yaw = sentDestinationYaw;
        }
        applyNetActionTarget(status.targetId);
        currentDestination.enabled = true;
        break;
    case CNetStatus::FREE_RUNNING:
        netCorrection = TPoint(status.x - get_position().x, 0.0f, status.z - get_position().z);
        yawCorrection = angle_difference(get_yaw(), sentYaw);
        set_yaw(sentYaw);
        currentDestination.yaw_type = TDestination::ROT_VEH_RUN;
        currentDestination.yaw = sentDestinationYaw;
        currentDestination.enabled = true;
        break;
    }
}

void CUnitInstance::applyNetTarget(int targetId)
{
    currentDestination.target = nullptr;
    if (targetId == CNetStatus::kNoTarget)
        return;
    currentDestination.target = unitOfNetId(targetId);
    if (!currentDestination.target)
        currentDestination.yaw_type = TDestination::FACE_DEST_LOC;
}

void CUnitInstance::applyNetActionTarget(int targetId)
{
    if (targetId == CNetStatus::kNoTarget)
        return;
    currentDestination.target = unitOfNetId(targetId);
    currentDestination.yaw_type = currentDestination.target ? TDestination::FACE_ENEMY : TDestination::NO_CHANGE_YAW;
}

void CUnitInstance::applyNetVehicleLink(const CNetStatus& status)
{
    if (status.kind != CNetStatus::RIDING) {
        if (vehicleLink && vehicleLink->vehicle && status.kind != CNetStatus::RIDING_ACTING)
            vehicleLink->vehicle->detach(*vehicleLink);
        return;
    }
    if (!vehicleLink) {
        CUnitInstance* named = unitOfNetId(status.vehicleId);
        // Only a vehicle seats riders, whatever id the server names.
        CVehicleInstance* vehicle = named && named->isVehicle() ? static_cast<CVehicleInstance*>(named) : nullptr;
        if (!vehicle || !vehicle->attach(*this))
            logNetwork("Unit %d can't attach the vehicle as said by the server", id);
    }
    if (vehicleLink && vehicleLink->vehicle && vehicleLink->id != status.linkSlot)
        vehicleLink->vehicle->changeSeat(*vehicleLink, status.linkSlot);
    currentDestination.yaw = CNetStatus::angleFromWire(status.destinationYaw);
}

void CUnitInstance::applyNetAnimation(const CNetStatus& status, bool restartsAction)
{
    if (!model)
        return;
    if (status.kind == CNetStatus::ACTING || status.kind == CNetStatus::RIDING_ACTING) {
        if (restartsAction && !has_died())
            playAnimation(status.animation, true);
        return;
    }
    const int cycle = model->getTargetCycle();
    // A walking unit's record comes again every send period, sooner than an
    // action fades out: stopping it anew at each would never let it end, and
    // the unit would go on by the action's root motion, not to its point.
    if (model->isActionPlaying() && !model->isActionFadingOut() && !has_died())
        model->stopAction(model->getCoreModel().getBlendTime(cycle, status.animation));
    if (cycle != status.animation)
        playAnimation(status.animation, false);
}
