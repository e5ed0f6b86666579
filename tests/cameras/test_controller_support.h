#pragma once
// Stand-ins for what the controllers reach in the game: a unit, the game's
// camera services and a tracker, each set up by the test.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/IOManager/InputActions.h"
#include "engine/cameras/CameraLimits.h"
#include "engine/math/SpatialElem.h"
#include "game/CameraTarget.h"
#include "game/CameraWorld.h"
#include "game/trackers/Tracker.h"

// A placed object with an id and a network text of the test's choosing.
class CFakePlacement : public CSpatialElem {
public:
    int get_net_id() const override { return id; }
    std::string to_net_code() const override { return netCode; }

    int id = -1;
    std::string netCode;
};

// A unit standing where the test puts it.
class CFakeUnit : public CCameraTarget {
public:
    explicit CFakeUnit(int id = 1, const TPoint& position = TPoint(), float yaw = 0.0f)
    {
        placement.id = id;
        place(position, yaw);
    }

    void place(const TPoint& position, float yaw = 0.0f)
    {
        placement.set_position(position);
        placement.set_yaw(yaw);
    }
    const TPoint& position() const { return placement.get_position(); }
    // Ride `ridden`, at its controls or as a passenger.
    void mount(CFakeUnit& ridden, bool driving)
    {
        vehicle = &ridden;
        drives = driving;
    }

    const CSpatialElem& getPlacement() const override { return placement; }
    float getModelHeight() const override { return modelHeight; }
    const CModelInstance* getModelInstance() const override
    {
        // Only compared: the address of a byte of its own names the model.
        return reinterpret_cast<const CModelInstance*>(&modelIdentity[modelIndex]);
    }
    TCameraTargetParams getCameraParams() const override { return params; }
    CCameraTarget* getVehicle() const override { return vehicle; }
    bool drivesVehicle() const override { return drives; }
    int getDestinationYawType() const override { return yawType; }
    const CCameraTarget* getEnemy() const override { return enemy; }
    bool isAiming() const override { return aiming; }

    CFakePlacement placement;
    float modelHeight = 2.0f;
    TCameraTargetParams params;
    CFakeUnit* vehicle = nullptr;
    bool drives = false;
    int yawType = 4;
    const CFakeUnit* enemy = nullptr;
    bool aiming = false;
    // Which of two models the unit shows (a change of model).
    int modelIndex = 0;

private:
    char modelIdentity[2] = {};
};

// The game as the cameras see it: input, the player's unit, flat ground at
// chosen heights and, when set, one obstacle that stops the sight line.
class CFakeWorld : public CCameraWorld {
public:
    // The limits are shared by the whole process: every test starts from the
    // defaults.
    CFakeWorld() { cameraLimits() = TCameraLimits(); }
    const TInputActions* getPlayerInput() const override { return hasInput ? &input : nullptr; }
    CCameraTarget* getLocalPlayerUnit() const override { return playerUnit; }
    float getGroundHeight(const TPoint&) const override { return ground; }
    float getTerrainHeight(const TPoint&) const override { return terrain; }
    int intersectSegment(CSpatialElem& probe) const override
    {
        ++sightTests;
        if (!obstacleStop)
            return -1;
        lastSight[0] = probe.getPreviousPosition();
        lastSight[1] = probe.get_position();
        probe.set_position(*obstacleStop);
        return 77;
    }
    bool isScanning() const override { return scanning; }

    TInputActions input;
    bool hasInput = true;
    CCameraTarget* playerUnit = nullptr;
    float ground = 0.0f;
    float terrain = -1000.0f;
    bool scanning = false;
    // Where an obstacle leaves the eye; no obstacle when empty.
    std::optional<TPoint> obstacleStop;
    // The last segment tested (from, to) and how many were.
    mutable TPoint lastSight[2];
    mutable int sightTests = 0;
};

// One frame of scripted input: the four axes and which zoom actions are down.
struct TInputFrame {
    float moveX = 0.0f;
    float moveY = 0.0f;
    float lookX = 0.0f;
    float lookY = 0.0f;
    bool zoomIn = false;
    bool zoomOut = false;
};

// Makes `frame` this frame's input, last frame's downs becoming the previous ones.
inline void feedInput(TInputActions& input, const TInputFrame& frame)
{
    input.storePrevious();
    input.clearFrame();
    input.moveX = frame.moveX;
    input.moveY = frame.moveY;
    input.lookX = frame.lookX;
    input.lookY = frame.lookY;
    input.buttons[SLOT_ZOOM_IN].down = frame.zoomIn ? 1 : 0;
    input.buttons[SLOT_ZOOM_OUT].down = frame.zoomOut ? 1 : 0;
}

// Carries its element in a straight line to `destination` over `seconds`
// (from where the element stood at the first step), then reports done.
class CFakeTracker : public CTracker {
public:
    struct TTrace {
        bool alive = true;
        int steps = 0;
    };

    CFakeTracker(const TPoint& destination, float seconds, std::string luaCode)
        : destination(destination), seconds(seconds), luaCode(std::move(luaCode)), trace(std::make_shared<TTrace>())
    {
    }
    ~CFakeTracker() override { trace->alive = false; }

    bool updateElement(CSpatialElem& element, float elapsedSeconds) override
    {
        if (trace->steps++ == 0)
            start = element.get_position();
        elapsed += elapsedSeconds;
        const float progress = seconds > 0.0f && elapsed < seconds ? elapsed / seconds : 1.0f;
        element.set_position(start + (destination - start) * progress);
        return progress >= 1.0f;
    }
    void writeLua(std::ostream& out) const override { out << luaCode; }

    // Still observable once the controller has deleted the tracker.
    std::shared_ptr<const TTrace> observe() const { return trace; }

private:
    TPoint destination;
    float seconds;
    std::string luaCode;
    std::shared_ptr<TTrace> trace;
    TPoint start;
    float elapsed = 0.0f;
};
