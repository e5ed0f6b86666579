// Recording a session into a trace file and playing a recording back.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/states/GameStateStack.h"
#include "game/states/PlayingState.h"
#include "net/NetManager.h"
#include "net/NetPlayback.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

const char kRecordingExtension[] = ".trace";

// A script run for a remote player writes no file on this machine.
bool actsForRemotePlayer(const CNetSession& session, const char* function)
{
    if (session.getOwnUserId() == session.getLocalUserId())
        return false;
    logWarning("%s: refused for a script acting for player %d", function, session.getOwnUserId());
    return true;
}

void netEnableTrace(const std::string& path)
{
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    if (!session || session->isTraceEnabled() || actsForRemotePlayer(*session, "net_enable_trace"))
        return;
    const std::string file = resolveScriptWrittenFile(path, "net_enable_trace");
    if (file.empty())
        return;
    std::ostringstream status;
    game->writeGameStatus(status, false);
    session->openTrace(file, status.str());
}

void netDisableTrace()
{
    if (CNetSession* session = CGame::instance()->getSession())
        session->closeTrace();
}

// The recording's level is loaded and its status read into it; the records
// follow at their times. A level running is left first, as the player
// leaves it (its session goes with it), and the recording's level takes its
// place on the stack.
void startPlayback(const std::string& file)
{
    CGame* game = CGame::instance();
    CGameStateStack& stack = game->getStateStack();
    if (dynamic_cast<CPlayingState*>(stack.top()))
        stack.pop();
    game->setSession(new CLocalSession());
    const TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    auto* playback = new CNetPlayback(context ? &context->gameTime : nullptr, file);
    // Its buffers are a session's like any other.
    if (const CNetManager* manager = game->getNetManager())
        playback->setBufferSizes(manager->tcpBufferSize, manager->udpBufferSize, manager->thirdBufferSize);
    game->setSession(playback);
    const std::string level = playback->isValid() ? playback->getServerInfo().resolveLevelFolder() : "";
    if (level.empty()) {
        logWarning("playback_game: '%s' cannot be played back", file.c_str());
        game->setSession(new CLocalSession());
        return;
    }
    stack.push(CPlayingState::create(level, ""));
}

// Called by a script the frame runs: the level changes at the frame's safe
// point.
void playbackGame(const std::string& file)
{
    CGame::instance()->requestLevelChange([file] { startPlayback(file); });
}

// The recordings in the game folder ("*.trace"), by name, for the load menu.
VStrings getRecordings()
{
    VStrings names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(".", error))
        if (item.is_regular_file(error) && compareNoCase(item.path().extension().string(), kRecordingExtension) == 0)
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
    return names;
}

// The game played back goes on as a game this machine hosts.
void removePlaybackGame()
{
    CGame* game = CGame::instance();
    if (!dynamic_cast<CNetPlayback*>(game->getSession()))
        return;
    const TServerInfo info = game->getSession()->getServerInfo();
    game->setSession(new CLocalSession());
    CNetManager& manager = *game->getNetManager();
    if (manager.createSession(info))
        game->setSession(manager.takePendingSession().release());
    else
        logWarning("remove_playback_game: no server: %s", manager.getLastError().c_str());
}

} // namespace

void register_playback_bindings(lua_State* L)
{
    defineFunction(L, "net_enable_trace", &netEnableTrace);
    defineFunction(L, "net_disable_trace", &netDisableTrace);
    defineFunction(L, "playback_game", &playbackGame);
    defineFunction(L, "remove_playback_game", &removePlaybackGame);
    defineFunction(L, "get_recordings", &getRecordings);
}
