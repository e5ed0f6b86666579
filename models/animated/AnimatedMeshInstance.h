#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/Matrix.h"
#include "engine/math/NamedObject.h"
#include "engine/math/SpatialElem.h"
#include "models/animated/AnimationPlayer.h"

class CAnimatedCoreMesh;
class CAnimatedMeshManager;
class CMeshInstance;
struct TRenderContext;

// One placed animated mesh: a position, a yaw, a uniform scale and a height
// offset, made from a core. It keeps one player per state of its core and
// runs the core's state machine: a state that does not loop ends, and the
// instance enters the pending state (the successor of the state it entered
// last), runs its on-enter code and goes on; a looping state plays until a
// script moves it on. Only the current state's parts are shown and hold
// collisions in the grid.
//
// Lua finds an instance by its index in its manager's list; an instance
// outside any list answers "nil" and runs no code.
class CAnimatedMeshInstance : public CSpatialElem, public CNamedObject, public CAnimationListener {
public:
    CAnimatedMeshInstance();
    ~CAnimatedMeshInstance() override;
    CAnimatedMeshInstance(const CAnimatedMeshInstance&) = delete;
    CAnimatedMeshInstance& operator=(const CAnimatedMeshInstance&) = delete;

    // Placed-object interface.
    void set_position(const TPoint& p) override;
    void set_yaw(float value) override;
    TPoint getScale() const override;
    void setScale(const TPoint& value) override;
    float get_radius() const override;
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    bool ignoresSupports() const override { return true; }
    float getHeightOffset() const override { return offset; }
    void setHeightOffset(float value) override;
    const std::string& get_core_name() const override;
    std::string to_net_code() const override;

    // Listener of the current player.
    void onAnimationEnd(int flag) override;
    void onTimeAdvanced(float from, float to) override;
    const TMatrix& getTransformMatrix() const override { return yawMatrix; }
    TPoint getBasePosition() const override;
    float getUniformScale() const override { return scale; }

    // Makes one player per state of the core; no state is current until
    // initState. A null core leaves the instance without players.
    void setCore(CAnimatedCoreMesh* value);
    CAnimatedCoreMesh* getCore() const { return core; }
    // Starts in the pending state (state 0 when there is none), without
    // on-enter code.
    void initState();
    // Reported and ignored when the core has no state of that name.
    void setPendingState(const std::string& stateName);
    void switchState(int state);
    // Lua's set_state_now and advance_state. A state named here or to
    // setPendingState becomes the one the level places the instance in.
    void setStateNow(const std::string& stateName);
    // The state the level's file names: the one last named, whatever state
    // the animation has reached since (the current one when none was named).
    std::string getPlacedState() const;
    void advanceState() { onAnimationEnd(0); }
    void update(float step);

    // A saved state, time and speed; a state the core lacks changes nothing.
    void setStatus(int state, float time, float speed);
    void writeStatus(std::ostream& stream, int index) const;
    void write(std::ostream& stream) const;

    // Rebuilds every state's collisions when the placement changed, then
    // shows the current state's parts and registers their collisions.
    void rebuild();
    void render(TRenderContext& context);
    void updateBox();
    void setColor(uint32_t value);
    uint32_t getColor() const { return colour; }

    int getCurrentState() const { return currentState; }
    int getPendingState() const { return pendingState; }
    // Null when no state is current.
    CMeshAnimationPlayer* getCurrentPlayer() const;
    const std::vector<std::unique_ptr<CMeshAnimationPlayer>>& getPlayers() const { return players; }
    // The part of the current state; null when out of range or not loaded.
    CMeshInstance* getMeshInstance(int part) const;
    const CVolAABBox& getWorldBox() const { return worldBox; }
    bool needsRebuild() const { return rebuildNeeded; }

    // Editing interface of the manager template.
    bool isInRegion(const CVolAABBox& region) const { return worldBox.overlapsXZ(region); }
    void drawBoundingBox(TRenderContext& context, uint32_t boxColour) const;

    // Set by the manager whose list holds the instance; null outside a list.
    void setOwner(const CAnimatedMeshManager* value) { owner = value; }
    bool isListed() const;

private:
    void enterPendingState();
    std::string currentStateName() const;

    std::vector<std::unique_ptr<CMeshAnimationPlayer>> players;
    CAnimatedCoreMesh* core = nullptr;
    int currentState = -1;
    int pendingState = -1;
    std::string placedState;
    TMatrix yawMatrix = TMatrix::identity();
    float scale = 1.0f;
    float offset = 0.0f;
    CVolAABBox worldBox;
    bool rebuildNeeded = true;
    uint32_t colour = 0xFFFFFFFF;
    const CAnimatedMeshManager* owner = nullptr;
    // States entered within the current end-of-state chain: states that end
    // as soon as they start would otherwise enter one another forever.
    int chainedSwitches = 0;
    bool chainReported = false;
};
