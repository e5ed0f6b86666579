/*
 * Keeps one code per action and turns the codes that are down into axis values and button flags.
 * Derived devices supply the down test and the reading of bindings. The results are added to a
 * shared record that is never cleared here, so the caller must clear the frame first.
 */
#include "engine/IOManager/InputDevice.h"

#include <algorithm>

InputDevice::InputDevice()
{
    codes.fill(kUnbound);
}

void InputDevice::init(HWND) {}

bool InputDevice::isInitialized() const
{
    return true;
}

bool InputDevice::getPressed(std::string&)
{
    return false;
}

void InputDevice::poll() {}

void InputDevice::acquire() {}

float InputDevice::actionValue(int action)
{
    // The index is not checked, so pass only real actions.
    return isDown(codes[size_t(action)]) ? 1.0f : 0.0f;
}

void InputDevice::getMovement(float& x, float& y)
{
    // Opposite controls held together cancel: 1 - 1 = 0.
    x = actionValue(ACTION_RIGHT) - actionValue(ACTION_LEFT);
    y = actionValue(ACTION_FORWARD) - actionValue(ACTION_BACKWARD);
}

void InputDevice::getLook(float& x, float& y)
{
    x = actionValue(ACTION_LOOK_RIGHT) - actionValue(ACTION_LOOK_LEFT);
    y = actionValue(ACTION_LOOK_DOWN) - actionValue(ACTION_LOOK_UP);
}

void InputDevice::setBindings(const TCodes& bindings)
{
    codes = bindings;
}

void InputDevice::getBindings(TCodes& bindings) const
{
    bindings = codes;
}

int InputDevice::clearBindings()
{
    codes.fill(kUnbound);
    return kUnbound;
}

int InputDevice::getCode(int action) const
{
    if (action < 0 || action >= ACTION_COUNT)
        return kUnbound;
    return codes[size_t(action)];
}

void InputDevice::setEnabled(bool on)
{
    // Only the change from off to on acquires; repeated enabling does nothing more.
    if (on && !enabled)
        acquire();
    enabled = on;
}

void InputDevice::accumulate(TInputActions& state)
{
    float moveX = 0.0f, moveY = 0.0f;
    getMovement(moveX, moveY);
    state.moveX += moveX;
    state.moveY += moveY;

    float lookX = 0.0f, lookY = 0.0f;
    getLook(lookX, lookY);
    // The limit applies after the sensitivity and per device: 3 * 2 = 6 becomes 5, yet two devices
    // can add up to 10.
    state.lookX += std::clamp(lookX * lookSensitivityX, -kLookLimit, kLookLimit);
    state.lookY += std::clamp(lookY * lookSensitivityY, -kLookLimit, kLookLimit);

    for (int action = 0; action < ACTION_COUNT; ++action) {
        const int slot = getInputActionSlot(action);
        // Set, not added, so two devices holding one action still give 1.
        if (slot >= 0 && isDown(codes[size_t(action)]))
            state.buttons[slot].down = 1;
    }
}
