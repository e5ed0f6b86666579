// Units and squadrons as scripts find and place them: units by id or by
// their place in a squadron, and created on the server (and repeated on every
// client by the text it sends) or, on a client, with the id the server gave;
// squadrons created on every machine alike. The game owns every unit and
// squadron; Lua only observes them.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/orders/UnitOrders.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CUnitInstance* getUnitById(int id)
{
    const CArmyManager* army = armies();
    return army ? army->getUnit(id) : nullptr;
}

CUnitInstance* getUnitOfSquadron(const CSquadron* squadron, int index)
{
    if (!squadron || index < 0 || size_t(index) >= squadron->getUnits().size())
        return nullptr;
    return squadron->getUnits()[size_t(index)];
}

CUnitInstance* getUnitOfSquadronNamed(const std::string& name, int index)
{
    const CArmyManager* army = armies();
    const CSquadron* squadron = army ? army->findSquadron(name) : nullptr;
    if (army && !squadron)
        logWarning("Squadron '%s' is not currently defined!", name.c_str());
    return getUnitOfSquadron(squadron, index);
}

int getNumberOfUnitsInGame()
{
    const CArmyManager* army = armies();
    if (!army)
        return 0;
    int living = 0;
    for (const CUnitInstance* unit : army->getUnits())
        living += unit && !unit->has_died();
    return living;
}

// Sends the statement to the other machines unless this one is a client.
void replicate(const std::string& code)
{
    CGame* game = CGame::instance();
    CNetSession* session = game && !game->isClient() ? game->getSession() : nullptr;
    if (session)
        session->sendScript(code, -1);
}

// A name taken already leaves that squadron as it is; the new squadron is
// the selected one and stands in its default formation.
void createSquadron(const std::string& name, const std::string& sideName, bool neutral)
{
    CArmyManager* army = armies();
    if (!army || army->findSquadron(name))
        return;
    CSquadron* squadron = army->createSquadron(name, army->findSide(sideName).id, neutral, false);
    if (!squadron)
        return;
    squadron->resetFormation();
    replicate("create_squadron( " + luaStringLiteral(name) + ", " + luaStringLiteral(sideName) + ", " +
              (neutral ? "true" : "false") + " );");
}

// A name taken already creates nothing; a side definition of that name
// gives the new side its colour and emblem. Clients check that their index
// of the side is the server's.
int createSide(const std::string& name, const std::string& definitionName)
{
    CArmyManager* army = armies();
    if (!army)
        return -1;
    if (army->findSide(name).id == -1) {
        const TSideDef* definition = army->findSideDef(definitionName);
        army->createSide(name, definition ? *definition : TSideDef());
        const int created = army->findSide(name).id;
        if (created != -1)
            replicate("local side = create_side( " + luaStringLiteral(name) + ", " + luaStringLiteral(definitionName) +
                      " );\nassert( side == " + std::to_string(created) + " );");
    }
    return army->findSide(name).id;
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

// A newcomer to the squadron the player commands turns its formation to the
// squadron's new mean facing.
void turnCommandedFormation(const CSquadron& squadron)
{
    CGame* game = CGame::instance();
    CUnitOrders* orders = game ? game->getUnitOrders() : nullptr;
    if (orders && orders->getCurrentSquadron() == &squadron)
        orders->resetFormationYaw();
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
    // The newcomer follows the squadron's way, or the squadron forms anew.
    if (const CUnitDestinationTracker* tracker = squadron->getDestinationTracker())
        unit->set_destination_tracker(tracker->clone());
    else
        squadron->resetFormation();
    turnCommandedFormation(*squadron);
    replicate("local unit = create_client_unit( " + point.to_net_code() + ", " + luaStringLiteral(coreName) + ", " +
              luaStringLiteral(squadronName) + ", " + std::to_string(unit->get_net_id()) + " );");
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
    if (!unit)
        return nullptr;
    squadron->resetFormation();
    turnCommandedFormation(*squadron);
    return unit;
}

} // namespace

void register_army_bindings(lua_State* L)
{
    defineFunction(L, "get_unit", &getUnitOfSquadron);
    defineFunction(L, "get_unit", &getUnitOfSquadronNamed);
    defineFunction(L, "get_unit_by_id", &getUnitById);
    defineFunction(L, "create_unit", &createUnit);
    defineFunction(L, "create_client_unit", &createClientUnit);
    defineFunction(L, "create_squadron", &createSquadron);
    defineFunction(L, "create_side", &createSide);
    defineFunction(L, "get_number_of_units_in_game", &getNumberOfUnitsInGame);
}
