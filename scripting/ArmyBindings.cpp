// Units as scripts find and place them: by id, and created on the server (and
// repeated on every client by the text it sends) or, on a client, with the id
// the server gave. The game owns every unit; Lua only observes them.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/orders/UnitDestinationTracker.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CArmyManager* armies()
{
    CGame* game = CGame::instance();
    return game ? game->getArmyManager() : nullptr;
}

CUnitInstance* getUnitById(int id)
{
    const CArmyManager* army = armies();
    return army ? army->getUnit(id) : nullptr;
}

// The squadron of that name, made on the first side when there is none, as
// the army's selected squadron; null when none can be made.
CSquadron* selectOrCreateSquadron(CArmyManager& army, const std::string& name)
{
    if (!army.findSquadron(name))
        army.createSquadron(name, 0, false, false);
    army.selectSquadron(name);
    return army.getSelectedSquadron();
}

CUnitInstance* createUnit(const TPoint& point, const std::string& coreName, const std::string& squadronName)
{
    CGame* game = CGame::instance();
    CArmyManager* army = armies();
    if (!game || !army)
        return nullptr;
    if (game->isClient()) {
        logWarning("This function can be executed only by the server");
        return nullptr;
    }
    CSquadron* squadron = selectOrCreateSquadron(*army, squadronName);
    if (!squadron)
        return nullptr;
    CUnitInstance* unit = army->insertUnit(point, coreName);
    if (!unit)
        return nullptr;
    squadron->rebuildUnits();
    // The newcomer follows the squadron's way, or the squadron forms anew.
    if (const CUnitDestinationTracker* tracker = squadron->getDestinationTracker())
        unit->set_destination_tracker(tracker->clone());
    else
        squadron->resetFormation();
    if (CNetSession* session = game->getSession())
        session->sendScript("local unit = create_client_unit( " + point.to_net_code() + ", " +
                                luaStringLiteral(coreName) + ", " + luaStringLiteral(squadronName) + ", " +
                                std::to_string(unit->get_net_id()) + " );",
                            -1);
    return unit;
}

CUnitInstance* createClientUnit(const TPoint& point, const std::string& coreName, const std::string& squadronName,
                                int id)
{
    CArmyManager* army = armies();
    CSquadron* squadron = army ? selectOrCreateSquadron(*army, squadronName) : nullptr;
    if (!squadron)
        return nullptr;
    CUnitInstance* unit = army->createUnit(point, coreName, id);
    if (unit) {
        squadron->rebuildUnits();
        squadron->resetFormation();
    }
    return unit;
}

} // namespace

void register_army_bindings(lua_State* L)
{
    defineFunction(L, "get_unit_by_id", &getUnitById);
    defineFunction(L, "create_unit", &createUnit);
    defineFunction(L, "create_client_unit", &createClientUnit);
}
