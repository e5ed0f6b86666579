#include "game/army/Squadron.h"

#include "engine/support/Log.h"

std::string CSquadron::to_net_code() const
{
    return "get_squadron(" + luaStringLiteral(name) + ")";
}
