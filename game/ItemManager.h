#pragma once
#include <ostream>

#include "engine/support/XMLParser.h"

// Items as the game flow reaches them: the reader of the "items" section and
// the writer of "items_status", whose Lua code rebuilds the placed items.
// Items come with the level-objects subsystem; until then there are none.
class CItemManager : public CXMLParser {
public:
    void clear() {}
    // Reading a game status drops the item instances before its code
    // recreates them.
    void dropItemInstances() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<items_status>\n<lua_code>\n</lua_code>\n</items_status>\n";
    }
};
