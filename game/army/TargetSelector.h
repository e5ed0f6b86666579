#pragma once
#include "engine/support/ScriptObject.h"

class CCamera;
class CUnitInstance;

// Which enemy the player's unit faces and attacks. While the player holds
// the aiming control the selector highlights a candidate (highlight 3): at
// first the nearest enemy in view, and the longer the hold, the enemy
// nearest the camera's line of sight. Releasing the control makes the
// candidate the target (highlight 4). Pressing the control while a target is
// chosen drops it and, for a moment, highlights nothing, so a quick tap just
// clears the target. A target that dies, hides or runs far off is dropped.
// Times are game time.
class CTargetSelector {
public:
    // The highlight kinds the units' selection ring shows.
    static constexpr int kCandidateHighlight = 3;
    static constexpr int kTargetHighlight = 4;
    // A press that dropped a target picks nothing for this long.
    static constexpr float kHoldDelay = 0.6f;
    // A target farther than the search radius times this is dropped.
    static constexpr float kDropFactor = 1.33333f;
    // How fast, per second held, the line of sight outweighs the distance.
    static constexpr float kSightWeightRate = 3.33333f;

    CTargetSelector() = default;
    CTargetSelector(const CTargetSelector&) = delete;
    CTargetSelector& operator=(const CTargetSelector&) = delete;

    // One frame: the control's state now and in the frame before, the
    // camera the player sees through. Nothing while the unit rides.
    void update(CUnitInstance& player, bool down, bool wasDown, const CCamera& camera);
    CUnitInstance* getTarget() const { return target.get(); }
    CUnitInstance* getCandidate() const { return candidate.get(); }
    // Clears both highlights and both units.
    void reset();
    // The enemy in view within the search radius with the lowest score after
    // holding the control that long; null when none.
    CUnitInstance* pickTarget(CUnitInstance& player, float heldTime, const CCamera& camera) const;
    // The search radius (the game variable l_players_max_autoface_distance).
    static float getSearchRadius();

private:
    void dropTarget();
    void dropCandidate();
    void dropLostTarget(const CUnitInstance& player);
    void highlightCandidate(CUnitInstance* unit);

    TLiveRef<CUnitInstance> target;
    TLiveRef<CUnitInstance> candidate;
    float pressTime = 0.0f;
    bool hadTarget = false;
};
