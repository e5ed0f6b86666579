// Feeds arbitrary bytes to the missions document reader (a server sends the
// document to its clients), then writes what it accepted and reads that back.
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/level/MissionManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CMissionManager missions;
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    missions.readFromStream(document);
    std::ostringstream written;
    missions.writeMissions(written);
    std::istringstream again(written.str());
    missions.readFromStream(again);
    for (const std::string& name : missions.getMissionNames())
        missions.getMission(name)->getDescription();
    return 0;
}
