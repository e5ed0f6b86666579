#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"

// The window system's first look at EGL loads the software GL driver and
// unloads it again; a block the driver allocated meanwhile outlives it, and
// the leak checker, which can no longer see the driver's static data, reports
// it at exit. Loading the driver first, for good, keeps that block reachable.
inline void keepSoftwareDriverLoaded()
{
    void* gl = dlopen("libGL.so.1", RTLD_NOW);
    Dl_info where{};
    if (!gl || !dladdr(dlsym(gl, "glGetString"), &where) || !where.dli_fname)
        return;
    std::string folder = where.dli_fname;
    folder.erase(folder.find_last_of('/') + 1);
    dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

// Starts the real game once per process (offscreen video, null sound, no
// message boxes) for targets that need the device, the scripter or the
// armies; warnings are dropped. Aborts when the application cannot start.
inline void startFuzzGame()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("VELMORA_NO_MESSAGE_BOXES", "1", 0);
    keepSoftwareDriverLoaded();
    auto* application = new CGameApplication();
    CGameApplication::setInstance(application);
    if (FAILED(application->Create()))
        std::abort();
    setWarningHandler(ignoreFuzzWarning, 0);
}
