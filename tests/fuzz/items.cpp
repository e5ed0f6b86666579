// Feeds arbitrary bytes to the two readers of items that come from outside:
// the "items" section of a level's logic (levels come from servers) and the
// item status messages (kind 112) a server sends. The first byte chooses.
// A section that was read is written, read back and written again until the
// text settles, and then it must stay; statuses are applied as a client does.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/items/ItemManager.h"
#include "game/items/ItemStatus.h"
#include "game/items/PropManager.h"
#include "game/states/MessageReader.h"

namespace {

CGame& fuzzGame()
{
    if (!CGame::instance()) {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        CGame::instance()->getPropManager()->loadFile("data/geometry/items/props.xml");
    }
    return *CGame::instance();
}

std::string written(const CItemManager& items)
{
    std::ostringstream text;
    items.writeXML(text);
    return text.str();
}

std::string rewritten(const std::string& text)
{
    CItemManager items;
    std::istringstream document(text);
    items.parse(document, "items");
    return written(items);
}

void readSection(const std::string& text)
{
    CItemManager items;
    std::istringstream document(text);
    items.parse(document, "items");
    std::ostringstream status;
    items.writeStatus(status);
    items.update(0.5f);
    const std::string second = rewritten(written(items));
    if (rewritten(second) != second)
        std::abort();
    if (items.getItemCount() > 0)
        items.deleteItem(0);
    items.update(0.5f);
}

void applyStatuses(const std::vector<uint8_t>& bytes)
{
    CItemManager items;
    std::istringstream definitions("<items><item_def name=\"flag\" is_domination_point=\"1\" time_to_reborn=\"5\"/>"
                                   "<item_def name=\"rack\" prop_name=\"sword\" time_to_take=\"1\"/></items>");
    items.parse(definitions, "items");
    CMessageReader reader(bytes);
    TItemStatus status;
    while (status.read(reader))
        items.receiveStatus(status, nullptr);
    std::ostringstream text;
    items.writeStatus(text);
    items.update(0.5f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzGame();
    setWarningHandler(ignoreFuzzWarning, 0);
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        readSection(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    else
        applyStatuses(std::vector<uint8_t>(data + 1, data + size));
    return 0;
}
