// What scripts do with a unit's director: install one by its type, named by
// the director constants of the unit class.
#include "game/behaviour/UnitDirector.h"
#include "scripting/BindingWords.h"
#include "scripting/UnitBindings.h"

void bindUnitDirectors(TUnitClass& unitClass)
{
    using namespace luabind;
    unitClass.def(consoleWord("set_director"), &CUnitInstance::set_director)
        .enum_("directors")[value("IDLE", CUnitDirector::IDLE), value("PURSUIT", CUnitDirector::PURSUIT),
                            value("HUMAN_PLAYER", CUnitDirector::HUMAN_PLAYER), value("PANIC", CUnitDirector::PANIC),
                            value("FORCE_ORDER", CUnitDirector::FORCE_ORDER), value("SLAVE", CUnitDirector::SLAVE),
                            value("RETREAT", CUnitDirector::RETREAT), value("FIGHT", CUnitDirector::FIGHT)];
}
