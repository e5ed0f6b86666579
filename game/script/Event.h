#pragma once
#include <string>

class CCollisionShape;

// Something that happened in the game, known by its name ("ACTION_CLICK",
// "KILL_" + a squadron ...). Events are not queued: the code that raises one
// builds it on its stack and hands it to the game's CEventDispatcher, which
// calls every receiver subscribed under exactly that name. Subscribing takes
// an event too, but only its name counts.
class CEvent {
public:
    virtual ~CEvent() = default;
    virtual bool isTimeEvent() const { return false; }
    virtual bool isActionClick() const { return false; }

    const std::string& getName() const { return name; }
    // printf-style; names of any length are kept whole.
    void setName(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string name;
};

// "ACTION_CLICK": the player pressed the action button (raised from Lua).
class CEventActionClick : public CEvent {
public:
    CEventActionClick();
    bool isActionClick() const override { return true; }
};

// "TIME_<n>": raised once for every whole second n of game time. An object
// that wants to act at a later second subscribes ahead of time to the event
// built with the right offset from now.
class CEventTimer : public CEvent {
public:
    // `gameTime` is the current game time in seconds; its whole part is the
    // start second.
    CEventTimer(int offset, float gameTime);
    bool isTimeEvent() const override { return true; }

    int getOffset() const { return offset; }
    int getStartSecond() const { return startSecond; }
    // Whole seconds left until the event's second, from the given game time.
    int getRemainingTime(float gameTime) const;

private:
    int offset;
    int startSecond;
};

// "MIS_<mission>": a mission succeeded.
class CEventMission : public CEvent {
public:
    explicit CEventMission(const std::string& missionName);
};

// "UNIT_FOUND_OF_SQUADRON_<first>_<second>": units of two squadrons met.
class CEventUnitFoundOfSquadron : public CEvent {
public:
    CEventUnitFoundOfSquadron(const std::string& first, const std::string& second);
    const std::string& getFirstSquadron() const { return firstSquadron; }
    const std::string& getSecondSquadron() const { return secondSquadron; }

private:
    std::string firstSquadron;
    std::string secondSquadron;
};

// A squadron entering (0) or leaving (1) a volume: "VOL_<0|1>_<volume>_<squadron>";
// or a unit entering or leaving a collision shape:
// "on_collision_<enter|exit>_<shape>", which names the Lua hook it calls.
class CEventVolume : public CEvent {
public:
    static constexpr int kEnter = 0;
    static constexpr int kLeave = 1;

    CEventVolume(int enterOrLeave, const std::string& volumeName, const std::string& squadronName);
    // The shape form; the shape is not owned.
    CEventVolume(CCollisionShape* shape, int enterOrLeave);

    CCollisionShape* getShape() const { return shape; }
    int getEnterOrLeave() const { return enterOrLeave; }

private:
    CCollisionShape* shape = nullptr;
    int enterOrLeave;
};

// A unit died: "KILL" for any unit, "KILL_<squadron>" for a unit of that
// squadron (an empty squadron name gives "KILL").
class CEventKill : public CEvent {
public:
    explicit CEventKill(const std::string& squadronName = std::string());
    const std::string& getSquadronName() const { return squadronName; }

private:
    std::string squadronName;
};

// "VEHICLE_1" when a unit gets on a vehicle, "VEHICLE_2" when it gets off.
class CEventVehicle : public CEvent {
public:
    static constexpr int kGetOn = 1;
    static constexpr int kGetOff = 2;
    explicit CEventVehicle(int change);
};
