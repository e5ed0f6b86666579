#include "game/items/ItemManager.h"

#include <ostream>

void CItemManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    // A new section replaces the one read before.
    if (name == "items")
        section.clear();
    section.startElement(name, attributes);
}

void CItemManager::write(std::ostream& stream) const
{
    section.write(stream, "<items>\n</items>\n");
}

void CItemManager::writeStatus(std::ostream& stream) const
{
    stream << "<items_status>\n<lua_code>\n</lua_code>\n</items_status>\n";
}
