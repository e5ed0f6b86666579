#include "game/timed/TimedLua.h"

#include <ostream>

#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Scripter.h"

CTimedLua::CTimedLua(std::string statement) : CTimedAction(SPACE_WORLD), statement(std::move(statement)) {}

CTimedLua::CTimedLua(std::string statement, CSpatialElem* object)
    : CTimedAction(SPACE_WORLD), statement(std::move(statement)), object(object), bound(object != nullptr)
{
    if (object)
        watch(object);
}

bool CTimedLua::update(float)
{
    return true;
}

void CTimedLua::onEnd()
{
    if (isObjectGone())
        return;
    CGame* game = CGame::instance();
    if (CScripter* scripter = game ? game->getScripter() : nullptr)
        scripter->queueScript(statement, origin);
}

bool CTimedLua::matches(int code, int value)
{
    const CSpatialElem* followed = object.get();
    if (!followed || objectDestroyed || code != REMOVE_UNIT_LEFT_GAME || value != followed->get_net_id())
        return false;
    objectDestroyed = true;
    return true;
}

void CTimedLua::onWatchedDestroyed(const void*)
{
    objectDestroyed = true;
}

bool CTimedLua::writeLua(std::ostream& out) const
{
    // Its end would do nothing, and the object can no longer be named.
    if (isObjectGone() || origin != ECodeOrigin::GAME)
        return false;
    // Escaped whole: a statement of several lines or with quotes stays one
    // string literal, inside the game-status document too.
    out << "new_timed_lua(" << luaStringLiteral(statement);
    const CSpatialElem* followed = object.get();
    const std::string reference = followed ? followed->to_net_code() : std::string();
    // An object that cannot be named on load is left out; the statement still runs.
    if (!reference.empty())
        out << ", " << reference;
    out << ")";
    return true;
}
