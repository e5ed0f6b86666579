/*
 * Runs a level's missions: each waits for its events, succeeds or fails, and writes its state as
 * an XML element. set_active(true) lets the subclass register through onActivate(), then starts a
 * one-second timer and any time limit. From then on receive() is the single entry: time events
 * drive the limit and onTimeEvent(), while other events must pass an optional Lua check before
 * reaching handleEvent(). Both paths finish in set_success_state(), which ends all listening. On a
 * network client the state changes in the same way, but no mission event is dispatched and no
 * script hook is queued.
 */
#include "game/level/Mission.h"

#include <utility>
#include <vector>

#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/orders/VolumeManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

namespace {

// Tells clients how far a mission's clock has run: name, elapsed seconds.
constexpr uint8_t kMissionClockMessage = 73;
// No mission clock runs longer (about eleven days); a limit or a clock from
// a file, a script or a peer beyond it would overflow the clock's seconds.
constexpr int kMaxMissionSeconds = 1000000;

// Does nothing without a game, a scripter or a script function of that name, so a level needs to
// define only the hooks it uses.
void queueHook(const std::string& functionName)
{
    CGame* game = CGame::instance();
    if (CScripter* scripter = game ? game->getScripter() : nullptr)
        if (scripter->isFunctionDefined(functionName))
            scripter->queueScript(functionName);
}

} // namespace

void writeMissionAttribute(std::ostream& stream, const char* name, const std::string& value)
{
    // Escaped: a hint holding '"', '<' or '&' must read back the same.
    stream << ' ' << name << "=\"" << escapeXMLText(value) << '"';
}

void writeMissionAttribute(std::ostream& stream, const char* name, int value)
{
    stream << ' ' << name << "=\"" << value << '"';
}

// The time limit goes first, then the receiver's registrations.
CMission::~CMission() = default;

int CMission::currentSecond() const
{
    return int(manager.getGameTime());
}

// One registration serves one tick: receive() drops it and asks for the next while the mission is
// active, which keeps the clock running.
void CMission::subscribeToNextSecond()
{
    subscribe(CEventTimer(1, manager.getGameTime()));
}

// The limit is destroyed along with the registrations, so get_remaining_time() afterwards falls
// back to the value stored by pause().
void CMission::stopListening()
{
    timeLimit.reset();
    unsubscribeAll();
}

// Unless a subclass overrides this, the first event that passes the check hook completes the
// mission, whatever the event holds.
void CMission::handleEvent(const CEvent&)
{
    set_success_state(true);
}

// Both ends of the range are allowed: 1000000 passes, 1000001 is logged and refused. Callers ask
// before changing anything, so a refused value leaves the mission as it was.
bool CMission::acceptsSeconds(int seconds, const char* what) const
{
    if (seconds >= -kMaxMissionSeconds && seconds <= kMaxMissionSeconds)
        return true;
    logWarning("CMission: mission '%s' refuses %s of %d s (beyond %d s)", name.c_str(), what, seconds,
               kMaxMissionSeconds);
    return false;
}

// Zero means no limit. The count starts at the current game time, not at the moment the mission
// was activated.
void CMission::setTimeLimit(int seconds)
{
    if (seconds == 0 || !acceptsSeconds(seconds, "a time limit"))
        return;
    timeLimit = std::make_unique<CEventTimer>(seconds, manager.getGameTime());
    subscribe(*timeLimit);
}

void CMission::clearTimeLimit()
{
    if (!timeLimit)
        return;
    // Unsubscribing needs the timer object, so it must come before the reset that destroys it.
    unsubscribe(*timeLimit);
    timeLimit.reset();
}

void CMission::setElapsedTime(int seconds)
{
    setElapsedTime(seconds, currentSecond());
}

// Moves the start of the limit back so that the given seconds have already passed at countedAt,
// and keeps its length. With a limit of 60, 25 s elapsed at second 100 puts the start at 75, which
// leaves 75 + 60 - 100 = 35 s. Without a running limit there is nothing to shift and the call is
// ignored.
void CMission::setElapsedTime(int seconds, int countedAt)
{
    if (!timeLimit || !acceptsSeconds(seconds, "a clock"))
        return;
    // The per-second subscription may share the limit's event name.
    if (timeLimit->getName() != CEventTimer(1, manager.getGameTime()).getName())
        unsubscribe(*timeLimit);
    const int offset = timeLimit->getOffset();
    timeLimit = std::make_unique<CEventTimer>(offset, float(countedAt - seconds));
    subscribe(*timeLimit);
}

void CMission::set_active(bool active)
{
    // Switching off is neither success nor failure: completed keeps its value and no hook is
    // queued. The running limit is lost, so a later activation starts again from time_to_complete.
    if (!active) {
        activated = false;
        stopListening();
        changed = true;
        return;
    }
    // onActivate() runs only on the change from inactive to active, so that a repeated call does
    // not register the subclass's events twice.
    if (!activated) {
        activated = true;
        onActivate();
    }
    // The tick is needed even without a limit, because subclasses may do their own checks in
    // onTimeEvent().
    subscribeToNextSecond();
    if (!timeLimit)
        setTimeLimit(time_to_complete);
    completed = false;
    if (is_goal)
        manager.addNewGoal();
    changed = true;
}

// Ends the mission either way. A failed mission is also marked completed, so the flag alone does
// not tell success from failure; only the event and the hooks do.
void CMission::set_success_state(bool success)
{
    if (!isNetworkClient()) {
        if (success) {
            CGame* game = CGame::instance();
            if (CEventDispatcher* dispatcher = game ? game->getEventDispatcher() : nullptr)
                dispatcher->dispatch(CEventMission(name));
            // For a mission named "gate" this is on_mission_complete_gate. Hooks are queued here,
            // unlike the check hook, whose answer is needed at once.
            queueHook("on_mission_complete_" + name);
            if (is_goal)
                queueHook("on_goal_achieved");
        } else {
            queueHook("on_mission_fail_" + name);
        }
    }
    completed = true;
    activated = false;
    stopListening();
    changed = true;
}

// Without a running limit this is the value kept by pause(), or -1 when the mission is not paused.
// With one, the result reaches zero at the second the limit runs out.
int CMission::get_remaining_time() const
{
    if (timeLimit)
        return timeLimit->getStartSecond() + timeLimit->getOffset() - currentSecond();
    return remaining_time_when_pause;
}

// Stops only the limit: the mission stays active and its events can still complete it. A second
// pause returns early, since it would otherwise overwrite the stored time.
void CMission::pause()
{
    if (!timeLimit || remaining_time_when_pause != -1)
        return;
    remaining_time_when_pause = get_remaining_time();
    unsubscribe(*timeLimit);
    timeLimit.reset();
}

// The stored rest becomes a new limit counted from now, so the pause itself costs nothing: 35 s
// left at the pause and a resume at second 200 end the mission at 235.
void CMission::resume()
{
    if (remaining_time_when_pause == -1)
        return;
    setTimeLimit(remaining_time_when_pause);
    remaining_time_when_pause = -1;
}

// Puts the mission in the paused state with a given rest; -1 means not paused and changes nothing.
// pause() comes first to drop a running limit, and the value it stores is then replaced.
void CMission::setRemainingTimeWhenPause(int seconds)
{
    if (seconds == -1)
        return;
    pause();
    remaining_time_when_pause = seconds;
}

// The script can only hold an event back: without a scripter or a function of that name the answer
// is true. The hook is asked for every non-time event, before the subclass has judged whether the
// event matters.
bool CMission::runCheckHook()
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    const std::string check = "on_mission_check_" + name;
    if (!scripter || !scripter->isFunctionDefined(check))
        return true;
    return scripter->callLuaBoolHook(check);
}

void CMission::receive(const CEvent& event)
{
    if (!event.isTimeEvent()) {
        if (runCheckHook())
            handleEvent(event);
        return;
    }
    // The limit is measured against the game clock, not the event, so whichever time event arrives
    // can end it. A limit of 60 started at 75 fails the mission at second 135, when elapsed
    // reaches 60.
    if (timeLimit) {
        const int elapsed = currentSecond() - timeLimit->getStartSecond();
        if (!isNetworkClient())
            sendClock(elapsed);
        if (elapsed >= timeLimit->getOffset())
            set_success_state(false);
    }
    // This part also runs when the limit has just ended the mission. An override of onTimeEvent()
    // must therefore look at activated itself, and the next tick is requested only if the mission
    // is still active after it.
    unsubscribe(event);
    onTimeEvent(event);
    if (activated)
        subscribeToNextSecond();
}

void CMission::sendClock(int elapsed) const
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    if (!session)
        return;
    // The previous channel is restored at the end, so that the caller's later messages do not go
    // out on the stream channel.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kMissionClockMessage);
    session->writeString(name);
    session->writeInt(elapsed);
    session->selectChannel(previous);
}

// Writes the attributes shared by all mission types, so each writeElement() calls it between the
// element's name and its own attributes. remaining_time appears only while a limit runs, whereas
// remaining_time_when_pause is always written, with -1 for not paused.
void CMission::writeStatusAttributes(std::ostream& stream) const
{
    writeMissionAttribute(stream, "name", name);
    writeMissionAttribute(stream, "activated", activated ? "1" : "0");
    writeMissionAttribute(stream, "completed", completed ? "1" : "0");
    writeMissionAttribute(stream, "needs_action_button", needs_action_button ? "1" : "0");
    writeMissionAttribute(stream, "hint_message", hint_message);
    writeMissionAttribute(stream, "brief_objective_description", brief_objective_description);
    writeMissionAttribute(stream, "is_goal", is_goal ? "true" : "false");
    writeMissionAttribute(stream, "time_to_complete", time_to_complete);
    if (timeLimit)
        writeMissionAttribute(stream, "remaining_time", get_remaining_time());
    writeMissionAttribute(stream, "remaining_time_when_pause", remaining_time_when_pause);
}

void CTimeoutMission::writeElement(std::ostream& stream) const
{
    stream << "<timeout";
    writeStatusAttributes(stream);
    stream << "/>";
}

void CVehicleMission::onActivate()
{
    subscribe(CEventVehicle(vehicle));
}

void CVehicleMission::writeElement(std::ostream& stream) const
{
    stream << "<vehicle";
    writeStatusAttributes(stream);
    writeMissionAttribute(stream, "type", "horse");
    stream << "/>";
}

// frag_count is not reset here, so kills counted earlier still stand when the mission is
// activated.
void CMissionKillSquadron::onActivate()
{
    // "KILL_" + the victim even when it is empty: such a mission hears no
    // death (the reader warns about it).
    CEvent kills;
    kills.setName("KILL_%s", victim_squadron.c_str());
    subscribe(kills);
}

void CMissionKillSquadron::handleEvent(const CEvent& event)
{
    const CEventKill* kill = dynamic_cast<const CEventKill*>(&event);
    if (!kill)
        return;
    if (isPercentageMode()) {
        if (kill->getSquadronName() != victim_squadron)
            return;
        // Judged by who is left, not by kills counted: a percentage of 75 is met once 25 percent
        // or fewer live. A negative answer never completes the mission.
        const int living = manager.getLivingPercentage(victim_squadron);
        if (living >= 0 && living <= 100 - percentage)
            set_success_state(true);
        return;
    }
    if (!victim_squadron.empty() && victim_squadron != kill->getSquadronName())
        return;
    ++frag_count;
    changed = true;
    if (frag_count >= frag_limit)
        set_success_state(true);
}

// In percentage mode the text shows the target, not the progress: "Killed 75%" against "Killed 2 /
// 5" when counting.
std::string CMissionKillSquadron::getDescription() const
{
    std::string text = "Killed ";
    if (isPercentageMode())
        text += std::to_string(percentage) + "%";
    else
        text += std::to_string(frag_count) + " / " + std::to_string(frag_limit);
    if (!victim_squadron.empty())
        text += " of squadron " + victim_squadron;
    return text;
}

void CMissionKillSquadron::writeElement(std::ostream& stream) const
{
    stream << "<kill_squadron";
    writeStatusAttributes(stream);
    writeMissionAttribute(stream, "victim_squadron", victim_squadron);
    writeMissionAttribute(stream, "percentage", percentage);
    writeMissionAttribute(stream, "frag_count", frag_count);
    writeMissionAttribute(stream, "frag_limit", frag_limit);
    stream << "/>";
}

// With an action button the mission follows crossings both ways, because the click is judged by
// where the units are at that moment. Otherwise only the wanted direction is heard.
void CReachMission::onActivate()
{
    if (needs_action_button) {
        subscribe(CEventVolume(CEventVolume::kEnter, volume, squadron_name));
        subscribe(CEventVolume(CEventVolume::kLeave, volume, squadron_name));
        subscribe(CEventActionClick());
    } else {
        subscribe(CEventVolume(volume_state, volume, squadron_name));
    }
    if (!squadron_name.empty())
        countUnitsInside();
}

// Units already in the zone sent no crossing to this mission, so they are counted once at
// activation. This sets only the counts; completion waits for the next crossing or click.
void CReachMission::countUnitsInside()
{
    entered = false;
    units_count = 0;
    CGame* game = CGame::instance();
    const CArmyManager* armies = game ? game->getArmyManager() : nullptr;
    const CSquadron* squadron = armies ? armies->findSquadron(squadron_name) : nullptr;
    if (!squadron)
        return;
    // The game pointer needs no test here: a squadron was found, and that is possible only through
    // a game.
    const CVolumeManager& volumes = *game->getVolumeManager();
    for (const CUnitInstance* unit : squadron->getUnits()) {
        if (!unit || !unit->throwsEvents() || unit->has_died())
            continue;
        // Several volumes may share the name; the index walks through them until none is left.
        for (int index = 0;; ++index) {
            const CVolumeInstance* instance = volumes.getVolume(volume, index);
            if (!instance)
                break;
            if (instance->getWorldBox().containsXZ(unit->get_position())) {
                ++units_count;
                entered = true;
            }
        }
    }
}

void CReachMission::handleEvent(const CEvent& event)
{
    if (event.isActionClick()) {
        if (needs_action_button && canComplete())
            set_success_state(true);
        return;
    }
    const auto* crossing = dynamic_cast<const CEventVolume*>(&event);
    if (!crossing)
        return;
    // With volume_state set to enter and two units required, two entries give a count of 2 and a
    // click completes the mission. If one unit then leaves, entered turns false and the count
    // drops to 1, so a click does nothing.
    entered = crossing->getEnterOrLeave() == CEventVolume::kEnter;
    units_count += crossing->getEnterOrLeave() == volume_state ? 1 : -1;
    changed = true;
    if (!needs_action_button && canComplete())
        set_success_state(true);
}

// Two conditions must hold: the last known crossing went the wanted way, and enough units are
// counted.
bool CReachMission::canComplete() const
{
    const bool where = entered ? volume_state == CEventVolume::kEnter : volume_state == CEventVolume::kLeave;
    return where && units_count >= total_units_count;
}

std::string CReachMission::getDescription() const
{
    if (needs_action_button)
        return "Arrive at zone " + volume + "with squadron " + squadron_name + " and follow the instructions";
    return std::string(volume_state != 0 ? "Leave " : "Enter ") + "the zone " + volume + "with squadron " +
           squadron_name;
}

void CReachMission::writeElement(std::ostream& stream) const
{
    stream << "<reach";
    writeStatusAttributes(stream);
    writeMissionAttribute(stream, "volume", volume);
    writeMissionAttribute(stream, "volume_state", volume_state);
    writeMissionAttribute(stream, "squadron_name", squadron_name);
    writeMissionAttribute(stream, "units_count", units_count);
    writeMissionAttribute(stream, "total_units_count", total_units_count);
    stream << "/>";
}

namespace {

int countLiving(const CSquadron& squadron)
{
    int living = 0;
    for (const CUnitInstance* unit : squadron.getUnits())
        living += unit && !unit->has_died() ? 1 : 0;
    return living;
}

} // namespace

// Without an action button nothing is registered here: onTimeEvent() looks for the meeting at each
// tick instead.
void CMeetSquadronsMission::onActivate()
{
    if (needs_action_button)
        subscribe(CEventActionClick());
}

// True when a living unit of one squadron has a unit of the other within kMeetingRadius. A
// squadron that cannot be found meets nobody.
bool CMeetSquadronsMission::canComplete() const
{
    CGame* game = CGame::instance();
    const CArmyManager* armies = game ? game->getArmyManager() : nullptr;
    const CUnitGrid* grid = game ? game->getUnitGrid() : nullptr;
    const CSquadron* first = armies ? armies->findSquadron(squadron_1) : nullptr;
    const CSquadron* second = armies ? armies->findSquadron(squadron_2) : nullptr;
    if (!first || !second || !grid)
        return false;
    // Walking the smaller squadron asks the grid fewer times.
    if (countLiving(*second) < countLiving(*first))
        std::swap(first, second);
    // Built after the swap, so that it names the squadron not being walked. Only the local
    // pointers were swapped; fire() still names squadron_1 and squadron_2 in their own order.
    const TSquadronFilter others{second};
    std::vector<CUnitInstance*> met;
    for (const CUnitInstance* unit : first->getUnits()) {
        // A fallen unit meets nobody.
        if (!unit || unit->has_died())
            continue;
        grid->collectInCircle(unit->get_position(), kMeetingRadius, others, false, met);
        if (!met.empty())
            return true;
    }
    return false;
}

void CMeetSquadronsMission::onTimeEvent(const CEvent&)
{
    // A limit that ran out this second has ended the mission already.
    if (!needs_action_button && activated && canComplete())
        fire();
}

// A click does not complete the mission directly: fire() dispatches the meeting, and success
// follows when that event comes back here. Both names must match in order.
void CMeetSquadronsMission::handleEvent(const CEvent& event)
{
    if (event.isActionClick()) {
        if (needs_action_button && canComplete())
            fire();
        return;
    }
    const auto* meeting = dynamic_cast<const CEventUnitFoundOfSquadron*>(&event);
    if (meeting && meeting->getFirstSquadron() == squadron_1 && meeting->getSecondSquadron() == squadron_2)
        set_success_state(true);
}

// The mission subscribes to its own meeting just before dispatching it, since onActivate() does
// not. Going through the dispatcher lets other listeners hear the meeting too, and puts it before
// the check hook in receive().
void CMeetSquadronsMission::fire()
{
    const CEventUnitFoundOfSquadron meeting(squadron_1, squadron_2);
    subscribe(meeting);
    CGame* game = CGame::instance();
    if (CEventDispatcher* dispatcher = game ? game->getEventDispatcher() : nullptr)
        dispatcher->dispatch(meeting);
}

void CMeetSquadronsMission::writeElement(std::ostream& stream) const
{
    stream << "<meet_squadrons";
    writeStatusAttributes(stream);
    writeMissionAttribute(stream, "squadron_1", squadron_1);
    writeMissionAttribute(stream, "squadron_2", squadron_2);
    stream << "/>";
}
