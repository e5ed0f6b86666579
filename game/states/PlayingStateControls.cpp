// The player's controls in the playing state: the local input sent to the
// server or applied here, the command buttons' Lua handlers and the squad
// keys over the unit orders' slots.
#include <cmath>

#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/states/GameMessages.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"
#include "platform/Keyboard.h"

namespace {

// 0x30: this machine's player id, then the 16 bytes of its input.
constexpr uint8_t kPlayerInputMessage = 0x30;
// A turn of the view smaller than this (radians) is not worth a message.
constexpr float kViewTolerance = 0.001f;

// The buttons and the weapon's flag; the axes and the view stay.
void clearActionFlags(TInputActions& input)
{
    for (TButtonState& button : input.buttons)
        button.clear();
    input.weaponFlag = false;
}

bool isKeyDown(int virtualKey)
{
    return platform::wasKeyDownThisFrame(virtualKey);
}

} // namespace

void CPlayingState::sendLocalInput(const TInputActions& current)
{
    TInputActions input = current;
    const bool viewChanged = std::fabs(input.yaw - lastSentInput.yaw) > kViewTolerance ||
                             std::fabs(input.pitch - lastSentInput.pitch) > kViewTolerance;
    lastSentInput.yaw = input.yaw;
    lastSentInput.pitch = input.pitch;
    lastSentInput.lookX = input.lookX;
    lastSentInput.lookY = input.lookY;
    // While the player picks units his buttons belong to the orders, not to
    // his unit.
    if (CGame::instance()->getUnitOrders()->isScanning()) {
        clearActionFlags(input);
        clearActionFlags(lastSentInput);
    }
    if (!viewChanged && input == lastSentInput)
        return;
    lastSentInput = input;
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

void CPlayingState::updateCommands(const TInputActions& actions, float elapsed)
{
    CGame* game = CGame::instance();
    if (!game->canCommandTroops)
        return;
    updateCommandButtons(actions);
    updateSquadKeys();
    dropLostSquadron();
    game->getUnitOrders()->update(elapsed);
}

void CPlayingState::updateCommandButtons(const TInputActions& actions)
{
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

void CPlayingState::dropLostSquadron()
{
    CUnitOrders& orders = *CGame::instance()->getUnitOrders();
    const CSquadron* current = orders.getCurrentSquadron();
    if (!current || current->get_alive_units_count() > 0)
        return;
    orders.setScanCallback("");
    orders.endScan();
    orders.setCurrentSquadron(nullptr);
    // The order under way ends without its button's release handler, which
    // would have put the preview away and given the player's unit its input
    // back.
    if (orders.isYawChangeEnabled())
        orders.enableYawChange(false);
    if (orders.getPreviewState() != CUnitOrders::PREVIEW_HIDDEN)
        orders.enablePreview(false);
    dropActiveButtons();
}

// A button let go this way starts afresh: its next press may hold again.
void CPlayingState::dropActiveButtons()
{
    for (TCommandButton* button : {activeCommandButton, activeAttackButton})
        if (button)
            button->holdFired = false;
    activeCommandButton = nullptr;
    activeAttackButton = nullptr;
}

// One key at a time is followed from its press to its release.
void CPlayingState::updateSquadKeys()
{
    if (squadKey != kNoSquadKey && isKeyDown(squadKey)) {
        holdSquadKey(getTimeSeconds());
        return;
    }
    if (squadKey != kNoSquadKey)
        releaseSquadKey(getTimeSeconds());
    findSquadKey();
}

void CPlayingState::holdSquadKey(double now)
{
    if (!squadKeyHeld) {
        squadKeyHeld = true;
        squadKeyPressTime = now;
        return;
    }
    if (now - squadKeyPressTime < kSquadKeyHoldSeconds)
        return;
    squadKeyPressTime += kSquadKeyHoldSeconds;
    CUnitOrders& orders = *CGame::instance()->getUnitOrders();
    const int slot = squadKey - '1';
    CSquadron* current = orders.getCurrentSquadron();
    if (current && current != orders.getSquadronInSlot(slot))
        orders.setSquadronInSlot(slot, current);
}

// After a store the slot holds the current squadron, so the release that
// ends the hold selects nothing.
void CPlayingState::releaseSquadKey(double now)
{
    if (!squadKeyHeld)
        return;
    squadKeyHeld = false;
    if (now - squadKeyPressTime >= kSquadKeyHoldSeconds)
        return;
    CUnitOrders& orders = *CGame::instance()->getUnitOrders();
    CSquadron* inSlot = orders.getSquadronInSlot(squadKey - '1');
    if (inSlot && inSlot != orders.getCurrentSquadron())
        orders.setCurrentSquadron(inSlot);
}

void CPlayingState::findSquadKey()
{
    squadKey = kNoSquadKey;
    for (int key = '1'; key < '1' + kSquadKeys; ++key)
        if (isKeyDown(key)) {
            squadKey = uint8_t(key);
            return;
        }
}

// Before the orders scan (a command button's press usually starts it), the
// point is where the player looks now, not where an earlier scan ended.
void CPlayingState::queueScanCall(const std::string& handler)
{
    CGame* game = CGame::instance();
    CUnitOrders& orders = *game->getUnitOrders();
    orders.aimAtView();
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
        } else if (!button.isAttack) {
            CGame::instance()->getUnitOrders()->endScan();
        }
        button.holdFired = false;
        break;
    }
    if (!button.isAttack && actions.buttons[button.slot].down != 0 &&
        CGame::instance()->getUnitOrders()->isScanning())
        processCombinations(button, actions);
}

void CPlayingState::processCombinations(const TCommandButton& command, const TInputActions& actions)
{
    const std::string prefix = command.name + "_";
    if (activeAttackButton) {
        processCommandButton(*activeAttackButton, prefix, actions);
        return;
    }
    for (TCommandButton& button : commandButtons) {
        if (!button.isAttack)
            continue;
        processCommandButton(button, prefix, actions);
        if (activeAttackButton)
            return;
    }
}
