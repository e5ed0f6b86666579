#pragma once
#include <ostream>

#include "engine/support/XMLParser.h"

class CUnitInstance;
struct TItemState;

// An item placed in the level, as the game flow reaches it; the items of the
// level-objects subsystem derive from it.
class CItemInstance {
public:
    virtual ~CItemInstance() = default;
    virtual void setSide(int side) = 0;
    virtual void start_to_pick(CUnitInstance* unit) = 0;
    virtual void stop_to_pick(CUnitInstance* unit) = 0;
};

// Items as the game flow reaches them: the reader of the "items" section and
// the writer of "items_status", whose Lua code rebuilds the placed items.
// Items come with the level-objects subsystem; until then there are none.
class CItemManager : public CXMLParser {
public:
    void clear() {}
    // Reading a game status drops the item instances before its code
    // recreates them.
    void dropItemInstances() {}
    // The server's state of one item (message 0x70): the item of its index
    // is made or updated from it, held or captured by `holder` (may be
    // null). Null, nothing changed, while the level has no items.
    virtual CItemInstance* setItem(const TItemState& state, CUnitInstance* holder)
    {
        (void)state;
        (void)holder;
        return nullptr;
    }
    void writeStatus(std::ostream& stream) const
    {
        stream << "<items_status>\n<lua_code>\n</lua_code>\n</items_status>\n";
    }
};
