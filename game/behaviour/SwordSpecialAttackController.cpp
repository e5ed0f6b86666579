#include "game/behaviour/SwordSpecialAttackController.h"

#include "engine/math/Angles.h"
#include "engine/render/DebugDraw.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/items/Prop.h"
#include "game/level/MissionManager.h"

namespace {

// Closer than this (squared) to its place, the unit drops the destination a
// moment later and thinks again.
constexpr float kNearPlaceSquared = 40.0f;
constexpr float kNearPlaceExpiry = 0.1f;
constexpr D3DCOLOR kCanAttackColour = 0xFFFF0000;
constexpr D3DCOLOR kWaitingColour = 0xFFFFFFFF;
// The line floats over the unit's head.
constexpr float kTextHeight = 2.0f;
constexpr float kPointRadius = 0.2f;
constexpr int kGroundPlane = 1;

} // namespace

void CSwordSpecialAttackController::setUnit(CUnitInstance* owner)
{
    CWeaponController::setUnit(owner);
    const CProp* weapon = owner ? owner->getStats()->getHeldProp(CCoreUnit::RHAND) : nullptr;
    if (weapon)
        setReach(weapon->getMeleeData().min_radius, weapon->getMeleeData().max_radius);
}

TPoint CSwordSpecialAttackController::anticipatedEnemyPosition() const
{
    const CUnitInstance& enemy = *getEnemy();
    return enemy.get_position() + angle2vector(enemy.get_yaw()) * (enemy.getTranslationSpeed() * kAnticipation);
}

bool CSwordSpecialAttackController::canAttack() const
{
    if (!getUnit() || !getEnemy() || getEnemy()->isVehicle())
        return false;
    if (getUnit()->get_position().distancexz(anticipatedEnemyPosition()) > distanceToStartAttack)
        return false;
    return getUnit()->canPerceive(*getEnemy());
}

void CSwordSpecialAttackController::think()
{
    // A blow struck, or none possible since the unit took it up (the push
    // gave it a think delay): an enemy held where the anticipation never
    // comes within the distance, at a wall, would keep the unit from
    // fighting for ever. The sword takes over again; also once the enemy is
    // a mount, since the lunge throws the unit under it.
    if (attackCompleted || isThinkTime() || (getEnemy() && getEnemy()->isVehicle()))
        popToParent();
}

TDestination CSwordSpecialAttackController::getPursuitDestination()
{
    TDestination destination = getApproachDestination();
    const CUnitInstance* unit = getUnit();
    if (unit) {
        const TPoint offset = destination.loc - unit->get_position();
        if (offset.x * offset.x + offset.z * offset.z < kNearPlaceSquared)
            destination.expiryTime = gameTime() + kNearPlaceExpiry;
    }
    return destination;
}

void CSwordSpecialAttackController::attack()
{
    if (CUnitInstance* unit = getUnit())
        unit->setPreferredActionId(attackAnimationId);
    startAttack(0);
    attackCompleted = true;
}

void CSwordSpecialAttackController::save(CXMLAttributes& attributes) const
{
    CWeaponController::save(attributes);
    attributes.setInt("state", state);
    attributes.setInt("attack_animation_id", attackAnimationId);
    attributes.setFloat("distance_to_start_attack", distanceToStartAttack);
    attributes.setBool("attack_completed", attackCompleted);
}

void CSwordSpecialAttackController::load(const CXMLAttributes& attributes)
{
    CWeaponController::load(attributes);
    state = attributes.getInt("state", -1);
    attackAnimationId = attributes.getInt("attack_animation_id", -1);
    distanceToStartAttack = attributes.getFloat("distance_to_start_attack", -1.0f);
    attackCompleted = attributes.getBool("attack_completed", false);
}

void CSwordSpecialAttackController::renderDebug(TRenderContext& context)
{
    const CUnitInstance* unit = getUnit();
    if (!unit || !getEnemy())
        return;
    const D3DCOLOR colour = canAttack() ? kCanAttackColour : kWaitingColour;
    drawReachBand(colour);
    const TPoint anticipated = anticipatedEnemyPosition();
    drawCircle(anticipated, kPointRadius, kGroundPlane, colour);
    drawText3Df(unit->get_position() + TPoint(0.0f, kTextHeight, 0.0f), context, colour, "DE:%1.2f E:%1.2f AD:%1.2f",
                unit->get_position().distancexz(anticipated), unit->get_position().distancexz(getEnemy()->get_position()),
                distanceToStartAttack);
}
