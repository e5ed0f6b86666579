#pragma once
#include <cstdlib>

#include "FuzzFile.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"

// Starts the real game once per process (offscreen video, null sound, no
// message boxes) for targets that need the device, the scripter or the
// armies; warnings are dropped. Aborts when the application cannot start.
inline void startFuzzGame()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("VELMORA_NO_MESSAGE_BOXES", "1", 0);
    auto* application = new CGameApplication();
    CGameApplication::setInstance(application);
    if (FAILED(application->Create()))
        std::abort();
    setWarningHandler(ignoreFuzzWarning, 0);
}
