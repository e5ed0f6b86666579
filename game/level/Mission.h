#pragma once
#include <memory>
#include <ostream>
#include <string>

#include "engine/support/ScriptObject.h"
#include "game/script/EventDispatcher.h"

class CMissionManager;

// A named goal of a level. While active it hears the timer event of every
// game second (to run its time limit and its periodic checks) and the events
// its kind waits for; it ends by success or failure, queueing the level's
// hooks named after it ("on_mission_complete_<name>", "on_goal_achieved",
// "on_mission_fail_<name>"). A level script may veto completion by events with
// "on_mission_check_<name>". The mission manager creates, owns and stores
// missions as the missions document.
class CMission : public CEventReceiver, public CScriptObject {
public:
    explicit CMission(CMissionManager& owner) : manager(owner) {}
    ~CMission() override;

    void receive(const CEvent& event) override;
    std::string getName() const override { return name; }

    virtual void onActivate() {}
    // "<kind" + the common and own attributes + "/>".
    virtual void writeElement(std::ostream& stream) const = 0;
    virtual std::string getDescription() const = 0;
    virtual bool canComplete() const { return false; }
    virtual void handleEvent(const CEvent& event);
    virtual void onTimeEvent(const CEvent&) {}

    // The script-facing operations.
    void set_active(bool active);
    bool is_active() const { return activated; }
    // Ends the mission; on a network client only its state changes.
    void set_success_state(bool success);
    bool is_completed() const { return completed; }
    // The stored state of a document being read; nothing else changes.
    void setCompleted(bool value) { completed = value; }
    bool can_complete() { return canComplete() && runCheckHook(); }
    // Seconds left of the running limit, else the paused seconds (-1: none).
    int get_remaining_time() const;
    int set_timeout(int seconds) { return time_to_complete = seconds; }
    int get_timeout() const { return time_to_complete; }
    void pause();
    void resume();

    // "on_mission_check_<name>" when the level defines it; true otherwise.
    bool runCheckHook();
    // Starts a limit of that many seconds from now; 0 starts none, nor does
    // a limit beyond any mission's (reported).
    void setTimeLimit(int seconds);
    bool hasTimeLimit() const { return timeLimit != nullptr; }
    // Drops a running limit, so that the mission never times out (the level
    // editor keeps its missions so).
    void clearTimeLimit();
    // The server's count of whole seconds run on the time limit: the running
    // limit is moved so that this many have passed (nothing without one, or
    // for a count beyond any mission's, which is reported).
    void setElapsedTime(int seconds);
    // The same, counted back from the given whole second of game time.
    void setElapsedTime(int seconds, int countedAt);
    // Pauses the mission with the stored seconds (-1 changes nothing).
    void setRemainingTimeWhenPause(int seconds);
    // The common attributes, each as a blank, name="value".
    void writeStatusAttributes(std::ostream& stream) const;

    std::string name;
    bool is_goal = false;
    bool needs_action_button = false;
    std::string hint_message;
    std::string brief_objective_description;
    bool changed = false;
    int time_to_complete = 0;
    int remaining_time_when_pause = -1;

protected:
    int currentSecond() const;
    // Whether seconds of a limit or a clock stay within any mission's;
    // reports `what` when not.
    bool acceptsSeconds(int seconds, const char* what) const;
    void subscribeToNextSecond();
    // Ends the running limit and every subscription.
    void stopListening();
    // Tells clients how many seconds of the limit have run.
    void sendClock(int elapsed) const;

    CMissionManager& manager;
    bool activated = false;
    bool completed = false;
    std::unique_ptr<CEventTimer> timeLimit;
};

// Writes ` name="value"` with the value escaped for a double-quoted attribute.
void writeMissionAttribute(std::ostream& stream, const char* name, const std::string& value);
void writeMissionAttribute(std::ostream& stream, const char* name, int value);

// Succeeds when enough units of a squadron have entered (volume_state 0) or
// left (1) the volumes of one name; with the action button, only when the
// player presses it while that holds.
class CReachMission : public CMission {
public:
    using CMission::CMission;
    void onActivate() override;
    void handleEvent(const CEvent& event) override;
    bool canComplete() const override;
    void writeElement(std::ostream& stream) const override;
    std::string getDescription() const override;

    std::string volume;
    std::string squadron_name;
    int volume_state = -1;
    bool entered = false;
    int units_count = 0;
    int total_units_count = -1;

private:
    // The units of the squadron standing in a volume of the mission's name,
    // counted once per volume that holds them.
    void countUnitsInside();
};

// Succeeds when a living unit of one squadron comes within the meeting radius
// of a living unit of the other: checked every second, or with the action
// button only when the player presses it while they are together.
class CMeetSquadronsMission : public CMission {
public:
    using CMission::CMission;
    void onActivate() override;
    void handleEvent(const CEvent& event) override;
    void onTimeEvent(const CEvent& event) override;
    bool canComplete() const override;
    void writeElement(std::ostream& stream) const override;
    std::string getDescription() const override { return "Searching for any unit of squadron " + squadron_2; }

    // How near (added to a unit's own radius) two units must come to meet.
    static constexpr float kMeetingRadius = 5.0f;

    std::string squadron_1;
    std::string squadron_2;

private:
    // Raises the meeting event, which reaches the mission through the level's
    // check like any other event.
    void fire();
};

// Fails when its time limit runs out, unless a script ends it first.
class CTimeoutMission : public CMission {
public:
    using CMission::CMission;
    void writeElement(std::ostream& stream) const override;
    std::string getDescription() const override { return "Not Defined"; }
};

// Succeeds on the first vehicle event of its number (a unit getting on, unless
// the editor made it otherwise) that the level's check lets through.
class CVehicleMission : public CMission {
public:
    using CMission::CMission;
    void onActivate() override;
    void writeElement(std::ostream& stream) const override;
    std::string getDescription() const override { return "Not defined"; }

    int vehicle = CEventVehicle::kGetOn;
};

// Counts deaths of the victim squadron's units until frag_limit. A mission
// without a victim hears only deaths of units without a squadron name, which
// it can never see named, so reading one is warned about.
class CMissionKillSquadron : public CMission {
public:
    using CMission::CMission;
    void onActivate() override;
    void handleEvent(const CEvent& event) override;
    void writeElement(std::ostream& stream) const override;
    std::string getDescription() const override;

    std::string victim_squadron;
    int percentage = -1;
    int frag_count = 0;
    int frag_limit = -1;

private:
    bool isPercentageMode() const { return percentage != 0 && !victim_squadron.empty(); }
};
