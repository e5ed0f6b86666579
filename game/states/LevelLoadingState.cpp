#include "game/states/LevelLoadingState.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "engine/Engine/Splash.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/RenderContext.h"
#include "engine/app/WarningGathering.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFree.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/StagedReplacement.h"
#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedFade.h"
#include "game/states/WaitEventState.h"
#include "ui/ScreenManager.h"
#include "net/ClientLevelSync.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetManager.h"
#include "net/NetPlayback.h"
#include "net/NetSession.h"
#include "platform/Keyboard.h"
#include "platform/WinTypes.h"

namespace {

// How long a client waits for its server to play and to answer; the
// answers themselves come within the stream's own time limit.
constexpr double kServerWaitSeconds = 60.0;
// Within a step of its load, a client tells its server it is there this often.
constexpr double kServerLinkPeriodSeconds = 1.0;
// The loading picture fades out over the first seconds of play.
constexpr float kSplashFadeSeconds = 4.0f;
const char kLoadAbortedText[] = "Load aborted...";

} // namespace

CLevelLoadingState::CLevelLoadingState(std::string levelFolder, std::string savedGameFile)
    : levelFolder(std::move(levelFolder)), savedGameFile(std::move(savedGameFile))
{
}

void CLevelLoadingState::enter(bool kindChanged)
{
    CGame* game = CGame::instance();
    if (kindChanged && !game->isClient())
        if (TRenderContext* context = CEngine::instance()->getRenderContext())
            context->gameTime = 0.0f;
    notificationCount = 0;
    loadedFraction = 0.0f;
}

void CLevelLoadingState::checkEscape()
{
    // The load blocks the message loop: the key must be read as it is now.
    platform::readQueuedKeyStates();
    IOManager* input = CEngine::instance()->getInput();
    if (input && input->getKeyboard().isDown(VK_ESCAPE)) {
        // The Escape was for the load: the screen the cancel returns to must
        // not take it (nor its repeats, while it stays down) as its own.
        platform::discardQueuedKeys();
        if (ScreenManager* screens = CEngine::instance()->getScreens())
            screens->pendingChars.clear();
        abortLoading(kLoadAbortedText);
    }
}

void CLevelLoadingState::abortLoading(const std::string& text)
{
    aborted = true;
    throw CCancelLoadingException(text);
}

void CLevelLoadingState::abortSynchronising(const std::string& errorText)
{
    CGame* game = CGame::instance();
    if (CNetManager* manager = game->getNetManager())
        manager->setLastError(errorText);
    game->getScripter()->clearQueue();
    synchronisingFailed = true;
    abortLoading("Error while synchronizing");
}

void CLevelLoadingState::pollServerNetwork()
{
    CNetSession* session = CGame::instance()->getSession();
    if (session && session->isServer() && !session->isClient())
        session->pollNetwork(true);
}

void CLevelLoadingState::keepServerLink(bool stepBegins)
{
    CNetSession* session = CGame::instance()->getSession();
    if (!session || !session->hasRemoteServer())
        return;
    const double now = getTimeSeconds();
    if (!stepBegins && now - serverLinkKeptAt < kServerLinkPeriodSeconds)
        return;
    serverLinkKeptAt = now;
    session->keepLinkWhileBlocked();
}

void CLevelLoadingState::step(const std::string& text)
{
    checkEscape();
    pollServerNetwork();
    keepServerLink(true);
    beginStep(text);
    ++notificationCount;
    loadedFraction = fractionOfLoad(0.0f);
}

// A step's count moves the bar through that step's share of the whole load,
// and the text shows the bar's percentage: a step's own percentage beside
// the bar would read as two different progresses. A level no load counted
// before has no whole to measure: its bar stays empty, and the text only
// shows that the step goes on.
void CLevelLoadingState::progress(int done, int total)
{
    checkEscape();
    pollServerNetwork();
    keepServerLink(false);
    if (total <= 0 || expectedSteps() <= 0) {
        showProgress(unsigned(std::max(done, 0)), 0);
        return;
    }
    loadedFraction = fractionOfLoad(std::clamp(float(done) / float(total), 0.0f, 1.0f));
    showProgress(unsigned(loadedFraction * float(kFractionSteps)), kFractionSteps);
}

int CLevelLoadingState::expectedSteps()
{
    const CLevelDescription* level = CGame::instance()->getCurrentLevelDescription();
    return level ? level->total_notifications_count : 0;
}

// The steps finished and the part done of the one under way, over as many
// steps as the level's last load reported.
float CLevelLoadingState::fractionOfLoad(float partOfStep) const
{
    const int expected = expectedSteps();
    if (expected <= 0)
        return 0.0f;
    const float finished = float(std::max(notificationCount - 1, 0)) + partOfStep;
    return std::min(1.0f, finished / float(expected));
}

// The whole load runs inside this one call; the progress reports redraw the
// frame meanwhile.
void CLevelLoadingState::update(TRenderContext& context)
{
    CGame* game = CGame::instance();
    // A level's data faults are one box per fault, with its count, once the
    // load is over: not one for each of the level's objects that has it.
    const CWarningGathering gathering;
    try {
        if (!loadLevel())
            abortLoading("Error loading level...");
        CScripter* scripter = game->getScripter();
        if (!game->isClient() && scripter->isFunctionDefined("on_start_server_level"))
            scripter->execute("on_start_server_level( )", "");
        game->computeDataCrc(this);
        game->computeLevelCrc();
        // A playback joins nobody: its recording's status is read at the
        // launch, as a saved game's is.
        if (game->isClient() && !isPlayback())
            synchroniseWithServer();
        else if (!game->isClient())
            joinOwnGame();
        launch(context);
    } catch (const CCancelLoadingException& cancel) {
        // The player's own cancel is nothing to warn him of. A failed
        // synchronisation is told him by its text id; it came of the
        // server's files, so it is a line of the network log.
        if (synchronisingFailed)
            logNetwork("Level %s: %s", levelFolder.c_str(), cancel.what());
        else if (std::string(cancel.what()) != kLoadAbortedText)
            logWarning("Level %s: %s", levelFolder.c_str(), cancel.what());
        beginStep(cancel.what());
        showPendingProgress();
        CGameStateStack& stack = game->getStateStack();
        stack.pop();
        stack.pop();
    }
}

// A local game or a server joins its own player through the message a
// client would send: looped back, the next message processing takes it.
void CLevelLoadingState::joinOwnGame()
{
    CNetSession* session = CGame::instance()->getSession();
    session->flush();
    session->loopBack(true);
    session->beginMessage(CGameStatusTransfer::kPlayerJoinsMessage);
    session->writeInt(session->getOwnUserId());
    session->loopBack(false);
}

void CLevelLoadingState::onPlayersAssigned()
{
    CGame::instance()->restorePlayerControl();
    playersAssigned = true;
}

bool CLevelLoadingState::isPlayback()
{
    return dynamic_cast<CNetPlayback*>(CGame::instance()->getSession()) != nullptr;
}

void CLevelLoadingState::synchroniseWithServer()
{
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    INetAnswerStream* server = session->getServerStream();
    if (!server)
        abortLoading("Error while waiting for server");
    CClientLevelSync sync(*session, *server);
    step("Waiting for server to check data files...");
    const double deadline = getTimeSeconds() + kServerWaitSeconds;
    for (CClientLevelSync::ELink link = sync.checkLink(); link != CClientLevelSync::SERVER_READY;
         link = sync.checkLink()) {
        if (link == CClientLevelSync::LINK_FAILED || getTimeSeconds() > deadline)
            abortLoading("Error while waiting for server");
        checkEscape();
    }
    const CClientLevelSync::EDataCheck files = sync.checkDataFiles(game->getFiles(), game->updateDataFromServers);
    if (files != CClientLevelSync::DATA_EQUAL) {
        abortSynchronising(CClientLevelSync::getErrorText(files));
    }
    std::string document;
    if (!CGameStatusTransfer::request(*session, *server, document))
        abortLoading("Error while receiving game status from server");
    std::istringstream status(document);
    game->loadServerGameStatus(status);
    step("Waiting for server response...");
    playersAssigned = false;
    while (!playersAssigned) {
        if (getTimeSeconds() > deadline)
            abortLoading("Error while waiting for server");
        checkEscape();
        processNetworkMessages(0);
    }
}

bool CLevelLoadingState::loadLevel()
{
    CGame* game = CGame::instance();
    ScreenManager* screens = CEngine::instance()->getScreens();
    // The loading screens first; the game's once the level's logic has
    // added its own screens.
    screens->loadScreenResources(ScreenManager::RESOURCES_LOADING);
    step("Loading Level " + levelFolder + " ...");
    // A save of the level that was killed half-way is finished or undone
    // before its files are compared with a server's or read.
    CStagedReplacement::recover(levelFolder);
    CNetSession* session = game->getSession();
    if (auto* client = dynamic_cast<CNetClient*>(session))
        client->allowUpdates(game->updateDataFromServers);
    if (!session->checkDataFiles())
        abortSynchronising(session->getErrorText());
    if (!game->loadLevelLogic(levelFolder, true))
        return false;
    step("Registering Events...");
    CScripter* scripter = game->getScripter();
    scripter->runFile(levelFolder + "level.lua");
    game->registerCollisions();
    step("Loading Army...");
    // Registered as used so that clients receive it.
    if (fileExists(levelFolder + "units.xml"))
        game->registerFile(levelFolder + "units.xml");
    game->getArmyManager()->load(levelFolder + "units.xml");
    const std::string rules = game->getSession()->rulesFilePath();
    if (rules.empty())
        return false;
    step("Loading game rules '" + rules + "'...");
    game->registerFile(rules);
    scripter->runFile(rules);
    for (const std::string& mission : game->getMissionManager()->getMissionNames())
        if (!scripter->isFunctionDefined("on_mission_complete_" + mission) &&
            !scripter->isFunctionDefined("on_mission_fail_" + mission))
            logWarning("Mission '%s' has not any handler!!", mission.c_str());
    screens->loadScreenResources(ScreenManager::RESOURCES_GAME);
    return true;
}

void CLevelLoadingState::launch(TRenderContext& context)
{
    CGame* game = CGame::instance();
    step("Launching game...");
    // A client's load waits on its server and skips what the server does:
    // its count of steps says nothing of the level's own.
    finishedLocalLoad = !game->isClient();
    game->getArmyManager()->launchUnits();
    // Keys pressed during the load are not the first frame's presses.
    if (IOManager* input = CEngine::instance()->getInput())
        input->update();
    if (CSequencer* sequencer = game->getSequencer())
        sequencer->addAction(std::make_unique<CTimedFade>(nullptr, CTimedAction::FADE_IN, CSplash::kPictureName),
                             kSplashFadeSeconds, 0.0f);
    showPendingProgress();
    CGameStateStack& stack = game->getStateStack();
    stack.pop();
    // The camera a server's status brought (a scene's above the player's
    // own) stays as it is: a free camera pushed on top would outlast the
    // scene, whose end pops it in place of the scene's.
    if (!game->getPlayerUnit() && context.camera && !context.camera->getCurrentController())
        context.camera->pushController(new CCameraControllerFree(*game));
    // The level's restart point, with the campaign progress the scripts hold.
    if (!game->isClient())
        game->saveMaxChapter();
    CScripter* scripter = game->getScripter();
    if (!savedGameFile.empty()) {
        // A status the game refused (reported) is no loaded save.
        if (game->openGameStatus(savedGameFile))
            scripter->queueScript("on_saved_game_loaded");
    } else if (isPlayback()) {
        static_cast<CNetPlayback*>(game->getSession())->loadInitialStatus();
    } else {
        scripter->runQueuedScripts();
        stack.push(new WaitEventState());
    }
    context.gameStep = 0.0f;
    stack.top()->update(context);
}

void CLevelLoadingState::render(TRenderContext& context)
{
    if (CSplash* splash = CEngine::instance()->getSplash())
        splash->setProgress(loadedFraction);
    CLoadingState::render(context);
}

void CLevelLoadingState::leave(bool)
{
    const CLevelDescription* level = CGame::instance()->getCurrentLevelDescription();
    if (!finishedLocalLoad || !level || level->total_notifications_count == notificationCount)
        return;
    // Only the file learns the count: the live description is left alone.
    CLevelDescription counted = *level;
    counted.total_notifications_count = notificationCount;
    counted.writeIndexFile();
}
