/*
 * Gives game states their shared behaviour: choosing a sequencer, the work of each whole second,
 * running players' Lua text and admitting a joining player. Each handler looks up the running game
 * and returns at once when there is none. Being a client then decides the path: a client runs only
 * text meant for it and sends no time, while a server or local game runs text for any player.
 */
#include "game/GameState.h"

#include "game/Event.h"
#include "game/EventDispatcher.h"
#include "game/Game.h"
#include "game/Scripter.h"
#include "game/Sequencer.h"
#include "net/NetSession.h"

namespace {

// The game time of the second just completed, sent to the clients.
constexpr uint8_t kGameTimeMessage = 0x44;

} // namespace

CGameState::CGameState(int sequencerMode)
{
    if (sequencerMode == OWN_SEQUENCER) {
        sequencer = new CSequencer();
        ownsSequencer = true;
    } else if (sequencerMode == SHARED_SEQUENCER) {
        if (CGame* game = CGame::instance())
            sequencer = game->getSequencer();
    }
}

CGameState::~CGameState()
{
    if (ownsSequencer)
        delete sequencer;
}

void CGameState::onSecondElapsed(float gameTime)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    // Raised before the session is looked at, so that clients and games without a session get the
    // timer event too.
    if (CEventDispatcher* dispatcher = game->getEventDispatcher())
        dispatcher->dispatch(CEventTimer(0, gameTime));
    CNetSession* session = game->getSession();
    if (!session)
        return;
    session->updateTrafficFigures();
    if (game->isClient())
        return;
    session->beginMessage(kGameTimeMessage);
    session->writeFloat(gameTime);
}

void CGameState::onScript(int playerId, const std::string& code)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    CNetSession* session = game->getSession();
    if (playerId < 0 || !session) {
        game->runScript(code);
    } else if (game->isClient()) {
        if (playerId == session->getOwnUserId())
            game->runScript(code);
    } else {
        // The player is the acting user for just this run and is cleared straight after, so later
        // scripts do not run in his name.
        session->setActingUser(playerId);
        game->runScript(code);
        session->clearActingUser();
    }
}

void CGameState::onPlayerJoins(int playerId, bool lateJoin)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    CNetSession* session = game->getSession();
    if (session && playerId != session->getOwnUserId())
        game->runScriptf("net_send_game_status( %d );", playerId);
    if (session) {
        session->onPlayerJoined(playerId);
        if (TNetPlayer* player = session->getPlayer(playerId))
            player->playing = true;
    }
    // Comes after the player is marked as playing; onScript makes a client run this hook only for
    // its own user.
    onScript(playerId, "on_player_joins_game()");
    if (lateJoin) {
        game->getScripter()->queueScript("initialize_level_ui");
        game->getScripter()->queueScript("on_level_start");
    }
}
