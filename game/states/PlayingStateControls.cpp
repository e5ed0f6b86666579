// The player's controls in the playing state: the local input sent to the
// server or applied here, and the command buttons' Lua handlers.
#include <cmath>

#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/states/GameMessages.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"

namespace {

// 0x30: this machine's player id, then the 16 bytes of its input.
constexpr uint8_t kPlayerInputMessage = 0x30;
// A turn of the view smaller than this (radians) is not worth a message.
constexpr float kViewTolerance = 0.001f;

} // namespace

void CPlayingState::sendLocalInput(const TInputActions& current)
{
    const bool viewChanged = std::fabs(current.yaw - lastSentInput.yaw) > kViewTolerance ||
                             std::fabs(current.pitch - lastSentInput.pitch) > kViewTolerance;
    lastSentInput.yaw = current.yaw;
    lastSentInput.pitch = current.pitch;
    lastSentInput.lookX = current.lookX;
    lastSentInput.lookY = current.lookY;
    if (!viewChanged && current == lastSentInput)
        return;
    lastSentInput = current;
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    TPlayerInputMessage message;
    message.playerId = session->getOwnUserId();
    message.input.pack(lastSentInput);
    if (!game->isClient()) {
        onPlayerInput(message);
        return;
    }
    session->beginMessage(kPlayerInputMessage);
    session->writeInt(message.playerId);
    const TNetInput::TBytes bytes = message.input.toBytes();
    session->write(bytes.data(), bytes.size());
    session->requestFlush();
}

void CPlayingState::updateCommands(const TInputActions& actions)
{
    if (!CGame::instance()->canCommandTroops)
        return;
    if (activeCommandButton) {
        processCommandButton(*activeCommandButton, "", actions);
        return;
    }
    for (TCommandButton& button : commandButtons) {
        if (button.isAttack)
            continue;
        processCommandButton(button, "", actions);
        if (activeCommandButton)
            return;
    }
}

void CPlayingState::queueScanCall(const std::string& handler)
{
    CGame* game = CGame::instance();
    const CUnitOrders& orders = *game->getUnitOrders();
    game->getScripter()->queueCall(
        handler, {orders.getScanPoint().to_net_code(), CScripter::objectArgument(orders.getScanTarget())});
}

// A press calls the down handler; a hold calls the hold handler once, at once
// or, when the button also has a quick click, after the click's time; the
// release calls the up handler and, when it came quickly enough (or there is
// no hold handler), the quick click.
void CPlayingState::processCommandButton(TCommandButton& button, const std::string& prefix,
                                         const TInputActions& actions)
{
    CScripter& scripter = *CGame::instance()->getScripter();
    TCommandButton*& active = button.isAttack ? activeAttackButton : activeCommandButton;
    const std::string name = prefix + button.name;
    const std::string hold = "on_hold_" + name;
    const std::string fastClick = "on_fast_click_" + name;
    const bool hasHold = scripter.isFunctionDefined(hold);
    const bool hasFastClick = scripter.isFunctionDefined(fastClick);
    const double now = getTimeSeconds();
    switch (actions.getState(button.slot)) {
    case BUTTON_PRESSED:
        button.pressTime = now;
        queueScanCall("on_button_down_" + name);
        active = &button;
        break;
    case BUTTON_HELD:
        if (!button.holdFired && active && (!hasFastClick || now - button.pressTime > kFastClickSeconds)) {
            button.holdFired = true;
            scripter.queueScript(hold);
        }
        break;
    default:
        if (!active)
            break;
        active = nullptr;
        scripter.queueScript("on_button_up_" + name);
        if (!button.isAttack && activeAttackButton) {
            scripter.queueScript("on_button_up_" + button.name + "_" + activeAttackButton->name);
            activeAttackButton = nullptr;
        }
        if (hasFastClick && (!hasHold || now - button.pressTime <= kFastClickSeconds)) {
            if (button.isAttack)
                queueScanCall(fastClick);
            else
                scripter.queueScript(fastClick);
        }
        button.holdFired = false;
        break;
    }
}
