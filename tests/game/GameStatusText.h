#pragma once
#include <sstream>
#include <string>

#include "game/Game.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"

// The running game as the tests of whole levels start and read it: the demo
// level played, the name of the top state and the game-status document,
// written and read back as text.
inline std::string topStateName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

inline std::string writeStatusText(bool compress = false)
{
    std::ostringstream out;
    CGame::instance()->writeGameStatus(out, compress);
    return out.str();
}

// The status without its timed Lua statements: a machine that read them from
// a server's status (or a recording's) runs them but does not write them
// again, since they are not its own.
inline std::string withoutTimedStatements(std::string status)
{
    const std::string start = "if true then\nnew_timed_lua(";
    for (size_t at = status.find(start); at != std::string::npos; at = status.find(start, at))
        status.erase(at, status.find("end\n", at) + 4 - at);
    return status;
}

// The status with its game table's section setting `game` by the given text
// (a Lua assignment as the writer's, "game=..."), before its rebuilding call.
inline std::string withGameTable(const std::string& status, const std::string& assignment)
{
    const std::string section = "<game_status_variables><lua_code>\n";
    const size_t from = status.find(section);
    const size_t to = status.find("; recreate_proxies( game, 'game' );", from);
    if (from == std::string::npos || to == std::string::npos)
        return status;
    return status.substr(0, from + section.size()) + assignment + status.substr(to);
}

inline bool readStatusText(const std::string& bytes)
{
    std::istringstream in(bytes);
    return CGame::instance()->loadGameStatus(in);
}

// Starts the application with its start-up script and runs it until the
// demo level plays, and a few frames more; false when it does not play.
inline bool startDemoPlaying(CAppHarness& harness)
{
    if (!harness.start(true))
        return false;
    for (int frame = 0; frame < 10 && topStateName() != "playing"; ++frame)
        harness.runFrames(1);
    if (topStateName() != "playing")
        return false;
    harness.runFrames(3);
    return true;
}
