// Two copies of the game on one machine play a level for two together (the
// demo, the Ford of Ashes), each the real program on its own harness clock:
// this program hosts the level from the title screen and starts a second
// process of itself, which finds the server in the join screen's list,
// joins, and leads a raider with the keys.
// Once both play, they run the battle in step, a frame each at a time, stop
// their battle clocks after the same number of frames, and the joining copy
// compares every unit with the host's: where it stands and its life.
// The other way round, the started copy hosts and leaves its game (or is
// killed, or leaves it paused), and the joined copy says why its game ended.
// And a joining copy waits at the key after its load, in step with the host,
// past the time the host gives a silent player, then plays. A guest who
// joins during the host's scene of the demo, and one who looks through the
// host's pause of the Ford, sees his own unit; in the Ford he is told the
// goal of the side he leads.
//
// The two talk over a socket pair, text lines: the host's port and level, the joining
// copy's "playing", a "frame" after each frame in step, and the host's units.
// Nothing is timed: each waits for the other's line, polled once a frame
// while the other loads, and a frame bound fails the test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrontEndDriver.h"
#include "PeerProcess.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "harness/Screenshot.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetManager.h"
#include "net/NetServer.h"
#include "net/NetSession.h"
#include "ui/Listbox.h"
#include "ui/SquadronInfo.h"
#include "ui/UIObject3D.h"
#include "ui/UnitStoreInfo.h"

namespace {

// Names the other copy's end of the socket pair; without it the peer cases
// are skipped.
constexpr char kPeerVariable[] = "VELMORA_TWO_PLAYERS_PEER";
constexpr char kJoiningPeerCase[] = "TwoPlayersPeer.JoinsFromTheServerListAndLeadsARaider";
constexpr char kHostingPeerCase[] = "TwoPlayersPeer.HostsUntilTheOtherCopyEndsTheGame";
constexpr char kWaitingPeerCase[] = "TwoPlayersPeer.JoinsTheFordAndWaitsLongAtTheKey";
constexpr char kSceneGuestCase[] = "TwoPlayersPeer.JoinsDuringTheHostsScene";
constexpr char kPauseGuestCase[] = "TwoPlayersPeer.JoinsTheFordAndLooksThroughTheHostsPause";
// A copy that loads the level or waits for the other runs at most this many
// frames; the other answers within a few hundred.
constexpr int kMaxWaitFrames = 6000;
// Game time the battle runs in step: three seconds.
constexpr int kBattleFrames = 180;
// Of which the joining player holds the forward key this long.
constexpr int kWalkFrames = 60;
// A guest who waits at the key after his load waits past the host's time
// limit for a silent player by this much, in frames this long.
constexpr double kPastTheTimeLimit = 5.0;
constexpr double kWaitFrameStep = 0.1;
constexpr double kFrameStep = 1.0 / 60.0;
// The demo's lines meet at the banner within the battle's first minute, in
// frames of kWaitFrameStep; its scene lasts eight seconds and the camera
// glides in and out over one. The guest joins a second into the scene and
// both copies run in step past its end.
constexpr int kMaxSceneFrames = 600;
constexpr int kIntoTheSceneFrames = 10;
constexpr int kPastTheSceneFrames = 100;
// In the Ford the sergeant is the host's, and each player is told his goal,
// at the fourth second of his game: five seconds run in step.
constexpr int kPastTheGoalFrames = 300;
// A fallen player leads the next raider in the frames after his fall.
constexpr int kFallFrames = 60;
// The frames in which a guest's resumed game takes in the host's status.
constexpr int kStatusFrames = 600;
// The host's pause lasts five seconds before he leaves; he talks meanwhile,
// this many lines a frame.
constexpr int kPauseFrames = 300;
constexpr int kLinesAFrame = 3;
// A guest learns that the host left within this many frames of it.
constexpr int kToldFrames = 10;
// A camera that follows a unit looks at a point this near it.
constexpr float kFollowedWithin = 3.0f;
// Life the host takes from some units during the battle; less than any
// unit of the demo has.
constexpr float kWound = 25.0f;
// A level the host menu offers for two: its row there, the squadron whose
// raider the joining player is given, and its title in the join screen's list.
struct TLevelForTwo {
    const char* folder;
    int hostRow;
    const char* guestSquadron;
    const char* title;
};
constexpr TLevelForTwo kDemo = {"data/Levels/demo/", 0, "raider_spears", "Tarn Valley"};
constexpr TLevelForTwo kFordOfAshes = {"data/Levels/ford_of_ashes/", 1, "ford_raiders", "Ford of Ashes"};

const TLevelForTwo* levelForTwo(const std::string& folder)
{
    for (const TLevelForTwo* level : {&kDemo, &kFordOfAshes})
        if (folder == level->folder)
            return level;
    return nullptr;
}

struct TUnitState {
    float x = 0.0f;
    float z = 0.0f;
    float life = 0.0f;
};

std::map<int, TUnitState> unitStates()
{
    std::map<int, TUnitState> states;
    for (const CUnitInstance* unit : CGame::instance()->getArmyManager()->getUnits())
        if (unit)
            states[unit->get_net_id()] = {unit->get_position().x, unit->get_position().z, unit->getLife()};
    return states;
}

// In metres a second.
float fastestUnitSpeed()
{
    float fastest = 0.0f;
    for (const CUnitInstance* unit : CGame::instance()->getArmyManager()->getUnits())
        if (unit)
            fastest = std::max(fastest, unit->getTranslationSpeed());
    return fastest;
}

// Nine significant digits give back the very float they were printed from:
// lives are compared exactly, and a life such as 640.19995 would read back
// as 640.2 from fewer.
std::string describe(int id, const TUnitState& state)
{
    char line[128];
    std::snprintf(line, sizeof line, "unit %d %.9g %.9g %.9g", id, double(state.x), double(state.z),
                  double(state.life));
    return line;
}

std::string luaValue(const std::string& expression)
{
    return CGame::instance()->getScripter()->evaluate("return tostring( " + expression + " )", "test");
}

bool inScene()
{
    return luaValue("is_inside_cinematic()") == "true";
}

const CCamera& camera()
{
    return *CEngine::instance()->getRenderContext()->camera;
}

// One copy's game and its link to the other. Made only in a copy that
// plays: the harness it holds is the program's application.
class CGameCopy : protected CFrontEndDriver {
public:
    explicit CGameCopy(int linkFd) : link(std::make_unique<CPeerLink>(linkFd)) {}
    ~CGameCopy()
    {
        if (!started)
            return;
        CEngine::instance()->setTimeScale(1.0f);
        harness.close();
    }
    CGameCopy(const CGameCopy&) = delete;
    CGameCopy& operator=(const CGameCopy&) = delete;

    // Serves the level from the title screen's host menu, waits for the
    // other copy to join, plays, and hands over its units.
    void host(CPeerProcess& peer, const TLevelForTwo& level);
    // Finds the host in the join screen's list, joins, leads the raider it
    // is given, and compares its units with the host's.
    void join();
    // Serves the demo until the other copy, which joined, has it leave
    // through the in-game options or end the battle as won (or kills it).
    void hostUntilTold();
    // Joins, then has the host leave, end the battle or die: this copy is
    // back at the Join screen, whose error line gives the reason, or at the
    // title when the battle ended.
    void joinAndLoseTheHost(CPeerProcess& host, const std::string& order, const std::string& screen,
                            const std::string& reason);
    // Serves the Ford of Ashes to the other copy, which joins and waits at
    // the key long past the time the host gives a silent player: he is
    // still in the game when he presses it, and plays on.
    void hostAGuestWhoWaits(CPeerProcess& peer);
    void joinAndWaitAtTheKey();
    // Serves the demo until its scene of the lines meeting runs, then lets
    // the other copy join, and both run in step past the scene's end: the
    // guest's camera follows his own unit.
    void hostASceneForALateGuest(CPeerProcess& peer);
    void joinDuringTheScene();
    // Serves the Ford; the guest is told his side's goal, his raider falls
    // and he leads the next; the host pauses, and the guest's Escape and
    // Resume take in the host's status under the pause: he still sees his
    // own unit.
    void hostAPauseForAGuestWhoseUnitFell(CPeerProcess& peer);
    void joinAndLookThroughThePause();

private:
    void startAtTitle()
    {
        ASSERT_TRUE(started = harness.startAtTitle());
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 60)) << "top state " << topName();
    }

    // From the title screen's host menu; tells the other copy the port and
    // the level.
    void serveFromTitle(const TLevelForTwo& level)
    {
        ASSERT_NO_FATAL_FAILURE(hostFromTitle(level));
        ASSERT_NO_FATAL_FAILURE(tellPort(level));
    }
    void hostFromTitle(const TLevelForTwo& level);
    void tellPort(const TLevelForTwo& level);
    // From the title screen: the host found in the join screen's list. The
    // level it serves is kept in hostedFolder.
    void joinListedHost();
    // From the title screen to the join screen, the host's row chosen.
    void chooseListedHost();

    // Both copies wait in step past the host's time limit for a silent
    // player, on a clock that moves in longer frames meanwhile.
    void waitPastTheTimeLimit()
    {
        const double seconds = double(CGame::instance()->getOptions().netTimeoutIntegrity) + kPastTheTimeLimit;
        harness.setFrameStep(kWaitFrameStep);
        runInStep(int(std::ceil(seconds / kWaitFrameStep)));
        harness.setFrameStep(kFrameStep);
    }

    // Runs frames until the peer sends a line; false when it did not within
    // the bound or closed the link.
    bool runUntilPeerSays(std::string& line)
    {
        return runUntil([this, &line] { return link->poll(line) || link->isClosed(); }, kMaxWaitFrames) &&
               !link->isClosed();
    }

    // The battle in step: each copy runs a frame and waits for the other's,
    // so that the battle clocks of both move alike and whatever the host
    // sent in a frame has arrived before the joining copy's next one.
    void runInStep(int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            runOneFrame();
            ASSERT_TRUE(link->send("frame"));
            std::string line;
            ASSERT_TRUE(link->wait(line)) << "the other copy stopped at frame " << frame;
            ASSERT_EQ(line, "frame");
        }
    }

    // In step with the other copy for as many frames as it runs: its line
    // other than "frame" ends them. It has that frame's line still to read.
    std::string followInStep(const std::function<void()>& eachFrame = {})
    {
        std::string line = "frame";
        for (int frame = 0; frame < kMaxWaitFrames && line == "frame"; ++frame) {
            if (eachFrame)
                eachFrame();
            runOneFrame();
            if (!link->send("frame") || !link->wait(line))
                return "";
        }
        return line;
    }

    // Tells the copy that follows in step what ends its frames, and reads
    // its last frame's line.
    void endFollowing(const std::string& line)
    {
        ASSERT_TRUE(link->send(line));
        std::string last;
        ASSERT_TRUE(link->wait(last));
        ASSERT_EQ(last, "frame");
    }

    // A key typed and a control clicked as press and click do, the frames in
    // step.
    void pressInStep(SDL_Scancode key)
    {
        harness.pushKey(key, true);
        runInStep(1);
        harness.pushKey(key, false);
        runInStep(2);
    }
    void clickInStep(const std::string& name)
    {
        UI::CControl* control = UI::getCurrentScreen()->get_control(name);
        ASSERT_NE(control, nullptr) << name;
        const UI::TUIRect& area = control->getRect();
        HWND window = harness.app().getWindow();
        RECT bounds;
        ASSERT_TRUE(platform::getWindowRect(window, bounds));
        platform::setCursorScreenPos(window, bounds.left + int((area.x + area.width * 0.5f) * CAppHarness::kWindowWidth),
                                     bounds.top + int((area.y + area.height * 0.5f) * CAppHarness::kWindowHeight));
        runInStep(2);
        platform::setKeyDown(VK_LBUTTON, true);
        runInStep(2);
        platform::setKeyDown(VK_LBUTTON, false);
        runInStep(4);
    }

    void runOneFrame()
    {
        harness.runFrames(1);
        frameStep = CEngine::instance()->getRenderContext()->gameStep;
        fastest = std::max(fastest, fastestUnitSpeed());
        if (CPlayingState* level = playing())
            for (const std::string& line : level->getMessageLog().getLines())
                if (std::find(told.begin(), told.end(), line) == told.end())
                    told.push_back(line);
    }

    bool wasTold(const std::string& line) const { return std::find(told.begin(), told.end(), line) != told.end(); }

    // The camera follows the unit this player leads.
    static void checkCameraFollowsOwnUnit()
    {
        const CUnitInstance* unit = CGame::instance()->getPlayerUnit();
        ASSERT_NE(unit, nullptr);
        const CCameraController* controller = camera().getCurrentController();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->getType(), CCameraController::TYPE_FOLLOW_PLAYER);
        EXPECT_LT(camera().getTarget().distancexz(unit->get_position()), kFollowedWithin)
            << "looking at " << camera().getTarget().to_net_code() << ", his unit at "
            << unit->get_position().to_net_code();
        EXPECT_FLOAT_EQ(camera().getLetterbox(), 0.0f);
    }

    // The game screen shows this player's own troops, not the host's: he
    // commands none of the garrison's squadrons, and the unit store and the
    // turning model show the squadron of the raider he leads.
    void checkOwnTroopsShown(const CUnitInstance& raider);

    // The game time and the mission timer's text.
    static std::string clockLine()
    {
        char time[32];
        std::snprintf(time, sizeof time, "%.5f ", double(CEngine::instance()->getRenderContext()->gameTime));
        return time + playing()->getGameScreen()->get_control("mission_time")->get_value();
    }

    // This copy joined late, yet its clock is the host's, as near as the
    // frames in which the host's time reached it: so is its mission timer.
    void checkClockFollowsHost(const std::string& hostLine) const
    {
        const std::string own = clockLine();
        const float hostTime = std::stof(hostLine.substr(hostLine.find(' ') + 1));
        const float ownTime = std::stof(own);
        // The host told its time as its frame began, and this copy reads it
        // in the same frame of the host's or the next.
        EXPECT_NEAR(ownTime, hostTime, 2.01f * frameStep) << "host: " << hostLine;
        if (std::floor(ownTime) == std::floor(hostTime)) {
            EXPECT_EQ(own.substr(own.find(' ')), hostLine.substr(hostLine.find(' ', 6)))
                << "own: " << own << "; host: " << hostLine;
        }
    }

    // The battle stands still from here: frames still run, and with them the
    // network, but no game time passes.
    static void stopBattleClock() { CEngine::instance()->setTimeScale(0.0f); }

    std::unique_ptr<CPeerLink> link;
    bool started = false;
    std::string hostedFolder;
    // The fastest any unit ran during the battle in step.
    float fastest = 0.0f;
    // The game time a frame of the battle took.
    float frameStep = 0.0f;
    // Every line the message log showed during the frames in step.
    std::vector<std::string> told;
};

void CGameCopy::hostFromTitle(const TLevelForTwo& level)
{
    startAtTitle();
    click("multiplayer");
    click("host");
    ASSERT_EQ(screenName(), "host_game");
    harness.runFrames(2);
    auto* levels = dynamic_cast<UI::CListbox*>(UI::getCurrentScreen()->get_control("host_level_list"));
    ASSERT_NE(levels, nullptr);
    ASSERT_GT(int(levels->getChildren().size()), level.hostRow);
    click(*levels->getChildren()[size_t(level.hostRow)]);
    EXPECT_EQ(levels->get_index_selected(), level.hostRow);
    click("host");
    ASSERT_NO_FATAL_FAILURE(playPastTheKey());
    ASSERT_EQ(CGame::instance()->getLevelFolder(), level.folder);
}

void CGameCopy::tellPort(const TLevelForTwo& level)
{
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(link->send("port " + std::to_string(server->getPort()) + " " + level.folder));
}

void CGameCopy::host(CPeerProcess& peer, const TLevelForTwo& level)
{
    ASSERT_NO_FATAL_FAILURE(serveFromTitle(level));
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());

    // However long the other copy takes to start and join, the battle in
    // step starts at the same moment of the battle: its clock stands while
    // the other copy joins.
    stopBattleClock();
    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never played";
    CEngine::instance()->setTimeScale(1.0f);
    int guest = 0;
    int raider = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "playing %d %d", &guest, &raider), 2) << line;
    ASSERT_NE(server->getPlayer(guest), nullptr) << "the joining player is known";
    EXPECT_EQ(server->getPlayer(guest)->unitId, raider) << "the host gave him the raider he leads";
    CUnitInstance* led = CGame::instance()->getArmyManager()->getUnit(raider);
    ASSERT_NE(led, nullptr);
    const TPoint start = led->get_position();

    runInStep(kBattleFrames / 2);
    // Blows the battle has not dealt yet: every fourth living unit loses
    // some life halfway, which the joining copy learns from the host alone.
    int wounded = 0;
    for (CUnitInstance* unit : CGame::instance()->getArmyManager()->getUnits())
        if (unit && !unit->has_died() && unit->get_net_id() % 4 == 0 && ++wounded)
            unit->receive_life(-kWound);
    EXPECT_GT(wounded, 0);
    runInStep(kBattleFrames - kBattleFrames / 2);
    EXPECT_GT(led->get_position().distancexz(start), 0.5f) << "the joining player's keys walked his raider here";
    stopBattleClock();
    // What the units wrote since the last send leaves now, before the list.
    server->selectChannel(CNetSession::kStreamChannel);
    server->flush();
    server->selectChannel(CNetSession::kDatagramChannel);
    ASSERT_TRUE(link->send("fastest " + std::to_string(fastest)));
    ASSERT_TRUE(link->send("clock " + clockLine()));
    for (const auto& [id, state] : unitStates())
        ASSERT_TRUE(link->send(describe(id, state)));
    ASSERT_TRUE(link->send("end"));

    // The other copy compares, then leaves and closes the link.
    while (link->wait(line))
        ADD_FAILURE() << "unexpected line from the other copy: " << line;
    EXPECT_EQ(peer.waitForExit(), 0) << "the joining copy's checks (its output is above)";
}

void CGameCopy::checkOwnTroopsShown(const CUnitInstance& raider)
{
    UI::CScreen* hud = playing()->getGameScreen();
    const CUnitOrders& orders = *CGame::instance()->getUnitOrders();
    EXPECT_EQ(orders.getCommanderUnit(), &raider);
    EXPECT_EQ(orders.getCurrentSquadron(), nullptr);
    for (const char* name : {"squadron_current", "squadron_slot1", "squadron_slot2", "squadron_slot3"}) {
        auto* panel = dynamic_cast<UI::CSquadronInfo*>(hud->get_control(name));
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(panel->getSquadronName(), "") << name;
    }
    auto* store = dynamic_cast<UI::CUnitStoreInfo*>(hud->get_control("squadron_store"));
    auto* model = dynamic_cast<UI::CUIModel*>(hud->get_control("squadron_model"));
    ASSERT_TRUE(store && model);
    EXPECT_TRUE(store->isVisible());
    EXPECT_EQ(store->getCost(), int(raider.getSquadron()->getUnits().size()));
    ASSERT_NE(model->getInstance(), nullptr);
    EXPECT_EQ(model->getInstance()->getCoreModel().getName(), raider.getModel()->getCoreModel().getName());
}

void CGameCopy::chooseListedHost()
{
    startAtTitle();
    std::string line;
    int port = 0;
    char folder[256] = "";
    ASSERT_TRUE(runUntilPeerSays(line)) << "the host never served";
    ASSERT_EQ(std::sscanf(line.c_str(), "port %d %255s", &port, folder), 2) << line;
    hostedFolder = folder;

    // The join screen looks for servers on the loopback address, at the
    // host's port.
    CNetManager& manager = *CGame::instance()->getNetManager();
    manager.lanBroadcastAddress = "127.0.0.1";
    manager.setPort(port);
    click("multiplayer");
    click("join");
    ASSERT_EQ(screenName(), "join_game");
    ASSERT_TRUE(runUntil([] { return rowTexts("server_list").size() == 2; }, 600)) << "the host is listed";
    const std::vector<std::string> rows = rowTexts("server_list");
    const TLevelForTwo* hosted = levelForTwo(hostedFolder);
    ASSERT_NE(hosted, nullptr) << hostedFolder;
    EXPECT_EQ(rows[0], std::string("IP: 127.0.0.1 - ") + hosted->title) << "the level's title, not its folder";
    EXPECT_EQ(rows[1], "1/2 ") << "the host's own player, of two";
    auto* list = dynamic_cast<UI::CListbox*>(UI::getCurrentScreen()->get_control("server_list"));
    ASSERT_NE(list, nullptr);
    click(*list->getChildren()[0]);
    EXPECT_EQ(list->get_index_selected(), 0) << "the server's row is chosen";
}

void CGameCopy::joinListedHost()
{
    ASSERT_NO_FATAL_FAILURE(chooseListedHost());
    captureScreenshot(harness, "two_players_server_list");
    CNetManager& manager = *CGame::instance()->getNetManager();
    CWarningRecorder warnings;
    click("join");
    playPastTheKey();
    ASSERT_TRUE(playing()) << "top state " << topName() << "; " << manager.getLastError() << "; "
                           << UI::getCurrentScreen()->get_control("join_error")->get_value();
    EXPECT_EQ(CGame::instance()->getLevelFolder(), hostedFolder);

    EXPECT_FALSE(warnings.any("LUA")) << "the server's status and scripts ran cleanly here";
}

void CGameCopy::join()
{
    ASSERT_NO_FATAL_FAILURE(joinListedHost());
    std::string line;
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    ASSERT_TRUE(session->isClient());
    CUnitInstance* raider = game->getPlayerUnit();
    ASSERT_NE(raider, nullptr) << "the joining player leads a unit";
    const TLevelForTwo* level = levelForTwo(hostedFolder);
    ASSERT_NE(level, nullptr) << hostedFolder;
    EXPECT_EQ(raider->getSquadron()->get_name(), level->guestSquadron);
    ASSERT_TRUE(link->send("playing " + std::to_string(session->getOwnUserId()) + " " +
                           std::to_string(raider->get_net_id())));

    harness.pushKey(SDL_SCANCODE_W, true);
    runInStep(kWalkFrames);
    harness.pushKey(SDL_SCANCODE_W, false);
    runInStep(kBattleFrames - kWalkFrames);
    captureScreenshot(harness, "two_players_joined");
    checkOwnTroopsShown(*raider);
    stopBattleClock();

    float hostFastest = 0.0f;
    ASSERT_TRUE(link->wait(line));
    ASSERT_EQ(std::sscanf(line.c_str(), "fastest %f", &hostFastest), 1) << line;
    ASSERT_TRUE(link->wait(line));
    const std::string hostClock = line;
    std::map<int, TUnitState> host;
    while (link->wait(line) && line != "end") {
        int id = 0;
        TUnitState state;
        ASSERT_EQ(std::sscanf(line.c_str(), "unit %d %f %f %f", &id, &state.x, &state.z, &state.life), 4) << line;
        host[id] = state;
    }
    ASSERT_EQ(line, "end");
    // The host's last records came before its list; a few frames take them in.
    harness.runFrames(5);
    checkClockFollowsHost(hostClock);
    // What the host's units did reaches this copy late: a unit writes its
    // record at most once a send period, the host sends what was written
    // once a send period, and the record is taken in at the next frame and
    // acted on in the one after. A unit is off by at most what the fastest
    // unit runs in that time.
    const float lag = 2.0f * session->getSendPeriod() + 2.0f * frameStep;
    const float tolerance = std::max(fastest, hostFastest) * lag;
    ASSERT_GT(tolerance, 0.0f) << "units moved in the battle";
    const std::map<int, TUnitState> own = unitStates();
    ASSERT_EQ(own.size(), host.size());
    for (const auto& [id, state] : host) {
        const auto found = own.find(id);
        ASSERT_NE(found, own.end()) << "unit " << id;
        const TUnitState& here = found->second;
        EXPECT_LE(std::hypot(here.x - state.x, here.z - state.z), tolerance)
            << describe(id, here) << " on the host " << describe(id, state);
        EXPECT_EQ(here.life, state.life) << describe(id, here) << " on the host " << describe(id, state);
    }
}

void CGameCopy::hostUntilTold()
{
    ASSERT_NO_FATAL_FAILURE(serveFromTitle(kDemo));
    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never asked";
    if (line == "win") {
        // The battle is decided as the rules decide it; the level ends its
        // seconds later.
        ASSERT_TRUE(CGame::instance()->getScripter()->execute("skirmish_decide( true )", "test"));
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, kMaxWaitFrames)) << "top state " << topName();
    } else {
        ASSERT_TRUE(line == "leave" || line == "leave paused") << line;
        press(SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(screenName(), "game_options") << "top state " << topName();
        if (line == "leave paused") {
            // The game stands paused for the other copy as long as it runs
            // frames in step; the host talks meanwhile, faster than a line
            // a frame.
            ASSERT_TRUE(link->send("paused"));
            ASSERT_EQ(followInStep([] {
                          for (int said = 0; said < kLinesAFrame; ++said)
                              CGame::instance()->getScripter()->execute(
                                  "send_chat_message_to_all( 'Back in a moment' )", "test");
                      }),
                      "leave");
        }
        click("leave");
        click("leave_yes");
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 120)) << "top state " << topName();
        ASSERT_TRUE(link->send("left"));
    }
    // The other copy reads its screen, then closes the link.
    while (link->wait(line))
        ADD_FAILURE() << "unexpected line from the other copy: " << line;
}

void CGameCopy::joinAndLoseTheHost(CPeerProcess& host, const std::string& order, const std::string& screen,
                                   const std::string& reason)
{
    ASSERT_NO_FATAL_FAILURE(joinListedHost());
    // Half a second of the joined game before it ends.
    harness.runFrames(30);
    const bool killed = order == "kill";
    if (killed) {
        host.kill();
    } else {
        ASSERT_TRUE(link->send(order));
    }
    if (order == "leave paused") {
        std::string line;
        ASSERT_TRUE(runUntilPeerSays(line));
        ASSERT_EQ(line, "paused");
        ASSERT_TRUE(runUntil([] { return topName() == "restore_resources"; }, kMaxWaitFrames))
            << "the host's pause covers the game; top state " << topName();
        runInStep(kPauseFrames);
        ASSERT_EQ(topName(), "restore_resources");
        ASSERT_NO_FATAL_FAILURE(endFollowing("leave"));
        // Told once the host's game and its link are gone.
            ASSERT_TRUE(runUntilPeerSays(line));
        ASSERT_EQ(line, "left");
        EXPECT_TRUE(runUntil([&screen] { return screenName() == screen; }, kToldFrames))
            << "top state " << topName() << " screen " << screenName();
    }
    ASSERT_TRUE(runUntil([&screen] { return screenName() == screen; }, kMaxWaitFrames))
        << "top state " << topName() << " screen " << screenName();
    EXPECT_EQ(playing(), nullptr) << "top state " << topName();
    captureScreenshot(harness, "two_players_host_" + std::string(killed ? "killed" : order == "win" ? "won" : "left"));
    if (!reason.empty()) {
        EXPECT_EQ(UI::getCurrentScreen()->get_control("join_error")->get_value(), reason);
    }
    // Where it landed it stays.
    harness.runFrames(120);
    EXPECT_EQ(screenName(), screen);
    link.reset();
    if (!killed) {
        EXPECT_EQ(host.waitForExit(), 0) << "the hosting copy's checks (its output is above)";
    }
}

void CGameCopy::hostAGuestWhoWaits(CPeerProcess& peer)
{
    ASSERT_NO_FATAL_FAILURE(serveFromTitle(kFordOfAshes));
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never came to the key";
    int guest = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "at the key %d", &guest), 1) << line;
    const auto guestState = [server, guest] {
        const TNetPlayer* player = server->getPlayer(guest);
        return player ? player->state : -1;
    };
    EXPECT_EQ(guestState(), TNetPlayer::PLAYING) << "his load is over";
    ASSERT_NO_FATAL_FAILURE(waitPastTheTimeLimit());
    EXPECT_EQ(guestState(), TNetPlayer::PLAYING) << "the waiting player was let go";
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never played";
    ASSERT_EQ(line, "playing");
    runInStep(kBattleFrames);
    EXPECT_EQ(guestState(), TNetPlayer::PLAYING);
    while (link->wait(line))
        ADD_FAILURE() << "unexpected line from the other copy: " << line;
    EXPECT_EQ(peer.waitForExit(), 0) << "the joining copy's checks (its output is above)";
}

void CGameCopy::joinAndWaitAtTheKey()
{
    ASSERT_NO_FATAL_FAILURE(chooseListedHost());
    click("join");
    ASSERT_TRUE(runUntil([] { return topName() == "WaitEventState"; }, kMaxWaitFrames)) << "top state " << topName();
    CNetSession* session = CGame::instance()->getSession();
    ASSERT_TRUE(session->isClient());
    ASSERT_TRUE(link->send("at the key " + std::to_string(session->getOwnUserId())));
    ASSERT_NO_FATAL_FAILURE(waitPastTheTimeLimit());
    ASSERT_EQ(topName(), "WaitEventState") << "nothing but the key ends the wait";
    press(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName() << "; "
                                   << CGame::instance()->getNetManager()->getLastError();
    ASSERT_TRUE(link->send("playing"));
    runInStep(kBattleFrames);
    ASSERT_NE(playing(), nullptr) << "top state " << topName();
    EXPECT_FALSE(playing()->hasLostConnection());
    EXPECT_TRUE(CGame::instance()->getSession()->isClient());
}

void CGameCopy::hostASceneForALateGuest(CPeerProcess& peer)
{
    ASSERT_NO_FATAL_FAILURE(hostFromTitle(kDemo));
    harness.setFrameStep(kWaitFrameStep);
    ASSERT_TRUE(runUntil(inScene, kMaxSceneFrames)) << "the lines met within the minute";
    harness.runFrames(kIntoTheSceneFrames);
    ASSERT_TRUE(inScene());
    // The scene waits for the guest, who joins in the middle of it.
    stopBattleClock();
    harness.setFrameStep(kFrameStep);
    ASSERT_NO_FATAL_FAILURE(tellPort(kDemo));
    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never played";
    ASSERT_EQ(line.rfind("playing", 0), 0u) << line;
    ASSERT_TRUE(inScene());
    CEngine::instance()->setTimeScale(1.0f);
    harness.setFrameStep(kWaitFrameStep);
    runInStep(kPastTheSceneFrames);
    harness.setFrameStep(kFrameStep);
    EXPECT_FALSE(inScene()) << "the scene is over";
    while (link->wait(line))
        ADD_FAILURE() << "unexpected line from the other copy: " << line;
    EXPECT_EQ(peer.waitForExit(), 0) << "the joining copy's checks (its output is above)";
}

void CGameCopy::joinDuringTheScene()
{
    ASSERT_NO_FATAL_FAILURE(joinListedHost());
    EXPECT_TRUE(inScene()) << "the host's scene runs on for him";
    CGame* game = CGame::instance();
    const CUnitInstance* raider = game->getPlayerUnit();
    ASSERT_NE(raider, nullptr) << "the joining player leads a unit";
    ASSERT_TRUE(link->send("playing " + std::to_string(game->getSession()->getOwnUserId()) + " " +
                           std::to_string(raider->get_net_id())));
    harness.setFrameStep(kWaitFrameStep);
    runInStep(kPastTheSceneFrames);
    harness.setFrameStep(kFrameStep);
    captureScreenshot(harness, "two_players_after_the_scene");
    EXPECT_FALSE(inScene()) << "his scene ended with the host's";
    checkCameraFollowsOwnUnit();
}

void CGameCopy::hostAPauseForAGuestWhoseUnitFell(CPeerProcess& peer)
{
    ASSERT_NO_FATAL_FAILURE(serveFromTitle(kFordOfAshes));
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
    stopBattleClock();
    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line)) << "the other copy never played";
    int guest = 0;
    int raider = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "playing %d %d", &guest, &raider), 2) << line;
    CEngine::instance()->setTimeScale(1.0f);
    runInStep(kPastTheGoalFrames);
    const CUnitInstance* sergeant = CGame::instance()->getPlayerUnit();
    ASSERT_NE(sergeant, nullptr);
    EXPECT_EQ(sergeant->getSquadron()->get_name(), "ford_guard");
    ASSERT_TRUE(CGame::instance()->getScripter()->execute("get_unit_by_id( " + std::to_string(raider) + " ):kill()",
                                                          "test"));
    runInStep(kFallFrames);
    const TNetPlayer* player = server->getPlayer(guest);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->unitId, raider) << "he leads the next raider";
    EXPECT_NE(player->unitId, -1);
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(screenName(), "game_options") << "top state " << topName();
    ASSERT_TRUE(link->send("paused"));
    EXPECT_EQ(followInStep(), "looked");
    while (link->wait(line))
        ADD_FAILURE() << "unexpected line from the other copy: " << line;
    EXPECT_EQ(peer.waitForExit(), 0) << "the joining copy's checks (its output is above)";
}

void CGameCopy::joinAndLookThroughThePause()
{
    ASSERT_NO_FATAL_FAILURE(joinListedHost());
    CGame* game = CGame::instance();
    const CUnitInstance* raider = game->getPlayerUnit();
    ASSERT_NE(raider, nullptr) << "the joining player leads a unit";
    ASSERT_TRUE(link->send("playing " + std::to_string(game->getSession()->getOwnUserId()) + " " +
                           std::to_string(raider->get_net_id())));
    runInStep(kPastTheGoalFrames);
    EXPECT_TRUE(wasTold("Goal: " + luaValue("FORD_RAIDERS_GOAL") + ".")) << "the goal of the raiders he leads";
    EXPECT_FALSE(wasTold("Goal: " + luaValue("get_goal_mission_briefings( 0 ):get_string( 0 )") + "."))
        << "the garrison's goal is the host's";
    runInStep(kFallFrames);
    const CUnitInstance* next = game->getPlayerUnit();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, raider) << "he leads the next raider";
    const int nextId = next->get_net_id();

    std::string line;
    ASSERT_TRUE(runUntilPeerSays(line));
    ASSERT_EQ(line, "paused");
    ASSERT_TRUE(runUntil([] { return topName() == "restore_resources"; }, kMaxWaitFrames))
        << "the host's pause covers the game; top state " << topName();
    // The status's game table takes the place of this one's.
    ASSERT_TRUE(game->getScripter()->execute("two_players_game_before = game", "test"));
    const auto statusTaken = [] { return luaValue("rawequal( game, two_players_game_before )") == "false"; };
    // Escape steps aside for his options; Resume closes them, asks the host
    // for the game's status, and the pause covers the game again.
    ASSERT_NO_FATAL_FAILURE(pressInStep(SDL_SCANCODE_ESCAPE));
    ASSERT_EQ(screenName(), "game_options") << "top state " << topName();
    ASSERT_NO_FATAL_FAILURE(clickInStep("resume"));
    for (int frame = 0; frame < kStatusFrames && !statusTaken(); ++frame)
        runInStep(1);
    ASSERT_TRUE(statusTaken()) << "the host's status came";
    EXPECT_EQ(topName(), "restore_resources") << "the host's pause goes on";
    // The status made the units anew.
    const CUnitInstance* own = game->getPlayerUnit();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->get_net_id(), nextId);
    EXPECT_LT(camera().getTarget().distancexz(own->get_position()), kFollowedWithin)
        << "looking at " << camera().getTarget().to_net_code() << ", his unit at " << own->get_position().to_net_code();
    ASSERT_NO_FATAL_FAILURE(endFollowing("looked"));
}

// Starts a copy of this program that runs the case `peerCase`, joined to
// this one by a socket pair, and plays this side of it: `play` (a member of
// CGameCopy) with the started copy and `arguments`.
template <typename Play, typename... Arguments>
void playWithCopy(const char* peerCase, Play play, Arguments... arguments)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    CPeerProcess peer(ends[1], peerCase, kPeerVariable);
    ::close(ends[1]);
    ASSERT_TRUE(peer.isStarted());
    CGameCopy copy(ends[0]);
    (copy.*play)(peer, arguments...);
}

// This program hosts; the copy it starts joins.
void playTogether(const TLevelForTwo& level)
{
    playWithCopy(kJoiningPeerCase, &CGameCopy::host, level);
}

TEST(TwoPlayers, TwoCopiesPlayTheDemoTogetherAndAgreeOnEveryUnit)
{
    playTogether(kDemo);
}

TEST(TwoPlayers, TwoCopiesPlayTheFordOfAshesTogetherAndAgreeOnEveryUnit)
{
    playTogether(kFordOfAshes);
}

// A guest who waits at "Press any key" after his load, however long, is
// still in the game when he presses it: this program hosts the Ford of
// Ashes, and both copies run their clocks in step past the host's time
// limit while the other copy waits.
TEST(TwoPlayers, AGuestWhoWaitsAtTheKeyLongPastTheTimeLimitPlaysOn)
{
    playWithCopy(kWaitingPeerCase, &CGameCopy::hostAGuestWhoWaits);
}

// A guest who joins while the host's scene of the lines meeting runs sees the
// rest of the scene, and once it is over his camera follows his own unit.
TEST(TwoPlayers, AGuestWhoJoinsDuringTheHostsSceneFollowsHisOwnUnitAfterIt)
{
    playWithCopy(kSceneGuestCase, &CGameCopy::hostASceneForALateGuest);
}

// A guest of the Ford is told the raiders' goal; his raider falls and he
// leads the next; through the host's pause his Escape and Resume take in the
// host's game status, and his view stays on his own unit.
TEST(TwoPlayers, AGuestIsToldHisSidesGoalAndSeesHisOwnUnitThroughTheHostsPause)
{
    playWithCopy(kPauseGuestCase, &CGameCopy::hostAPauseForAGuestWhoseUnitFell);
}

// The copy this program starts hosts; this one joins, and its game ends as
// the host leaves it (also while he has it paused) or dies, back at the Join
// screen that says why; or as the host's battle ends, for both at the title.
TEST(TwoPlayers, AJoinedPlayerIsBackAtTheJoinScreenWhichSaysWhyTheGameEnded)
{
    const struct {
        const char* name;
        const char* order;
        const char* screen;
        const char* reason;
    } cases[] = {
        {"the host leaves", "leave", "join_game", "The host has left the game"},
        {"the host leaves his paused game", "leave paused", "join_game", "The host has left the game"},
        {"the host's program is killed", "kill", "join_game", "The connection to the server was lost"},
        {"the host's battle ends", "win", "title", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        playWithCopy(kHostingPeerCase, &CGameCopy::joinAndLoseTheHost, c.order, c.screen, c.reason);
    }
}

// The joining copy, started by the host's case.
TEST(TwoPlayersPeer, JoinsFromTheServerListAndLeadsARaider)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the joining copy of TwoPlayers, started by it";
    // No copy outlives the host.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CGameCopy(std::atoi(peerFd)).join();
}

// The hosting copy, started by the case above.
TEST(TwoPlayersPeer, HostsUntilTheOtherCopyEndsTheGame)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the hosting copy of TwoPlayers, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CGameCopy(std::atoi(peerFd)).hostUntilTold();
}

// The waiting copy, started by the case above.
TEST(TwoPlayersPeer, JoinsTheFordAndWaitsLongAtTheKey)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the joining copy of TwoPlayers, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CGameCopy(std::atoi(peerFd)).joinAndWaitAtTheKey();
}

// The joining copy of the scene's case, started by it.
TEST(TwoPlayersPeer, JoinsDuringTheHostsScene)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the joining copy of TwoPlayers, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CGameCopy(std::atoi(peerFd)).joinDuringTheScene();
}

// The joining copy of the pause's case, started by it.
TEST(TwoPlayersPeer, JoinsTheFordAndLooksThroughTheHostsPause)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the joining copy of TwoPlayers, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CGameCopy(std::atoi(peerFd)).joinAndLookThroughThePause();
}

} // namespace
