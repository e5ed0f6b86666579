#pragma once
// Shipped levels played in the real program: started as a local game of one
// player (a chapter's "press any key" answered), their message log and their
// script read back.
#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include <SDL2/SDL_scancode.h>

#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"

inline std::string levelBattleTopState()
{
    CGame* game = CGame::instance();
    const CGameState* top = game ? game->getStateStack().top() : nullptr;
    return top ? top->getName() : "";
}

inline bool levelBattleIsPlaying()
{
    return levelBattleTopState() == "playing";
}

// Starts the level from a fresh random sequence, as in a new program, and
// waits for its battle, answering a chapter's wait for a key; from then on
// each frame takes `frameStep` seconds of the game clock.
inline bool startLevelBattle(CAppHarness& harness, const std::string& level, unsigned seed, double frameStep)
{
    seedRandom(seed);
    if (!harness.start(false) ||
        !CGame::instance()->getScripter()->runString(
            "reload_core_lib() net_start_server( '" + level + "', 1, 'skirmish' )", "test"))
        return false;
    for (int frame = 0; frame < 900 && !levelBattleIsPlaying(); ++frame) {
        if (levelBattleTopState() == "WaitEventState") {
            harness.pushKey(SDL_SCANCODE_SPACE, true);
            harness.runFrames(1);
            harness.pushKey(SDL_SCANCODE_SPACE, false);
        }
        harness.runFrames(1);
    }
    harness.setFrameStep(frameStep);
    return levelBattleIsPlaying();
}

inline std::string levelEvaluate(const std::string& code)
{
    return CGame::instance()->getScripter()->evaluate(code, "test");
}

inline bool levelLogShows(const std::string& text)
{
    const auto* playing = dynamic_cast<const CPlayingState*>(CGame::instance()->getStateStack().top());
    if (!playing)
        return false;
    const std::deque<std::string>& lines = playing->getMessageLog().getLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The men each side still has standing, by side: living units on foot or
// riding, not mounts, of squadrons that take part.
inline std::map<int, int> standingMenBySide(const CArmyManager& army)
{
    std::map<int, int> men;
    for (const CUnitInstance* unit : army.getUnits())
        if (unit && !unit->isVehicle() && !unit->is_neutral() && unit->getSquadron()) {
            int& count = men[unit->getSquadronSide()];
            count += !unit->has_died() && !unit->is_in_valhalla();
        }
    return men;
}
