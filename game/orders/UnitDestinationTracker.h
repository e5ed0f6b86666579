#pragma once
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"
#include "game/orders/Destination.h"

class CSpatialElem;
class CUnitInstance;
class CWaypoint;

// A source of destinations for a unit. Whenever the unit's destination record
// is disabled it calls `update` with itself and copies the record the tracker
// filled; most kinds let the formator of the unit's squadron move the point
// to the unit's spot in the formation. A tracker keeps no link to the unit
// between calls, so a squadron hands every unit a copy of its own.
//
// A tracker has one holder (a squadron or a unit), which deletes it. Trackers
// write themselves as the Lua factory call that makes them again: saved games
// and network clients rebuild a unit's tracker from that text.
class CUnitDestinationTracker : public CScriptObject {
public:
    CUnitDestinationTracker() = default;
    ~CUnitDestinationTracker() override = default;

    // The facing the destinations end with; kinds without one ignore it.
    virtual void setYaw(float) {}
    virtual float getYaw() const { return 0.0f; }
    // Where the destinations lie.
    virtual TPoint getPosition() const { return TPoint(); }
    // Fills the embedded record for the unit.
    virtual void update(CUnitInstance& unit) = 0;
    // The Lua factory call that rebuilds the tracker; nothing for a kind
    // that cannot be rebuilt.
    virtual void writeLuaCode(std::ostream&) const {}
    // The same route and parameters, not owned, with a fresh record.
    virtual std::unique_ptr<CUnitDestinationTracker> clone() const = 0;

    // Every holder takes its tracker through here. A tracker nobody holds
    // yet is returned itself and marked owned, for the caller to delete; a
    // tracker a holder has already gives a copy, so one tracker handed to a
    // squadron leaves every unit a copy of its own.
    std::unique_ptr<CUnitDestinationTracker> adopt();
    bool isOwned() const { return owned; }

    const TDestination& getDestination() const { return destination; }
    // writeLuaCode as a string.
    std::string getLuaCode() const;

protected:
    CUnitDestinationTracker(const CUnitDestinationTracker&) = delete;
    CUnitDestinationTracker& operator=(const CUnitDestinationTracker&) = delete;

    // The formator of the unit's squadron moves the record's point to the
    // unit's spot, facing the yaw; a unit without one keeps the point.
    void place(const CUnitInstance& unit, float yaw);

    TDestination destination;

private:
    bool owned = false;
};

// Stands at one point, ending with one facing.
class CPointDestination : public CUnitDestinationTracker {
public:
    explicit CPointDestination(const TPoint& point, float yaw = 0.0f) : point(point), yaw(yaw) {}

    void setYaw(float value) override { yaw = value; }
    float getYaw() const override { return yaw; }
    TPoint getPosition() const override { return point; }
    void setTimeToStay(float seconds) { time_to_stay = seconds; }
    void update(CUnitInstance& unit) override;
    // The time to stay is not written: it counts for the one unit that was
    // given the tracker, never for the copies of a squadron.
    void writeLuaCode(std::ostream& stream) const override;
    std::unique_ptr<CUnitDestinationTracker> clone() const override;

private:
    TPoint point;
    float yaw;
    float time_to_stay = 0.0f;
};

// Random points around a centre, never nearer than kMinimumDistance, with a
// random wait at each; no formation.
class CWanderDestination : public CUnitDestinationTracker {
public:
    static constexpr float kMinimumDistance = 3.0f;

    CWanderDestination(const TPoint& centre, float radius, float stay, float stayVariation)
        : centre(centre), radius(radius), stay(stay), stayVariation(stayVariation)
    {
    }

    // Three draws of the game's random sequence per call.
    void update(CUnitInstance& unit) override;
    void writeLuaCode(std::ostream& stream) const override;
    std::unique_ptr<CUnitDestinationTracker> clone() const override;

private:
    TPoint centre;
    float radius;
    float stay;
    float stayVariation;
};

// Follows a placed object: the unit walks to where the object is once it has
// moved at least the re-target distance from the last spot, and otherwise
// holds that spot; it asks again at least every kRefreshSeconds (game time).
// Once the object is gone the unit holds the last spot.
class CSpatialElemDestination : public CUnitDestinationTracker {
public:
    static constexpr float kRefreshSeconds = 2.0f;
    static constexpr float kHoldSeconds = 2.0f;

    CSpatialElemDestination(CSpatialElem* target, float formationYaw, float retargetDistance);
    CSpatialElemDestination(CSpatialElem* target, float formationYaw, float finalYaw, float retargetDistance);

    void setYaw(float value) override { formationYaw = value; }
    float getYaw() const override { return formationYaw; }
    // Where the object is now; the last spot once it is gone.
    TPoint getPosition() const override;
    void update(CUnitInstance& unit) override;
    // A factory call naming the object when the object can be named;
    // otherwise nothing, with a warning that the order is not kept.
    void writeLuaCode(std::ostream& stream) const override;
    std::unique_ptr<CUnitDestinationTracker> clone() const override;

protected:
    CSpatialElem* getTarget() const { return target.get(); }
    // The parameters after the object in the factory call.
    void writeParameters(std::ostream& stream) const;

    float formationYaw;
    float retargetDistance;
    bool hasFinalYaw;
    float finalYaw;

private:
    TLiveRef<CSpatialElem> target;
    TPoint lastPoint;
    // A new tracker goes to the object at once, wherever the last spot is.
    bool hasLastPoint = false;
};

// Follows a unit; while that unit moves (its last move was faster than
// kMovingSpeed over the last game step), the follower takes its facing and
// waits only briefly at each spot.
class CUnitDestination : public CSpatialElemDestination {
public:
    static constexpr float kMovingSpeed = 0.01f;
    static constexpr float kMovingStay = 0.5f;

    CUnitDestination(CUnitInstance* unit, float formationYaw, float retargetDistance);
    CUnitDestination(CUnitInstance* unit, float formationYaw, float finalYaw, float retargetDistance);

    void update(CUnitInstance& unit) override;
    // Names the followed unit by its id; nothing, with a warning, once it is gone.
    void writeLuaCode(std::ostream& stream) const override;
    std::unique_ptr<CUnitDestinationTracker> clone() const override;

private:
    TLiveRef<CUnitInstance> unit;
};

// One point of a route: where, and the facing there.
struct TTrayectoryPoint {
    TPoint position;
    float yaw = 0.0f;
};

// Walks along a waypoint's points, one point per call: through every point
// but the last; a closed waypoint starts again at its first point, an open
// one ends at its last. The tracker keeps its own copy of the points.
class CTrayectoryDestination : public CUnitDestinationTracker {
public:
    CTrayectoryDestination(const CWaypoint& waypoint, float reachRadius, int firstIndex);

    // The facing at the last point.
    void setYaw(float value) override;
    float getYaw() const override;
    TPoint getPosition() const override;
    // A route without points holds the unit where it stands, with one warning.
    void update(CUnitInstance& unit) override;
    // The waypoint's name as a Lua string literal, and the index of the next
    // point, so a loaded route goes on where it was.
    void writeLuaCode(std::ostream& stream) const override;
    // The points are copied again from the game's waypoint of that name, or
    // kept when the game has no such waypoint any more.
    std::unique_ptr<CUnitDestinationTracker> clone() const override;

    int getNext() const { return next; }

private:
    // A copy of a route whose waypoint the game no longer has.
    CTrayectoryDestination(std::string waypointName, bool closed, std::vector<TTrayectoryPoint> points,
                           float reachRadius, int next);
    void copyPoints(const CWaypoint& waypoint);
    void holdStill(const CUnitInstance& unit);

    std::string waypointName;
    bool closed = false;
    std::vector<TTrayectoryPoint> points;
    int next;
    float reach_radius;
    bool warnedEmpty = false;
};
