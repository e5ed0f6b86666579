// Feeds arbitrary bytes to the screen-file reader as "data/ui/ui.xml" would
// reach it; included files are looked up relative to the game folder.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "ui/ScreenManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    ScreenManager screens;
    screens.loadScreens(stream, "fuzz");
    return 0;
}
