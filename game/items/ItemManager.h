#pragma once
#include <iosfwd>
#include <string>

#include "engine/support/XMLParser.h"
#include "engine/support/XMLSectionCopy.h"

class CItemInstance;
class CUnitInstance;
struct TItemState;
struct TPoint;

// The items of the level: the "items" section of logic.xml, kept as it was
// read and written back with the level's logic. Item definitions and placed
// items, with their pick-up collisions, are built on this section when items
// enter play.
class CItemManager : public CXMLParser {
public:
    void clear() { section.clear(); }
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override { section.characterData(text); }
    void endElement(const std::string& name) override { section.endElement(name); }
    void write(std::ostream& stream) const;
    // Reading a game status drops the item instances before its code
    // recreates them; none are placed until items enter play.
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
    // A new item of the named definition, of no side, lying at the position
    // (a unit's dropped weapon). None is placed while the level's items are
    // not in play.
    virtual void createItem(const std::string& coreName, const TPoint& position)
    {
        (void)coreName;
        (void)position;
    }
    // The "items_status" section of a game status, whose Lua code rebuilds
    // the placed items.
    void writeStatus(std::ostream& stream) const;

private:
    CXMLSectionCopy section;
};
