/*
 * Holds the table that ties each action to its name and button slot, and the per-frame record that
 * game code reads. A button's state comes from two flags, down now and down before, so
 * storePrevious has to run before the down values are replaced. Local polling does this in the
 * input manager, while a network record does it inside unpack.
 */
#include "engine/IOManager/InputActions.h"

#include <algorithm>
#include <iterator>

#include "engine/IOManager/NetInput.h"

namespace {

// A row's position is its action's index, so rows must follow EInputAction. Slots are numbered
// differently: "action" is row 2 but feeds slot 3.
struct TActionRow {
    const char* name;
    int slot; // -1: the action feeds an axis
};

// Indexed by EInputAction.
const TActionRow actionTable[ACTION_COUNT] = {
    {"attack1", SLOT_ATTACK1},
    {"attack3", SLOT_ATTACK3},
    {"action", SLOT_ACTION},
    {"defense", SLOT_DEFENSE},
    {"facing", SLOT_FACING},
    {"command1", SLOT_COMMAND1},
    {"command2", SLOT_COMMAND2},
    {"command3", SLOT_COMMAND3},
    {"forward", -1},
    {"backward", -1},
    {"left", -1},
    {"right", -1},
    {"look_up", -1},
    {"look_down", -1},
    {"look_right", -1},
    {"look_left", -1},
    {"zoom_in", SLOT_ZOOM_IN},
    {"zoom_out", SLOT_ZOOM_OUT},
    {"store", SLOT_STORE},
    {"game_status", SLOT_GAME_STATUS},
    {"toggle", SLOT_TOGGLE},
    {"quick_load", SLOT_QUICK_LOAD},
    {"quick_save", SLOT_QUICK_SAVE},
    {"swap_character", SLOT_SWAP_CHARACTER},
};

bool isAction(int action)
{
    return action >= 0 && action < ACTION_COUNT;
}

} // namespace

const char* getInputActionName(int action)
{
    return isAction(action) ? actionTable[action].name : nullptr;
}

int getInputActionSlot(int action)
{
    return isAction(action) ? actionTable[action].slot : -1;
}

void TButtonState::clear()
{
    down = 0;
    wasDown = false;
}

bool TButtonState::operator==(const TButtonState& other) const
{
    return down == other.down && wasDown == other.wasDown;
}

void TInputActions::clearFrame()
{
    clearAxes();
    clearButtons();
    weaponFlag = false;
}

void TInputActions::clearButtons()
{
    // Only down is zeroed; wasDown is what lets getState report the release.
    for (TButtonState& button : buttons)
        button.down = 0;
}

void TInputActions::clearAxes()
{
    moveX = moveY = lookX = lookY = 0.0f;
}

void TInputActions::storePrevious()
{
    for (TButtonState& button : buttons)
        button.storePrevious();
}

int TInputActions::getState(int slot) const
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return BUTTON_UP;
    // With down 1, wasDown false gives BUTTON_PRESSED and true gives BUTTON_HELD; with down 0,
    // they give BUTTON_UP and BUTTON_RELEASED.
    const TButtonState& button = buttons[slot];
    if (button.down != 0)
        return button.wasDown ? BUTTON_HELD : BUTTON_PRESSED;
    return button.wasDown ? BUTTON_RELEASED : BUTTON_UP;
}

void TInputActions::unpack(const TNetInput& net)
{
    // Has to run before the loop overwrites down: a slot at 1 whose flag arrives clear then reads
    // BUTTON_RELEASED.
    storePrevious();
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        buttons[slot].down = net.testFlag(TNetInput::slotFlag(slot)) ? 1 : 0;
    weaponFlag = net.testFlag(TNetInput::kWeaponFlag);
    net.getMove(moveX, moveY);
    net.getLook(lookX, lookY);
    net.getAngles(yaw, pitch);
}

bool TInputActions::operator==(const TInputActions& other) const
{
    // Floats are compared exactly, and wasDown counts too, so a press and a hold of the same
    // button differ.
    return moveX == other.moveX && moveY == other.moveY && lookX == other.lookX && lookY == other.lookY &&
           std::equal(std::begin(buttons), std::end(buttons), std::begin(other.buttons)) &&
           weaponFlag == other.weaponFlag && yaw == other.yaw && pitch == other.pitch;
}
