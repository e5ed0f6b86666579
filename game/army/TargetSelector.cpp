/*
 * Turns the press, hold and release of one control into a chosen enemy, driven by one update call
 * per frame. A press drops the target and starts the clock, held frames score the enemies in view
 * afresh and move the highlight to the best, and the release makes the candidate the target. While
 * the control is up, the target is checked for death, visibility and distance.
 */
#include "game/army/TargetSelector.h"

#include <cmath>
#include <vector>

#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"

namespace {

// Height is ignored and the result stays squared, so it must be compared with a squared radius.
float flatDistanceSquared(const TPoint& a, const TPoint& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

float CTargetSelector::getSearchRadius()
{
    const CGame* game = CGame::instance();
    return game ? game->getOptions().playersMaxAutofaceDistance : 20.0f;
}

void CTargetSelector::reset()
{
    dropTarget();
    dropCandidate();
    hadTarget = false;
}

void CTargetSelector::dropTarget()
{
    if (CUnitInstance* unit = target.get())
        unit->setSelectionIndicator(0);
    target = TLiveRef<CUnitInstance>();
}

void CTargetSelector::dropCandidate()
{
    if (CUnitInstance* unit = candidate.get())
        unit->setSelectionIndicator(0);
    candidate = TLiveRef<CUnitInstance>();
}

void CTargetSelector::highlightCandidate(CUnitInstance* unit)
{
    if (unit == candidate.get())
        return;
    dropCandidate();
    unit->setSelectionIndicator(kCandidateHighlight);
    candidate = TLiveRef<CUnitInstance>(unit);
}

void CTargetSelector::update(CUnitInstance& player, bool down, bool wasDown, const CCamera& camera)
{
    if (player.get_vehicle())
        return;
    const float now = engineGameTime();
    if (down && !wasDown) {
        pressTime = now;
        hadTarget = target.get() != nullptr;
        dropTarget();
        return;
    }
    if (down) {
        const float held = now - pressTime;
        // The sight weight is full after about 0.3 seconds, so a hold that outlasts this 0.6
        // second wait picks by the line of sight alone.
        if (hadTarget && held <= kHoldDelay)
            return;
        if (CUnitInstance* picked = pickTarget(player, held, camera)) {
            highlightCandidate(picked);
            return;
        }
    } else if (wasDown) {
        if (CUnitInstance* chosen = candidate.get()) {
            chosen->setSelectionIndicator(kTargetHighlight);
            target = TLiveRef<CUnitInstance>(chosen);
            // Cleared directly, because dropCandidate would set the new target's highlight back to
            // 0.
            candidate = TLiveRef<CUnitInstance>();
        }
        return;
    } else {
        dropLostTarget(player);
    }
    // Reached when a hold finds no enemy or the control is up, so that no old candidate stays
    // highlighted.
    dropCandidate();
}

void CTargetSelector::dropLostTarget(const CUnitInstance& player)
{
    const CUnitInstance* chosen = target.get();
    if (!chosen)
        return;
    // With a search radius of 20 the target is kept up to about 26.7, so one picked at the edge
    // survives a small step away.
    const float dropRadius = getSearchRadius() * kDropFactor;
    if (chosen->has_died() || !chosen->isVisibleToEnemies() ||
        flatDistanceSquared(chosen->get_position(), player.get_position()) > dropRadius * dropRadius)
        dropTarget();
}

// A short press favours the nearest enemy, a longer hold the one nearest the
// line of sight.
CUnitInstance* CTargetSelector::pickTarget(CUnitInstance& player, float heldTime, const CCamera& camera) const
{
    const CArmyManager* army = CArmyManager::current();
    if (!army)
        return nullptr;
    std::vector<CUnitInstance*> enemies;
    army->getUnitGrid().collectInCircle(player.get_position(), getSearchRadius(), TEnemyOfFilter{&player}, false,
                                        enemies);
    float yaw = 0.0f;
    float pitch = 0.0f;
    axis2angles(camera.getFront(), yaw, pitch);
    const TPoint side = sideDirectionFromYaw(yaw);
    const float sightWeight = std::min(1.0f, heldTime * kSightWeightRate);
    CUnitInstance* best = nullptr;
    float bestScore = 0.0f;
    for (CUnitInstance* enemy : enemies) {
        if (!enemy->isVisibleToEnemies() || !camera.isSphereVisible(enemy->get_position(), enemy->get_radius()))
            continue;
        const TPoint offset = enemy->get_position() - player.get_position();
        const float lateral = std::fabs(offset.x * side.x + offset.z * side.z);
        const float score = (1.0f - sightWeight) * flatDistanceSquared(enemy->get_position(), player.get_position()) +
                            lateral;
        if (!best || score < bestScore) {
            best = enemy;
            bestScore = score;
        }
    }
    return best;
}
