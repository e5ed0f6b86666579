// The compass of the game's display as the scripts reach it: targets are
// points, units and squadrons, each with the script's tag.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Compass.h"

namespace {

// The compass is looked up again on each call instead of being kept, and null stands for either no
// game or no compass. The three callers below test for null and then do nothing, so a script gets
// no error.
CCompass* compass()
{
    CGame* game = CGame::instance();
    return game ? game->getCompass() : nullptr;
}

void registerEntry(const TCompassEntry& entry, int tag)
{
    if (CCompass* target = compass())
        target->registerEntry(entry, tag);
}

void unregisterEntry(const TCompassEntry& entry)
{
    if (CCompass* target = compass())
        target->unregisterEntry(entry);
}

void registerPoint(const TPoint& point, int tag)
{
    registerEntry(TCompassEntry(point), tag);
}

// A fallen unit would show nothing: the script is told instead.
void registerUnit(const CUnitInstance& unit, int tag)
{
    if (unit.has_died()) {
        logWarning("CCompass: unit %d has died; the compass does not point at it", unit.get_net_id());
        return;
    }
    // A unit's entry is made from its net id, a squadron's from the address of the object. The
    // matching unregister function builds its entry in the same way.
    registerEntry(TCompassEntry(unit.get_net_id()), tag);
}

void registerSquadron(CSquadron& squadron, int tag)
{
    registerEntry(TCompassEntry(&squadron), tag);
}

void unregisterPoint(const TPoint& point)
{
    unregisterEntry(TCompassEntry(point));
}

// No check for death here, unlike registration: a unit that died while registered can still be
// taken off.
void unregisterUnit(const CUnitInstance& unit)
{
    unregisterEntry(TCompassEntry(unit.get_net_id()));
}

void unregisterSquadron(CSquadron& squadron)
{
    unregisterEntry(TCompassEntry(&squadron));
}

void clearCompass()
{
    if (CCompass* target = compass())
        target->clear();
}

} // namespace

void register_compass_bindings(lua_State* L)
{
    // Scripts see one name for the three overloads, and luabind picks by the type of the first
    // argument. Unregistering takes no tag.
    defineFunction(L, "compass_register", &registerUnit);
    defineFunction(L, "compass_register", &registerPoint);
    defineFunction(L, "compass_register", &registerSquadron);
    defineFunction(L, "compass_unregister", &unregisterUnit);
    defineFunction(L, "compass_unregister", &unregisterPoint);
    defineFunction(L, "compass_unregister", &unregisterSquadron);
    defineFunction(L, "compass_clear", &clearCompass);
}
