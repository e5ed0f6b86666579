// Feeds arbitrary bytes to the props file reader (props files come with
// levels a server hands out), then asks the props what the game asks of them.
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/items/PropManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CPropManager props;
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    props.parse(document, "props");
    for (int condition = 0; condition <= CPropManager::PICKABLES + 1; ++condition)
        props.getPropNamesBy(condition);
    for (const auto& entry : props.getProps())
        entry.second->getLoft(entry.second->longDistance.max_radius * 0.5f);
    props.getRandomProp();
    return 0;
}
