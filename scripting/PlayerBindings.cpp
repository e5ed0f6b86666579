// This machine's player as the scripts reach him: his user id, his side and
// the domination point he holds. What the session keeps only a server
// changes.
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/items/ItemManager.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// The record of the user the session acts as; null without one.
const TNetPlayer* activePlayer()
{
    CNetSession* current = session();
    return current ? current->getActivePlayer() : nullptr;
}

int getPlayerId()
{
    const CNetSession* current = session();
    return current ? current->getOwnUserId() : -1;
}

void setPlayerSide(int side)
{
    if (CNetSession* current = session())
        current->setPlayerSide(current->getOwnUserId(), side);
}

int getPlayerSide()
{
    const TNetPlayer* player = activePlayer();
    return player ? player->side : 0;
}

void setDominationPointIndex(int index)
{
    if (CNetSession* current = session())
        current->setPlayerDominationPoint(current->getOwnUserId(), index);
}

// An item that is no domination point gives the list's length, which names
// none.
void setPlayerDominationPoint(const CItemInstance* item)
{
    const CItemManager* manager = items();
    if (!manager)
        return;
    setDominationPointIndex(item ? manager->getDominationPointIndex(item) : -1);
}

void clearPlayerDominationPoint()
{
    setDominationPointIndex(-1);
}

CItemInstance* getPlayerDominationPoint()
{
    const TNetPlayer* player = activePlayer();
    const CItemManager* manager = items();
    if (!player || !manager)
        return nullptr;
    const CItemManager::VItems& points = manager->getDominationPoints();
    const int index = player->dpValue;
    return index >= 0 && size_t(index) < points.size() ? points[size_t(index)] : nullptr;
}

} // namespace

void register_player_bindings(lua_State* L)
{
    defineFunction(L, "set_player_domination_point", &setPlayerDominationPoint);
    defineFunction(L, "get_player_domination_point", &getPlayerDominationPoint);
    defineFunction(L, "clear_player_domination_point", &clearPlayerDominationPoint);
    defineFunction(L, "set_player_side", &setPlayerSide);
    defineFunction(L, "get_player_side", &getPlayerSide);
    defineFunction(L, "get_player_id", &getPlayerId);
}
