#pragma once
#include <string>

#include "engine/support/ScriptObject.h"
#include "game/script/CodeOrigin.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/timed/TimedAction.h"

class CSpatialElem;

// Runs a Lua statement when its time is up: it ends in the update in which it
// starts, after its delay, and queues the statement for the next frame. Bound
// to an object (a unit, usually), it dies with it: when the object leaves the
// game first, or is destroyed in any other way (an element a script made is
// collected), the statement never runs.
class CTimedLua : public CTimedAction, public CObjectWatcher {
public:
    explicit CTimedLua(std::string statement);
    // Watches the object, which it does not own.
    CTimedLua(std::string statement, CSpatialElem* object);

    bool update(float dt) override;
    void onEnd() override;
    // Code 0 with the object's id; the statement then never runs.
    bool matches(int code, int value) override;
    // new_timed_lua("statement") or new_timed_lua("statement", get_unit_by_id(3))
    bool writeLua(std::ostream& out) const override;
    void onWatchedDestroyed(const void* object) override;

    const std::string& getStatement() const { return statement; }
    // A statement that text from another machine made is read as such text
    // when it runs, and is not this machine's to write into a status of its own.
    void setOrigin(ECodeOrigin codeOrigin) { origin = codeOrigin; }

private:
    bool isObjectGone() const { return objectDestroyed || (bound && !object.get()); }

    std::string statement;
    TLiveRef<CSpatialElem> object;
    bool bound = false;
    // The object left the game; the pointer is no longer followed.
    bool objectDestroyed = false;
    ECodeOrigin origin = ECodeOrigin::GAME;
};
