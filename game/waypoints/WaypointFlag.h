#pragma once
#include <string>

#include "engine/math/BoundingVol.h"
#include "engine/math/SpatialElem.h"
#include "platform/Direct3DTypes.h"

class CWaypoint;
class CWaypointManager;
struct TRenderContext;

// One point of a waypoint's path, with the yaw of the flag that gives it.
struct TWaypointPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
};

// The placed object standing for one point of one waypoint. The level
// designer places, moves, turns and raises flags; the flags of a waypoint in
// id order make its path, whose point stands `offset` above the flag. The
// waypoint manager creates, orders, owns and destroys them; while a flag is
// in the manager's list, moving it keeps each flag of its path turned
// towards the next one.
class WaypointFlag : public CSpatialElem {
public:
    WaypointFlag();

    CWaypoint* getWaypoint() const { return waypoint; }
    // Joins the waypoint and takes the next id of its counter.
    void setWaypoint(CWaypoint* owner);
    int getId() const { return id; }
    const CVolAABBox& getBox() const { return box; }
    float getOffset() const { return offset; }
    void setOffset(float value);
    bool isWall() const;
    TWaypointPoint getPoint() const;

    // The manager whose list holds the flag; null while it is out of it.
    void setManager(const CWaypointManager* list) { manager = list; }

    void set_position(const TPoint& p) override;
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    float getHeightOffset() const override { return offset; }
    void setHeightOffset(float value) override { setOffset(value); }
    const std::string& get_core_name() const override;

    // Sizes the box to the camera's distance, so that far flags stay
    // readable and near ones do not fill the view; answers the scale.
    float scaleToCamera(const TPoint& camera);
    void renderBox(D3DCOLOR colour) const;

private:
    CWaypoint* waypoint = nullptr;
    CVolAABBox box;
    int id = 0;
    float offset = 0.0f;
    const CWaypointManager* manager = nullptr;
};
