#pragma once
#include <ostream>
#include <string>

#include "engine/support/XMLParser.h"
#include "engine/support/XMLSectionCopy.h"

// The items of the level: the "items" section of logic.xml, kept as it was
// read and written back with the level's logic, and the writer of
// "items_status", whose Lua code rebuilds the placed items. Item definitions
// and placed items, with their pick-up collisions, are built on this section
// when items enter play; until then none is placed.
class CItemManager : public CXMLParser {
public:
    void clear() { section.clear(); }
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override { section.characterData(text); }
    void endElement(const std::string& name) override { section.endElement(name); }
    void write(std::ostream& stream) const;
    // Reading a game status drops the item instances before its code
    // recreates them.
    void dropItemInstances() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<items_status>\n<lua_code>\n</lua_code>\n</items_status>\n";
    }

private:
    CXMLSectionCopy section;
};
