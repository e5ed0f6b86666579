// Feeds arbitrary bytes to the input-profiles reader, then switches to every
// profile it read and asks each action's binding names.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/IOManager/IOManager.h"
#include "engine/support/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    IOManager input;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    input.parse(text, "fuzz");
    for (const std::string& name : input.getProfileNames()) {
        input.setProfile(name);
        for (int action = 0; action < 24; ++action) {
            std::string key, joystick, mouse;
            input.getBindingNames(input.getActionName(action), key, joystick, mouse);
        }
    }
    return 0;
}
