#pragma once
#include <ostream>

#include "engine/math/Point.h"

class CUnitInstance;

// The local player's orders as the game flow reaches them: reset with the
// level and before a game status is read, told which unit the player
// commands once a status is read, saved as "unit_orders_status". Squadron
// slots and scans come with the unit-behaviour subsystem.
class CUnitOrders {
public:
    void reset()
    {
        commanderUnit = nullptr;
        scanTarget = nullptr;
    }
    void setCommanderUnit(CUnitInstance* unit) { commanderUnit = unit; }
    CUnitInstance* getCommanderUnit() const { return commanderUnit; }
    // Where the player's scan points and the unit under it (null: none); the
    // command buttons hand both to their Lua handlers.
    void setScan(const TPoint& point, CUnitInstance* target)
    {
        scanPoint = point;
        scanTarget = target;
    }
    const TPoint& getScanPoint() const { return scanPoint; }
    CUnitInstance* getScanTarget() const { return scanTarget; }
    void writeStatus(std::ostream& stream) const
    {
        stream << "<unit_orders_status><lua_code>\n</lua_code></unit_orders_status>\n";
    }

private:
    CUnitInstance* commanderUnit = nullptr;
    TPoint scanPoint;
    CUnitInstance* scanTarget = nullptr;
};
