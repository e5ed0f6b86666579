// The combat input of the playing state: the enemy the player's unit faces,
// the aim point while it shoots or casts, and the aim orders that carry both
// to the unit's weapon controller.
#include <vector>

#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/states/GameMessages.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"

namespace {

// 0x15: int16 unit, int32 enemy (-1 none).
constexpr uint8_t kUnitEnemyMessage = 0x15;
// 0x33: int16 unit, int16 target (-1 none), the aim as three floats.
constexpr uint8_t kAimOrderMessage = 0x33;
// How near the aim point a unit must stand to count as under it.
constexpr float kUnderAimRadius = 1.0f;

} // namespace

void CPlayingState::updateCombatInput(const TInputActions& actions, const CCamera* camera)
{
    CGame* game = CGame::instance();
    CUnitInstance* unit = game->getPlayerUnit();
    if (!unit)
        return;
    CUnitInstance& body = *unit->getActingBody();
    CWeaponController* weapon = body.getWeaponController();
    if (body.has_died()) {
        lastActionFlag = false;
        if (weapon)
            weapon->setActionFlag(false);
        aimPointShown = false;
        targetSelector.reset();
        return;
    }
    const bool action = weapon && weapon->getActionFlag();
    // While the unit shoots or casts at no chosen target, the aim stays free.
    if (!((lastActionFlag || action) && !targetSelector.getTarget()) && camera) {
        const TButtonState& facing = actions.buttons[SLOT_FACING];
        targetSelector.update(*unit, facing.down != 0, facing.wasDown, *camera);
        chooseEnemy(*unit, targetSelector.getTarget());
    }
    if (action) {
        if (!lastActionFlag)
            aimPointShown = !targetSelector.getTarget();
        if (aimPointShown)
            aimPoint = body.get_position() + angle2vector(actions.yaw) * weapon->getAimRange();
        if (aimOrderTimer.isDue())
            sendAimOrder(*unit);
    } else if (lastActionFlag) {
        aimPointShown = false;
    }
    lastActionFlag = action;
}

// The chosen target becomes the enemy, except that letting go of the target
// does not break off an attack under way.
void CPlayingState::chooseEnemy(CUnitInstance& unit, CUnitInstance* target)
{
    if (target == unit.getEnemy() || (!target && unit.isAttacking()))
        return;
    CGame* game = CGame::instance();
    if (!game->isClient()) {
        unit.setEnemy(target);
        return;
    }
    // The client shows its choice at once; the server decides.
    unit.setNetEnemy(target);
    CNetSession* session = game->getSession();
    session->beginMessage(kUnitEnemyMessage);
    session->writeShort(int16_t(unit.get_net_id()));
    session->writeInt(target ? target->get_net_id() : -1);
}

void CPlayingState::sendAimOrder(CUnitInstance& unit)
{
    TAimOrderMessage order;
    order.unitId = unit.get_net_id();
    if (const CUnitInstance* target = targetSelector.getTarget()) {
        order.targetId = target->get_net_id();
        order.aim = target->get_position();
    } else {
        order.aim = aimPoint;
        std::vector<CUnitInstance*> under;
        if (const CArmyManager* army = CArmyManager::current())
            army->getUnitGrid().collectInCircle(aimPoint, kUnderAimRadius, TEnemyOfFilter{&unit}, false, under);
        order.targetId = under.empty() ? -1 : under.front()->get_net_id();
    }
    CGame* game = CGame::instance();
    if (!game->isClient()) {
        onAimOrder(order);
        return;
    }
    CNetSession* session = game->getSession();
    session->beginMessage(kAimOrderMessage);
    session->writeShort(int16_t(order.unitId));
    session->writeShort(int16_t(order.targetId));
    session->writeFloat(order.aim.x);
    session->writeFloat(order.aim.y);
    session->writeFloat(order.aim.z);
}
