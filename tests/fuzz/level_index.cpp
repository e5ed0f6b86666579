// Feeds arbitrary bytes to the readers of a level's index.xml and of an IP
// alias file, then writes what they accepted.
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/IPAliases.h"
#include "net/LevelDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream stream(text);
        CLevelDescription level;
        if (level.parse(stream, "index.xml")) {
            std::ostringstream written;
            level.write(written);
            level.makeServerInfo();
        }
    }
    {
        std::istringstream stream(text);
        CIPAliases aliases;
        if (aliases.parse(stream, "aliases.xml"))
            aliases.toText();
    }
    return 0;
}
