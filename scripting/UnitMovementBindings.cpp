// The unit's movement as scripts reach it.
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Destination.h"
#include "scripting/BindingWords.h"
#include "scripting/UnitBindings.h"

namespace {

// Puts the unit on the nearest spot by the point where its body fits, clear
// of other units and obstacles, with no move to show for it.
void adjustDestination(CUnitInstance& unit, const TPoint& point)
{
    TDestination spot;
    spot.loc = point;
    spot.yaw_type = TDestination::FACE_DEST_LOC;
    unit.adjustDestination(spot, true);
    unit.set_position(spot.loc);
    unit.set_position(spot.loc);
    if (CGame* game = CGame::instance())
        game->placeOnGround(unit);
}

} // namespace

void bindUnitMovement(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("adjust_destination"), &adjustDestination);
}
