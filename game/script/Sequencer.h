#pragma once
#include <iosfwd>
#include <memory>
#include <vector>

#include "engine/StaticMeshes/MeshDrawList.h"
#include "game/timed/TimedAction.h"

struct TRenderContext;

// Runs timed actions on its own clock, which only CSequencer::update moves.
// Actions live in five ordered lists, the spaces (see CTimedAction::ESpace):
// the world (game logic and 3D effects, drawn with the scene), post effects,
// screen overlays (fades, letterbox), camera effects applied before the frame
// is drawn, and effects drawn into the finished back buffer. update walks the
// spaces in that order; render draws one space at the point of the frame
// where it belongs. Within a space actions run in the order they were added.
//
// Game states own sequencers: the game's current sequencer is the one of the
// state on top of the state stack, and that is where new actions go.
//
// An action's own operations may add and remove actions, itself included,
// while the sequencer walks its lists: an action added then is reached in the
// same walk when its space is the one being walked or a later one; an action
// removed is ended once and never touched again. Removed actions are deleted
// when the outermost walk is over, so no action is deleted while one of its
// own operations is still running.
//
// Saving writes each action's Lua expression followed by an `attach` call for
// the time it has left and the delay still ahead of it; running that code on
// another sequencer recreates the actions relative to that sequencer's clock.
// The elapsed time itself is not saved: a restored action starts afresh.
// So an action's save text must rebuild everything its later updates read:
// its targets by id or name (never by pointer), its parameters, and any state
// it accumulated that start() would not recompute. An action that cannot be
// rebuilt that way writes nothing and is simply not restored.
class CSequencer {
public:
    CSequencer() = default;
    // Deletes every action without ending it.
    virtual ~CSequencer();
    CSequencer(const CSequencer&) = delete;
    CSequencer& operator=(const CSequencer&) = delete;

    // Takes ownership and appends the action to its space; it starts once the
    // clock reaches now + delay and runs for the duration. Returns the action;
    // null, after a warning and with nothing changed, for an action that a
    // sequencer owns already.
    CTimedAction* addAction(CTimedAction* action, float duration, float delay);
    CTimedAction* addAction(std::unique_ptr<CTimedAction> action, float duration, float delay);

    // Moves the clock on by the game time elapsed and updates spaces 0 to 4.
    void update(float dt);
    // Renders the actions of the space whose start time has come; starts,
    // ends and removes nothing. The static meshes that actions gather (see
    // CTimedAction::gather) are drawn first, together, before the others
    // draw: they are opaque, and whatever blends draws over them.
    void render(TRenderContext& context, int space);
    // Off, every action draws its meshes on its own (to compare the two).
    void setGatheringMeshes(bool on) { gatheringMeshes = on; }
    // Ends and deletes every action whose CTimedAction::matches answers true.
    void removeActionsMatching(int code, int value);
    // Deletes every action without ending it.
    void clear();

    // The "sequencer_status" element of the game-status document.
    void writeStatus(std::ostream& out) const;
    // The Lua code of one space's actions, without an element around it.
    void writeSpace(std::ostream& out, int space) const;
    // One action's Lua code; false (nothing written) for a kind not saved.
    bool writeAction(std::ostream& out, const CTimedAction& action) const;

    float getCurrentTime() const { return currentTime; }
    // The game's clock was set forward or back by the step: what waits keeps
    // its place on that clock.
    void shiftTime(float step) { currentTime += step; }
    // The actions still in the space (0 outside 0..4).
    size_t getActionCount(int space) const;
    size_t getActionCount() const;
    // "World", "PostFX", "Screen", "PreRender", "Backbuffer"; "" outside 0..4.
    static const char* getSpaceName(int space);

private:
    using VActions = std::vector<std::unique_ptr<CTimedAction>>;

    // Every walk that calls into actions is framed by these two.
    void beginWalk() { ++walkDepth; }
    void endWalk();
    // Takes the action out of its slot, ends it and retires it.
    void endAction(std::unique_ptr<CTimedAction>& slot);
    // Inside a walk the action is kept until the walk is over.
    void retire(std::unique_ptr<CTimedAction> action);
    void updateAction(VActions& list, size_t index, float dt);

    VActions spaces[CTimedAction::SPACE_COUNT];
    float currentTime = 0.0f;
    int walkDepth = 0;
    // Removed during a walk: their slots are empty until the walk is over.
    VActions retired;
    bool gatheringMeshes = true;
    // Kept from frame to frame for their storage.
    CMeshDrawList gathered;
    std::vector<CTimedAction*> drawnAlone;
};
