#pragma once
#include <iosfwd>

#include "engine/support/ScriptObject.h"

class CMeshDrawList;
struct TRenderContext;

// Something that lives in a sequencer for a span of game time after an
// optional delay and does one thing over that span: fade, shake, drive a
// variable, run a Lua statement when its time is up, change a squadron for a
// while... Each kind fixes the sequencer space it lives in.
//
// Ownership: whoever creates an action holds it until it is handed to a
// sequencer (CSequencer::addAction, or Lua's `attach`); from then on the
// sequencer deletes it when it ends, when a removal request matches it, or when
// the sequencer is cleared or destroyed.
//
// Saving: a kind that can be saved writes a Lua expression that builds an
// equal action (writeLua); the sequencer follows it with ":attach( left, delay )".
class CTimedAction : public CScriptObject {
public:
    // The sequencer's five spaces, in the order it updates them. The states
    // decide when each one is rendered: world effects, effects after the
    // world, screen overlays, camera effects before the frame, effects drawn
    // into the back buffer.
    enum ESpace {
        SPACE_WORLD = 0,
        SPACE_POSTFX = 1,
        SPACE_SCREEN = 2,
        SPACE_PRERENDER = 3,
        SPACE_BACKBUFFER = 4,
        SPACE_COUNT = 5,
    };

    // What game code asks sequencers to remove (CSequencer::removeActionsMatching);
    // every subsystem that removes timed actions shares these codes.
    enum ERemovalCode {
        REMOVE_UNIT_LEFT_GAME = 0,       // a unit's id: it left the game or died
        REMOVE_MAGIC_SHIELD = 1,         // a unit's id: its magic shield was set
        REMOVE_SPELL_CUT = 2,            // a unit's id: its spell was cut off
        REMOVE_PARTICLES_RELOADED = 3,   // -1: particle systems were reloaded
        REMOVE_KILLING_SYSTEM = 4,       // a killing particle system's id
        REMOVE_UNIT_KILLED = 5,          // a unit's id: its kill handling
        REMOVE_ATTACHED_ARROWS = 6,      // a unit's id: its arrows were cleared
        REMOVE_LEVEL_LOGIC = 7,          // -1: a level's logic loads, or play is left
    };

    // Modes of the screen and control fades, seen by Lua on the class table.
    enum EFadeMode {
        FADE_IN = 1,
        FADE_OUT = 2,
        FADE_CONSTANT = 3,
    };

    virtual ~CTimedAction() = default;
    CTimedAction(const CTimedAction&) = delete;
    CTimedAction& operator=(const CTimedAction&) = delete;

    // An endless action outlives its duration: only its own update or a
    // matching removal ends it.
    virtual bool isEndless() const { return false; }
    virtual void onStart() {}
    virtual void onEnd() {}
    // Called once per sequencer update while the action runs; true ends it.
    virtual bool update(float dt) = 0;
    virtual void render(TRenderContext& context) { (void)context; }
    // Hands what render would draw to the list, to be drawn with others of
    // its kind; false (nothing gathered) when render must draw it.
    virtual bool gather(const TRenderContext& context, CMeshDrawList& list)
    {
        (void)context;
        (void)list;
        return false;
    }
    // The Lua expression that builds an equal action; false when the kind is
    // not saved (nothing is written then).
    virtual bool writeLua(std::ostream& out) const
    {
        (void)out;
        return false;
    }
    // Whether a removal request concerns this action. Kinds may note that
    // their object is gone, so that the end they get next does nothing.
    virtual bool matches(int code, int value)
    {
        (void)code;
        (void)value;
        return false;
    }
    // False for kinds that a network client must not run; `attach` drops them there.
    virtual bool runsOnClient() const { return true; }

    // elapsed / duration; 0 when the duration is not positive.
    float getProgress() const;

    bool isStarted() const { return started; }
    // Whether a sequencer owns the action.
    bool isAttached() const { return attached; }
    int getSpace() const { return space; }
    float getStartTime() const { return startTime; }
    float getDuration() const { return duration; }
    float getElapsed() const { return elapsed; }

protected:
    // A space outside 0..4 is taken as the world space.
    explicit CTimedAction(int space);
    // Counted from the start, which may already lie behind.
    void setDuration(float seconds) { duration = seconds; }

private:
    // The sequencer keeps the timeline fields.
    friend class CSequencer;

    bool attached = false;
    bool started = false;
    int space = SPACE_WORLD;
    float startTime = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
};
