#pragma once
#include <string>

#include "engine/support/Log.h"
#include "ui/Screen.h"

// The control of that name in the current screen's top element when it is of
// the kind T; none otherwise, with a warning when no screen is current.
template <class T>
T* currentScreenControl(const std::string& name)
{
    UI::CScreen* screen = UI::getCurrentScreen();
    if (!screen || !screen->getRoot()) {
        logWarning("The current screen is not found");
        return nullptr;
    }
    return dynamic_cast<T*>(screen->get_control(name));
}
