// The sides of the battle as the scripts read them.
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

int getSidesCount()
{
    CGame* game = CGame::instance();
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

} // namespace

void register_side_bindings(lua_State* L)
{
    defineFunction(L, "get_sides_count", &getSidesCount);
    defineFunction(L, "get_all_sides_names", &getAllSidesNames);
}
