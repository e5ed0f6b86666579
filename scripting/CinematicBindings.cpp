// Cinematics as level scripts run them: the game's inside-cinematic and
// skipping flags, the level script's hooks that each change calls at once,
// and the fast updates that run a cinematic ahead.
#include <cmath>

#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/GameStateStack.h"
#include "game/states/PlayingState.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// The longest step a fast frame may take: game time must stay fine enough
// for units and actions to follow it.
constexpr float kMaxFastStep = 1.0f;

void beginCinematic()
{
    CGame* game = CGame::instance();
    game->inCinematic = true;
    game->runScript("on_begin_cinematic( )");
}

// Nothing outside a cinematic.
void skipCinematic()
{
    CGame* game = CGame::instance();
    if (!game->inCinematic)
        return;
    game->cinematicSkipped = true;
    game->runScript("on_begin_skip_cinematic( )");
}

void endCinematic()
{
    CGame* game = CGame::instance();
    if (game->cinematicSkipped) {
        game->runScript("on_end_skip_cinematic( )");
        game->cinematicSkipped = false;
    }
    game->inCinematic = false;
    game->runScript("on_end_cinematic( )");
}

bool isInsideCinematic()
{
    return CGame::instance()->inCinematic;
}

// Fast updates start only inside a cinematic, and only the playing state
// runs them; they may stop at any time.
void doFastUpdates(bool on, float step)
{
    CGame* game = CGame::instance();
    if (on && !game->inCinematic)
        return;
    auto* playing = dynamic_cast<CPlayingState*>(game->getStateStack().top());
    if (!playing)
        return;
    if (on && !(step >= 0.0f && step <= kMaxFastStep)) {
        logWarning("do_fast_updates: refusing a step of %g seconds: outside 0..%g", double(step),
                   double(kMaxFastStep));
        return;
    }
    playing->setFastUpdates(on, step);
    if (!on)
        if (CGameApplication* application = CGameApplication::instance())
            application->getRenderContext().frameTime = 0.0f;
}

} // namespace

void register_cinematic_bindings(lua_State* L)
{
    defineFunction(L, "begin_cinematic", &beginCinematic);
    defineFunction(L, "end_cinematic", &endCinematic);
    defineFunction(L, "skip_cinematic", &skipCinematic);
    defineFunction(L, "is_inside_cinematic", &isInsideCinematic);
    defineFunction(L, "do_fast_updates", &doFastUpdates);
}
