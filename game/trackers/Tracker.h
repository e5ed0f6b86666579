#pragma once
#include <iosfwd>
#include <string>

#include "engine/support/ScriptObject.h"
#include "game/script/ObjectWatchRegistry.h"

class CSpatialElem;

// Moves a placed object a little every frame (on a fixed point, a unit, a
// bone, a waypoint path, an arc ...) until it has finished. Owners call
// `track` once a frame and delete the tracker with themselves; Lua only makes
// trackers and never deletes them. A kind that follows another object
// watches it, so the tracker ends instead of reading a destroyed object.
class CTracker : public CObjectWatcher, public CScriptObject {
public:
    // Positions the element for the time step and answers whether the tracker
    // has finished. The first time it has, its on-finish text is queued with
    // the scripter; once the followed object is gone it answers true without
    // touching the element.
    bool track(CSpatialElem& element, float dt);

    void onWatchedDestroyed(const void* object) override;
    virtual void set_on_finish_script(const std::string& code);
    // The Lua expression that builds an equal tracker.
    virtual void writeLua(std::ostream& out) const;
    std::string getLuaCode() const;

    const std::string& getOnFinishScript() const { return onFinishScript; }
    bool isDone() const { return done; }

protected:
    // One step of the kind's own movement; true when it has finished.
    virtual bool updateElement(CSpatialElem& element, float dt) = 0;

private:
    bool scriptQueued = false;
    std::string onFinishScript;
    bool done = false;
};
