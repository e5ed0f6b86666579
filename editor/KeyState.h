#pragma once
#include "platform/Keyboard.h"

// Whether the key is down now (the asynchronous key state; VK_SHIFT and
// VK_CONTROL read either side's key).
inline bool isKeyHeld(int virtualKey)
{
    return (platform::getAsyncKeyState(virtualKey) & 0x8000) != 0;
}
