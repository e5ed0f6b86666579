#include "engine/app/GameApplication.h"
#include "media/DirectSound.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

// The game's entry: check for a sound device, build the application, let the
// framework open the window and the device, and run the message loop.
int main()
{
    // Before anything slow: a signal during the start still ends the game cleanly.
    platform::installTerminationHandlers();
    if (FAILED(probeDirectSound())) {
        platform::messageBox(nullptr, "Error initializing DirectSound.", "Velmora Kessendor", MB_OK);
        return 0;
    }
    int exitCode = 0;
    {
        CGameApplication application;
        CGameApplication::setInstance(&application);
        if (FAILED(application.Create()))
            return 0;
        platform::showCursor(false);
        exitCode = application.Run();
    }
    return exitCode;
}
