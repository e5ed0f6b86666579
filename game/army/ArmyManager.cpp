#include "game/army/ArmyManager.h"

#include <algorithm>
#include <ostream>

#include "engine/support/Log.h"
#include "game/Game.h"

namespace {
CArmyManager* currentManager = nullptr;
} // namespace

CArmyManager::CArmyManager()
    : luaCodeReader([](const std::string& code) {
          if (CGame* game = CGame::instance())
              game->runScript(code);
      })
{
}

CArmyManager* CArmyManager::current()
{
    return currentManager;
}

void CArmyManager::setCurrent(CArmyManager* manager)
{
    currentManager = manager;
}

bool CArmyManager::isValidUnitId(int id) const
{
    return id >= 0 && id < static_cast<int>(units.size()) && units[id] != nullptr;
}

CUnitInstance* CArmyManager::getUnit(int id) const
{
    return isValidUnitId(id) ? units[id] : nullptr;
}

CSquadron* CArmyManager::findSquadron(const std::string& name) const
{
    auto it = squadrons.find(name);
    return it == squadrons.end() ? nullptr : it->second;
}

void CArmyManager::setUnit(int id, CUnitInstance* unit)
{
    if (id < 0 || id >= kMaxUnits) {
        logWarning("CArmyManager: unit id %d is out of range", id);
        return;
    }
    if (id >= static_cast<int>(units.size()))
        units.resize(id + 1, nullptr);
    units[id] = unit;
}

void CArmyManager::addSquadron(const std::string& name, CSquadron* squadron)
{
    squadrons[name] = squadron;
}

void CArmyManager::clear()
{
    units.clear();
    squadrons.clear();
    valhalla.clear();
    sides.clear();
    sideDefs.clear();
    currentSide = -1;
    unitFiles.clear();
    unitGrid.clear();
}

void CArmyManager::moveToValhalla(CUnitInstance* unit)
{
    if (unit && !isInValhalla(unit))
        valhalla.push_back(unit);
}

bool CArmyManager::isInValhalla(const CUnitInstance* unit) const
{
    return std::find(valhalla.begin(), valhalla.end(), unit) != valhalla.end();
}

void CArmyManager::writeArmies(std::ostream& stream) const
{
    stream << "<armies units_count=\"" << units.size() << "\" >\n";
    stream << "</armies>\n";
}

void CArmyManager::writeUnitsStatus(std::ostream& stream) const
{
    stream << "<units_status>\n";
    stream << "</units_status>\n";
    stream << "<squadron_status><lua_code>\n";
    stream << "</lua_code></squadron_status>\n";
}

void CArmyManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    luaCodeReader.startElement(name, attributes);
}

void CArmyManager::characterData(const std::string& text)
{
    luaCodeReader.characterData(text);
}

void CArmyManager::endElement(const std::string& name)
{
    luaCodeReader.endElement(name);
}
