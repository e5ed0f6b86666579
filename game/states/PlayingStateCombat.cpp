// The combat input of the playing state: the enemy the player's unit faces,
// the target indicator while it shoots or casts, and the aim orders that carry both
// to the unit's weapon controller.
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/combat/MagicManager.h"
#include "game/orders/UnitOrders.h"
#include "game/states/GameMessages.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"

namespace {

// 0x15: int16 unit, int32 enemy (-1 none).
constexpr uint8_t kUnitEnemyMessage = 0x15;
// 0x33: int16 unit, int16 target (-1 none), the aim as three floats.
constexpr uint8_t kAimOrderMessage = 0x33;
// 0x34: int16 unit, the spell's name.
constexpr uint8_t kCastSpellMessage = 0x34;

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
        targetIndicator.releaseTarget();
        game->getUnitOrders()->endScan();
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
        if (!lastActionFlag) {
            if (!targetSelector.getTarget())
                showTargetIndicator(*weapon);
            // The follow camera rises to the view of the attack that began.
            game->getSettings().scanKind = body.is_wizard() ? SCAN_MAGIC : SCAN_BOW;
            if (body.is_wizard())
                keySequence.start(actions);
        } else if (keySequence.isRecording() && keySequence.update(actions)) {
            castRecordedSpell(body);
        }
    } else if (lastActionFlag) {
        if (!targetSelector.getTarget())
            targetIndicator.releaseTarget();
        keySequence.stop();
    }
    const TRenderContext* context = CEngine::instance()->getRenderContext();
    targetIndicator.track(context ? context->gameStep : 0.0f, camera);
    if (action && aimOrderTimer.isDue())
        sendAimOrder(*unit);
    lastActionFlag = action;
}

// The indicator picks the enemies along the view, as far as the weapon
// reaches.
void CPlayingState::showTargetIndicator(const CWeaponController& weapon)
{
    targetIndicator.setScanLength(weapon.getAimRange());
    targetIndicator.activate(CUnitScan::ENEMIES);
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

void CPlayingState::castRecordedSpell(CUnitInstance& wizard)
{
    CGame* game = CGame::instance();
    TCastSpellMessage cast;
    if (!game->getMagicManager()->findSpellByKeys(wizard, keySequence.getSequence(), cast.spellName))
        return;
    cast.unitId = wizard.get_net_id();
    if (!game->isClient()) {
        onCastSpell(cast);
        return;
    }
    CNetSession* session = game->getSession();
    session->beginMessage(kCastSpellMessage);
    session->writeShort(int16_t(cast.unitId));
    session->writeString(cast.spellName);
}

void CPlayingState::sendAimOrder(CUnitInstance& unit)
{
    TAimOrderMessage order;
    order.unitId = unit.get_net_id();
    if (const CUnitInstance* target = targetSelector.getTarget()) {
        order.targetId = target->get_net_id();
        order.aim = target->get_position();
    } else {
        order.aim = targetIndicator.getMarkerPosition();
        const CUnitInstance* under = targetIndicator.getTarget();
        order.targetId = under ? under->get_net_id() : -1;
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
