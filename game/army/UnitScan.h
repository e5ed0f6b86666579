#pragma once
#include <memory>
#include <string>

#include "engine/math/Point.h"

class CMeshInstance;
class CSquadron;
class CUnitGrid;
class CUnitInstance;
struct TRenderContext;

// The player's unit scan: while it runs, a segment from the player's unit
// along the camera's view picks the unit the player points at (an enemy, a
// friend or any unit, by the scan filter) and highlights it, and the cursor
// spins where the segment ends. The unit orders start and stop it; the
// playing state reads its target and end point.
class CUnitScan {
public:
    enum EFilter { ENEMIES = 0, FRIENDS = 1, ANY_UNIT = 2, OFF = 3 };
    // The highlight a target gets, by filter.
    static constexpr int kEnemyHighlight = 3;
    static constexpr int kFriendHighlight = 1;
    // Radians a second the cursor turns by.
    static constexpr float kCursorTurnSpeed = 2.1f;

    CUnitScan();
    ~CUnitScan();

    void start(int filter);
    void changeFilter(int filter) { scanFilter = filter; }
    // Clears the target's highlight; answers the target.
    CUnitInstance* stop();
    bool isScanning() const { return scanning; }
    // Nothing while not scanning or without a player's unit; else builds the
    // segment from the context's camera and picks the target.
    void update(float elapsed, const TRenderContext& context);
    // Steps 3 to 5 over a given segment: the last target loses its highlight,
    // then the first unit (in the set's order) that the filter accepts around
    // the segment's middle and whose body the segment crosses becomes the
    // target. `squadron` is left out; `ownerTag` limits friends (-1: any).
    void chooseTarget(const TPoint& start, const TPoint& end, CUnitInstance& player, const CSquadron* squadron,
                      int ownerTag, const CUnitGrid& grid);

    // The cursor's mesh; none when the static meshes do not know the name.
    void setCursorMesh(const std::string& meshName);
    // The spinning cursor at the end of the segment, added onto the picture.
    void renderCursor(TRenderContext& context) const;

    CUnitInstance* getTarget() const { return target; }
    const TPoint& getEndPoint() const { return endPoint; }
    int getFilter() const { return scanFilter; }
    // The longest segment (0 or less: unlimited).
    void setScanLength(float length) { scanLength = length; }
    float getCursorAngle() const { return cursorAngle; }
    // The squadron left out of the scan and the owner tag friends must have.
    void setSquadron(const CSquadron* value) { squadron = value; }
    void setOwnerTag(int value) { ownerTag = value; }

private:
    bool buildSegment(const TRenderContext& context, const CUnitInstance& player, TPoint& start, TPoint& end) const;
    void clearTarget();

    bool scanning = false;
    int scanFilter = ANY_UNIT;
    float scanLength = -1.0f;
    CUnitInstance* target = nullptr;
    TPoint endPoint;
    float cursorAngle = 0.0f;
    const CSquadron* squadron = nullptr;
    int ownerTag = -1;
    std::unique_ptr<CMeshInstance> cursor;
};
