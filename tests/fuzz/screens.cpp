// Feeds arbitrary bytes to the screen-file reader as "data/ui/ui.xml" would
// reach it; included files are looked up relative to the game folder. Every
// screen read is then shown and given the pointer, a click, a key and a frame.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    ScreenManager screens;
    screens.loadScreens(stream, "fuzz");
    for (const auto& [name, definition] : screens.getScreens()) {
        UI::CScreen screen(definition, nullptr);
        screen.fireLoadEvents();
        UI::CContainer& root = *screen.getRoot();
        root.mouseMove(0.5f, 0.5f, screen);
        root.onInput(UI::INPUT_CLICK, screen);
        root.onKey('a', screen);
        root.update(0.1f);
        root.save();
        screen.leave(false);
    }
    return 0;
}
