#pragma once
#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

class CCamera;
class CSquadron;
class CUnitGrid;
class CUnitInstance;

// The picking behind the player's target marker: a segment from beside the
// player's unit along the camera's view ends on the ground (or the first
// obstacle, or after the reach), and the unit it crosses that the filter
// accepts (an enemy, an ally or either) becomes the target, highlighted.
class CUnitScan {
public:
    enum EFilter { ENEMIES = 0, ALLIES = 1, ENEMIES_AND_ALLIES = 2, NOBODY = 3 };
    // The highlight a target gets, by filter.
    static constexpr int kEnemyHighlight = 3;
    static constexpr int kFriendHighlight = 1;
    // How far an unlimited scan that meets no ground looks.
    static constexpr float kUnlimitedLength = 1000.0f;

    // Builds the segment from the camera and picks the target; nothing
    // without a unit grid.
    void pick(const CCamera& camera, CUnitInstance& player);
    // Builds the segment from the camera and keeps its end as the point,
    // picking no target.
    void aim(const CCamera& camera, const CUnitInstance& player);
    // Over a given segment: the last target loses its highlight, then the
    // first unit (in the set's order) that the filter accepts around the
    // segment's middle and whose body the segment crosses becomes the
    // target. The scan's squadron is left out; the owner tag limits allies
    // (-1: any).
    void chooseTarget(const TPoint& start, const TPoint& end, CUnitInstance& player, const CUnitGrid& grid);
    // The target loses its highlight and is forgotten.
    void unmarkTarget();

    CUnitInstance* getTarget() const { return target.get(); }
    const TPoint& getEndPoint() const { return endPoint; }
    void setEndPoint(const TPoint& point) { endPoint = point; }
    int getFilter() const { return scanFilter; }
    void changeFilter(int filter) { scanFilter = filter; }
    // The longest segment (0 or less: unlimited).
    void setScanLength(float length) { scanLength = length; }
    // The squadron left out of the scan and the owner tag allies must have.
    void setSquadron(const CSquadron* value) { squadron = value; }
    void setOwnerTag(int value) { ownerTag = value; }

protected:
    // Forgets the target and leaves its highlight as it is.
    void forgetTarget() { target = TLiveRef<CUnitInstance>(); }

private:
    bool buildSegment(const CCamera& camera, const CUnitInstance& player, TPoint& start, TPoint& end) const;

    int scanFilter = ENEMIES_AND_ALLIES;
    float scanLength = -1.0f;
    // A unit the game deletes between two picks reads as none.
    TLiveRef<CUnitInstance> target;
    TPoint endPoint;
    const CSquadron* squadron = nullptr;
    int ownerTag = -1;
};
