#include "game/UnitInstance.h"

#include "engine/support/Log.h"

std::string CUnitInstance::to_net_code() const
{
    return "get_unit_by_id(" + intToString(id) + ")";
}
