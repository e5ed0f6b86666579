/*
 * Gives game states their shared behaviour: the once-a-second tick, the following of a server's
 * clock, the missions' status and the running of script text. The tick of a server or a local game
 * sends the time, dispatches the timer event and then sends changed missions; on a client the same
 * news arrives through onServerTime and onMissionsStatus. onServerTime also leaves the whole
 * second in serverSecond, which onMissionValue later passes on with a mission's count.
 * onPlayerJoins runs its hook through onScript, so the hook follows the same rules about whom code
 * runs for.
 */
#include "game/states/GameState.h"

#include <cmath>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/support/Bytes.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "net/NetSession.h"

namespace {

// The game time of the second just completed, sent to the clients.
constexpr uint8_t kGameTimeMessage = 0x44;
// The missions document, a compressed blob for every client.
constexpr uint8_t kMissionsStatusMessage = 0x48;
constexpr int kEveryPlayer = -1;

void sendChangedMissions(CMissionManager& missions, CNetSession& session)
{
    std::ostringstream text;
    missions.writeIfChanged(text);
    // The position is 0 when nothing was written and -1 when the stream failed; neither leaves a
    // document to send.
    if (text.tellp() <= 0)
        return;
    VBytes blob(text.str());
    // A negative result drops this document with a warning; the session is not touched.
    if (blob.compress() < 0) {
        logWarning("Missions document of %d bytes too large to send", int(text.tellp()));
        return;
    }
    session.sendBlob(kMissionsStatusMessage, kEveryPlayer, blob);
}

} // namespace

CGameState::CGameState(int sequencerMode)
{
    if (sequencerMode == OWN_SEQUENCER) {
        sequencer = new CSequencer();
        ownsSequencer = true;
    } else if (sequencerMode == SHARED_SEQUENCER) {
        // Without a game the pointer stays null, as with NO_SEQUENCER, so users of getSequencer
        // must allow for null.
        if (CGame* game = CGame::instance())
            sequencer = game->getSequencer();
    }
}

CGameState::~CGameState()
{
    // A shared sequencer belongs to someone else and must outlive this state; only one made in the
    // constructor is deleted here.
    if (ownsSequencer)
        delete sequencer;
}

void CGameState::onSecondElapsed(float gameTime)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    CNetSession* session = game->getSession();
    // The clients set their clocks by the time, so it goes before whatever
    // the second's events send (the missions' clocks count on it), in order
    // with them on the stream, and leaves with this frame.
    if (session && !game->isClient()) {
        // The caller's channel is put back after the message, so its later writes go where it
        // expects.
        const int previous = session->selectChannel(CNetSession::kStreamChannel);
        session->beginMessage(kGameTimeMessage);
        session->writeFloat(gameTime);
        session->selectChannel(previous);
        session->requestFlush();
    }
    if (CEventDispatcher* dispatcher = game->getEventDispatcher())
        dispatcher->dispatch(CEventTimer(0, gameTime));
    // The timer event above is dispatched even without a session; only the network work ends here.
    if (!session)
        return;
    session->updateTrafficFigures();
    session->secondTick();
    if (game->isClient())
        return;
    // Comes after the dispatch, so mission changes made by this second's event handlers go out in
    // the same second.
    if (CMissionManager* missions = game->getMissionManager())
        sendChangedMissions(*missions, *session);
}

void CGameState::onServerTime(float serverTime)
{
    CGame* game = CGame::instance();
    TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    if (!context || !game || !game->isClient())
        return;
    // The fraction is cut off: a server time of 41.7 is kept as 41.
    serverSecond = int(serverTime);
    const float localTime = context->gameTime;
    context->gameTime = followServerTime(localTime, serverTime);
    // The sequencer gets the signed jump of the clock: from 12.5 to 15.0 it is shifted by 2.5, and
    // by a negative amount when the clock steps back.
    if (CSequencer* sequencer = game->getSequencer())
        sequencer->shiftTime(context->gameTime - localTime);
}

// With a local time of 12.3, a server time of 11.9 gives 12.0, so second 12 is not crossed twice.
// A server time of 12.1 is taken as it is, since it is still within second 12. At 11.2 the gap is
// over a second, so the clock does step back to 11.2.
float CGameState::followServerTime(float localTime, float serverTime)
{
    const float passed = std::floor(localTime);
    return serverTime < passed && localTime - serverTime < 1.0f ? passed : serverTime;
}

void CGameState::onMissionsStatus(const std::string& text)
{
    CGame* game = CGame::instance();
    CMissionManager* missions = game ? game->getMissionManager() : nullptr;
    if (!missions)
        return;
    std::istringstream stream(text);
    missions->readFromStream(stream);
}

void CGameState::onMissionValue(const std::string& missionName, int value)
{
    CGame* game = CGame::instance();
    CMissionManager* missions = game ? game->getMissionManager() : nullptr;
    if (!missions)
        return;
    if (!missions->hasMission(missionName)) {
        logWarning("Clock of unknown mission %s ignored", missionName.c_str());
        return;
    }
    // The server counted it at the second it told last; this machine's clock
    // may stand a frame either side of that second.
    CMission* mission = missions->getMission(missionName);
    if (serverSecond >= 0)
        mission->setElapsedTime(value, serverSecond);
    else
        mission->setElapsedTime(value);
}

void CGameState::onScript(int playerId, const std::string& code, ECodeOrigin origin)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    CNetSession* session = game->getSession();
    CScripter* scripter = game->getScripter();
    if (!scripter)
        return;
    // A peer's code runs for the peer alone: he is its sender.
    const int sender = origin == ECodeOrigin::CLIENT_MESSAGE ? playerId : CScripter::kServerSender;
    // Text for everybody, or any text without a session, runs with no acting user set, on a client
    // too.
    if (playerId < 0 || !session) {
        scripter->runMessageCode(code, origin, sender);
    } else if (game->isClient()) {
        // Text meant for another player is dropped here without a log line.
        if (playerId == session->getOwnUserId())
            scripter->runMessageCode(code, origin, sender);
    } else {
        // The acting user is set only around this run, so that code run later is not taken as this
        // player's.
        session->setActingUser(playerId);
        scripter->runMessageCode(code, origin, sender);
        session->clearActingUser();
    }
}

void CGameState::onPlayerJoins(int playerId, bool lateJoin)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    CNetSession* session = game->getSession();
    // The status is sent before the session is told of the join; this machine's own player already
    // has the game's state and is passed over.
    if (session && playerId != session->getOwnUserId())
        game->runScriptf("net_send_game_status( %d );", playerId);
    if (session) {
        session->onPlayerJoined(playerId);
        if (TNetPlayer* player = session->getPlayer(playerId)) {
            player->playing = true;
            // Outside a campaign players come and go during the game.
            if (game->getLevelChapter() == -1)
                logUserInfo("Player %s start to play now", player->name.c_str());
        }
    }
    // With origin GAME the hook's sender is kServerSender, although on a server it still acts for
    // the joining player.
    onScript(playerId, "on_player_joins_game()", ECodeOrigin::GAME);
    if (lateJoin) {
        // The queue keeps this order: the level's interface is set up before on_level_start runs.
        game->getScripter()->queueScript("initialize_level_ui");
        game->getScripter()->queueScript("on_level_start");
    }
}
