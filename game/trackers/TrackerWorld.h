#pragma once
#include <string>

#include "engine/math/Point.h"

class CCamera;
class CSpatialElem;
class CWaypoint;

// What trackers read of the running level: the ground, the collision grid,
// the terrain's extent, the static meshes' named points, the camera and the
// waypoints. Each answer here comes from the game and the engine (without a
// game: flat ground at height 0 and nothing to hit); the level editor or a
// test may install another world on the game.
class CTrackerWorld {
public:
    virtual ~CTrackerWorld() = default;

    // The world installed on the game, else the game's and engine's own.
    static CTrackerWorld& current();

    // After the element moved: its height becomes that of the ground under
    // it. Answers whether its place in the collision grid changed.
    virtual bool updateElemPosition(CSpatialElem& element);
    // The element's last move (previous to current position) against the
    // collision grid: the id of what it hit, -1 for nothing, or -3 when it
    // ended at or below the terrain (its height is then set to the terrain's).
    virtual int testMoveCollision(CSpatialElem& element);
    // Without a loaded terrain every point is outside.
    virtual bool isInsideTerrain(const TPoint& point) const;
    // The world position and direction of a named point of the first static
    // mesh instance of that name that has it.
    virtual bool findMeshNamedPoint(const std::string& meshName, const std::string& pointName, TPoint& position,
                                    TPoint& direction) const;
    // The engine's current camera; null before one exists.
    virtual const CCamera* getCurrentCamera() const;
    // Null when the level defines no waypoint of that name.
    virtual const CWaypoint* getWaypoint(const std::string& name) const;
};
