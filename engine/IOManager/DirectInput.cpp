/*
 * Keeps one process-wide object behind a global pointer, so a second create fails until release.
 */
#include "engine/IOManager/DirectInput.h"

TDirectInput* direct_input = nullptr;

bool createDirectInput()
{
    if (direct_input)
        return false;
    direct_input = new TDirectInput();
    return true;
}

void releaseDirectInput()
{
    delete direct_input;
    direct_input = nullptr;
}
