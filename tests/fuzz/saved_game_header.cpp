// Feeds arbitrary bytes to the reader of a saved game's header, then writes
// what it accepted.
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/level/SavedGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    CSavedGame saved(1);
    if (saved.parse(stream, "saved game")) {
        std::ostringstream written;
        saved.writeHeader(written);
    }
    return 0;
}
