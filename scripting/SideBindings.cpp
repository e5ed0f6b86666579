// The sides of the battle as the scripts read them. An unknown name reads as
// the default side, which stands for none.
#include "engine/math/Color.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

int getSidesCount()
{
    CGame* game = CGame::instance();
    // Without a running game the count is 0, matching the empty list that get_all_sides_names
    // gives then.
    return game ? int(game->getSides().size()) : 0;
}

VStrings getAllSidesNames()
{
    VStrings names;
    if (CGame* game = CGame::instance())
        for (const TArmySide& side : game->getSides())
            names.push_back(side.name);
    return names;
}

const TArmySide* findSide(const std::string& name)
{
    const CArmyManager* army = CArmyManager::current();
    // The manager answers with a reference, so null here means only that there is no current army
    // manager, not that the name is unknown.
    return army ? &army->findSide(name) : nullptr;
}

int getSideByName(const std::string& name)
{
    const TArmySide* side = findSide(name);
    // So -1 tells a script that no army manager exists; an unknown name gives the id of the side
    // the manager answers with.
    return side ? side->id : -1;
}

TColor getColorOfSide(const std::string& name)
{
    const TArmySide* side = findSide(name);
    // Without an army manager the colour comes from a default-constructed TArmySide, so scripts
    // get a usable TColor in both cases.
    return TColor(side ? side->getColour() : TArmySide().getColour());
}

std::string getSideName(int index)
{
    const CArmyManager* army = CArmyManager::current();
    return army ? army->getSideName(index) : std::string();
}

} // namespace

void register_side_bindings(lua_State* L)
{
    defineFunction(L, "get_sides_count", &getSidesCount);
    defineFunction(L, "get_all_sides_names", &getAllSidesNames);
    defineFunction(L, "get_side_by_name", &getSideByName);
    defineFunction(L, "get_color_of_side", &getColorOfSide);
    defineFunction(L, "get_side_name", &getSideName);
}
