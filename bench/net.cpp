// The unit state records: one record made from a walking militia soldier on
// the server and written, then read and applied to a client's soldier
// (nanoseconds each); and the bytes per second that 500 soldiers walking
// under their idle director send under the send rules: a record whenever a
// unit's state changed, which the director's every think does (the game's
// clock is driven at 30 frames a second for 10 seconds).
//
// Then the traffic of a served game: a network server on 127.0.0.1 (a port
// the system picks) with one client that joined it over loopback and reads
// everything that arrives, 10 seconds of game time at 30 frames a second.
// Figures: the bytes and blocks a second written to the client's sockets
// (stream and datagrams, after compression, as the server counts its
// sends), the bytes the client read once decompressed, the state records a
// second and how many of them repeat the unit's record before byte for byte,
// the bytes a second of each message kind before compression, and the
// server's processor time per frame spent in sending (thread CPU
// time): the flushes (blocks compressed and written to the sockets, timed
// around the server's block send) plus the records made and written (timed
// over a pass, right after each frame, that makes and writes again the
// records of the units that sent one in that frame, into a session of its
// own). First the battle of bench/battle.cpp with 1,000 units a side, over
// the frames after the approach, when the lines have met; then the demo
// level served for two players, the client joined as the tests join it,
// over three stretches: from the start of play, from 10 seconds in, when the
// lines meet, and from 20 seconds in.
#include <time.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BattleArmies.h"
#include "engine/Engine/Engine.h"
#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/NetStatus.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/states/MessageReader.h"
#include "game/states/PlayingState.h"
#include "game/states/StartServerState.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelManager.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetSession.h"

namespace {

// A server with clients.
class CServerSession : public CNetSession {
public:
    bool isServer() const override { return true; }
    bool hasRemotePeers() const override { return true; }
};

constexpr int kMovingUnits = 500;
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kSeconds = 10;

CAppHarness& harness()
{
    static CAppHarness running;
    return running;
}

// The running game with the militia model read, its clock moving a frame of
// 1/30 second a loop turn; false when it does not run.
bool startGame()
{
    static const bool running = [] {
        if (!harness().start())
            return false;
        harness().setFrameStep(double(kFrame));
        return CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml");
    }();
    return running;
}

const CCoreUnit& militia()
{
    static CCoreUnit core = [] {
        CCoreUnit made;
        made.name = "spearman";
        made.meshName = "militia";
        return made;
    }();
    return core;
}

// A soldier walking toward a point 20 ahead of it, listed under its id.
std::unique_ptr<CUnitInstance> walkingSoldier(int id, const TPoint& at)
{
    auto unit = std::make_unique<CUnitInstance>();
    unit->setCore(militia());
    unit->setNetId(id);
    unit->set_position(at);
    TDestination ahead;
    ahead.enabled = true;
    ahead.loc = at + TPoint(0, 0, 20);
    ahead.yaw_type = TDestination::FACE_DEST_LOC;
    unit->setCurrentDestination(ahead);
    unit->change_to_behaviour(CBehaviour::LONG_DISTANCE);
    CArmyManager::current()->setUnit(id, unit.get());
    return unit;
}

void recordWritten(benchmark::State& state)
{
    if (!startGame()) {
        state.SkipWithError("the game does not run");
        return;
    }
    std::unique_ptr<CUnitInstance> server = walkingSoldier(0, TPoint(10, 0, 10));
    uint8_t bytes[CNetStatus::kMaxPayload];
    for (auto _ : state) {
        const CNetStatus record = server->makeNetStatus();
        benchmark::DoNotOptimize(record.write(bytes));
    }
    CArmyManager::current()->setUnit(0, nullptr);
}

void recordApplied(benchmark::State& state)
{
    if (!startGame()) {
        state.SkipWithError("the game does not run");
        return;
    }
    std::unique_ptr<CUnitInstance> server = walkingSoldier(0, TPoint(10, 0, 10));
    std::unique_ptr<CUnitInstance> client = walkingSoldier(1, TPoint(12, 0, 10));
    uint8_t payload[CNetStatus::kMaxPayload];
    const CNetStatus sent = server->makeNetStatus();
    const std::vector<uint8_t> bytes(payload, payload + sent.write(payload));
    for (auto _ : state) {
        CMessageReader reader(bytes);
        CNetStatus record;
        record.read(reader, sent.kind);
        if (record.hasSaneValues())
            client->applyNetStatus(record);
    }
    CArmyManager::current()->setUnit(0, nullptr);
    CArmyManager::current()->setUnit(1, nullptr);
}

// The soldiers walk under their squadron's idle director toward points 60
// ahead, each frame a real update; the session's buffer is sent at its rate.
void movingUnitsBytesPerSecond(benchmark::State& state)
{
    if (!startGame()) {
        state.SkipWithError("the game does not run");
        return;
    }
    CGame* game = CGame::instance();
    game->setSession(new CServerSession());
    CArmyManager& army = *CArmyManager::current();
    army.getUnitGrid().init(TPoint(-10, 0, -10), TPoint(110, 0, 110), 64);
    CSquadron squadron("marchers");
    std::vector<std::unique_ptr<CUnitInstance>> units;
    for (int id = 0; id < kMovingUnits; ++id) {
        units.push_back(walkingSoldier(id, TPoint(float(id % 25) * 2.0f, 0, float(id / 25) * 2.0f)));
        CUnitInstance& unit = *units.back();
        unit.setSquadron(&squadron);
        unit.set_enabled(true);
        TDestination ahead = unit.getCurrentDestination();
        ahead.loc.z += 40.0f;
        unit.setDestination(ahead);
    }
    CNetSession& session = *game->getSession();
    int bytes = 0;
    int records = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < int(kSeconds / kFrame); ++frame) {
            for (const std::unique_ptr<CUnitInstance>& unit : units)
                unit->update(kFrame);
            const std::vector<uint8_t>& sent = session.getOutput(CNetSession::kStreamChannel);
            bytes += int(sent.size());
            for (size_t at = 0; at < sent.size(); at += 1 + size_t(CNetStatus::getPayloadSize(
                                                            CNetStatus::kindOfMessage(sent[at]))))
                ++records;
            session.flush();
        }
    }
    state.counters["bytes_per_second"] = double(bytes) / kSeconds;
    state.counters["records_per_second"] = double(records) / kSeconds;
    state.counters["units"] = kMovingUnits;
    units.clear();
    for (int id = 0; id < kMovingUnits; ++id)
        army.setUnit(id, nullptr);
}

// ---------------------------------------------------------------------------
// A served game's traffic

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A network server that keeps the processor time of its block sends (the
// compression and the writes to every player's sockets) and the units whose
// state records it was given since they were last taken.
class CMeasuredServer : public CNetServer {
public:
    CMeasuredServer() : CNetServer(0, CStartServerState::makeServerInfo(kDemoFolder, 2, "skirmish"), "host", "127.0.0.1")
    {
    }
    void beginMessage(uint8_t kind) override
    {
        messageKind = kind;
        recordKind = CNetStatus::kindOfMessage(kind);
        CNetServer::beginMessage(kind);
    }
    // A record's payload is written whole, its unit id first, after the
    // kind byte.
    void write(const void* bytes, size_t size) override
    {
        bytesOfKind[messageKind] += int(size);
        const auto* payload = static_cast<const uint8_t*>(bytes);
        if (recordKind != CNetStatus::NONE && size >= 2) {
            const int unit = int16_t(payload[0] | payload[1] << 8);
            recordUnits.push_back(unit);
            std::vector<uint8_t> record(payload, payload + size);
            record.push_back(uint8_t(recordKind));
            std::vector<uint8_t>& last = lastRecords[unit];
            repeatedRecords += last == record;
            last.swap(record);
            recordKind = CNetStatus::NONE;
        }
        CNetServer::write(bytes, size);
    }

    static constexpr const char* kDemoFolder = "data/Levels/demo/";
    double sendSeconds = 0.0;
    std::vector<int> recordUnits;
    // Records of the same kind and bytes as the unit's one before.
    int repeatedRecords = 0;
    // The bytes of the messages of each kind, before compression.
    std::map<int, int> bytesOfKind;

protected:
    void sendBuffer(uint8_t* block, size_t length) override
    {
        const double before = threadSeconds();
        CNetServer::sendBuffer(block, length);
        sendSeconds += threadSeconds() - before;
    }

private:
    int messageKind = 0;
    int recordKind = CNetStatus::NONE;
    std::map<int, std::vector<uint8_t>> lastRecords;
};

// Makes and writes again, into a session of its own, the records of the
// units that sent one since the last call; answers the thread CPU seconds.
double remakeRecords(CMeasuredServer& server)
{
    static CNetSession scratch;
    const CArmyManager& army = *CArmyManager::current();
    const double before = threadSeconds();
    uint8_t bytes[CNetStatus::kMaxPayload];
    for (int id : server.recordUnits) {
        const CUnitInstance* unit = army.getUnit(id);
        if (!unit)
            continue;
        const CNetStatus record = unit->makeNetStatus();
        const int size = record.write(bytes);
        scratch.beginMessage(CNetStatus::messageOf(record.kind));
        scratch.write(bytes, size_t(size));
    }
    const double seconds = threadSeconds() - before;
    scratch.flush();
    return seconds;
}

// Forgets what the session received; answers its bytes.
int dropIncoming(CNetSession& session)
{
    std::vector<uint8_t>& incoming = session.getIncoming();
    const int bytes = int(incoming.size());
    incoming.clear();
    CNetSession::TReceivedBlock block;
    while (session.takeReceivedBlock(block)) {
    }
    return bytes;
}

// Reads everything that waits for the client; answers the bytes read (as
// the messages take them, decompressed).
int drainClient(CNetClient& client)
{
    constexpr int kRounds = 64;
    int bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        client.pollNetwork(false);
        const int read = dropIncoming(client);
        if (read == 0)
            break;
        bytes += read;
    }
    return bytes;
}

// What one stretch of frames sent to the client.
class CTrafficMeter {
public:
    CTrafficMeter(CMeasuredServer& server, CNetClient& client) : server(server), client(client) {}

    // Forgets the frames before.
    void start()
    {
        startTime = getTimeSeconds();
        drainClient(client);
        server.recordUnits.clear();
        server.sendSeconds = 0.0;
        server.repeatedRecords = 0;
        server.bytesOfKind.clear();
        sentBefore = server.getTrafficTotals();
        frames = records = received = 0;
        recordSeconds = 0.0;
    }
    // After each frame: the client reads what came, and tells the server
    // once a second that it is there.
    void frameDone()
    {
        records += int(server.recordUnits.size());
        recordSeconds += remakeRecords(server);
        server.recordUnits.clear();
        received += drainClient(client);
        if (++frames % kFramesPerSecond == 0) {
            client.secondTick();
            client.flush();
        }
    }
    void report(benchmark::State& state) const
    {
        const double seconds = getTimeSeconds() - startTime;
        const double perFrame = frames ? 1e6 / double(frames) : 0.0;
        const CNetSession::TTraffic& sent = server.getTrafficTotals();
        state.counters["bytes_per_second_per_client"] = double(sent.bytesSent - sentBefore.bytesSent) / seconds;
        state.counters["blocks_per_second_per_client"] = double(sent.messagesSent - sentBefore.messagesSent) / seconds;
        state.counters["decompressed_bytes_per_second"] = double(received) / seconds;
        state.counters["records_per_second"] = double(records) / seconds;
        state.counters["send_cpu_us_per_frame"] = (server.sendSeconds + recordSeconds) * perFrame;
        state.counters["flush_cpu_us_per_frame"] = server.sendSeconds * perFrame;
        state.counters["records_cpu_us_per_frame"] = recordSeconds * perFrame;
        state.counters["frames_per_second"] = double(frames) / seconds;
        state.counters["repeated_records_per_second"] = double(server.repeatedRecords) / seconds;
        state.counters["fighting_at_end"] = battle::countFighting();
        for (const auto& [kind, bytes] : server.bytesOfKind)
            state.counters["bytes_per_second_of_kind_" + std::to_string(kind)] = double(bytes) / seconds;
    }

private:
    static constexpr int kFramesPerSecond = int(1.0f / kFrame + 0.5f);
    CMeasuredServer& server;
    CNetClient& client;
    CNetSession::TTraffic sentBefore;
    double startTime = 0.0;
    int frames = 0;
    int records = 0;
    int received = 0;
    double recordSeconds = 0.0;
};

constexpr int kMeasuredFrames = int(kSeconds / kFrame + 0.5f);

// The battle of 1,000 units a side on a server with one client; the client
// joins before the armies are raised, and plays from then on.
void battleTraffic(benchmark::State& state)
{
    if (!startGame()) {
        state.SkipWithError("the game does not run");
        return;
    }
    CGame* game = CGame::instance();
    auto* server = new CMeasuredServer();
    game->setSession(server);
    CNetClient client("127.0.0.1", server->getPort(), false, "guest", [server] {
        harness().runFrames(1);
        server->pollNetwork(false);
    });
    const battle::TBattleLayout layout(int(state.range(0)));
    std::vector<CSquadron*> squadrons;
    if (!server->isValid() || !client.isValid() ||
        battle::raiseArmies(layout, squadrons) != 2 * int(state.range(0))) {
        state.SkipWithError("no server and client on loopback, or the armies could not be placed");
        game->setSession(new CLocalSession());
        return;
    }
    server->onPlayerJoined(client.getOwnUserId());
    battle::sendFootToTheMiddle(layout, squadrons);
    CTrafficMeter meter(*server, client);
    // The frame as the playing state runs it, the server's incoming data
    // (the client's keep-alive) dropped.
    auto frame = [&] {
        harness().runFrames(1);
        game->getArmyManager()->update(kFrame);
        game->getProjectileManager()->update(kFrame);
        server->update();
        server->pollNetwork(false);
        dropIncoming(*server);
        meter.frameDone();
    };
    for (int i = 0; i < battle::kApproachFrames; ++i)
        frame();
    for (auto _ : state) {
        meter.start();
        for (int i = 0; i < kMeasuredFrames; ++i)
            frame();
    }
    meter.report(state);
    state.counters["living_at_end"] = double(game->getArmyManager()->getLivingUnits().size());
    std::istringstream noArmies("<armies units_count=\"0\"></armies>");
    game->getArmyManager()->parse(noArmies, "no armies");
    game->setSession(new CLocalSession());
}

bool isPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

// The demo level served for two players, with its client; without a
// server when the level does not play or the client could not join.
struct TServedDemo {
    CMeasuredServer* server = nullptr;
    std::unique_ptr<CNetClient> client;
};

TServedDemo& servedDemo()
{
    static TServedDemo demo;
    static bool started = false;
    if (started || !startGame())
        return demo;
    started = true;
    constexpr int kMaxLoadFrames = 600;
    CGame* game = CGame::instance();
    // What the start-up script reads before a level starts: the game
    // screen's functions among them.
    game->runScript("reload_core_lib()");
    auto* server = new CMeasuredServer();
    game->requestLevelChange([game, server] {
        game->setSession(server);
        game->getStateStack().push(CPlayingState::create(CMeasuredServer::kDemoFolder, ""));
    });
    for (int frame = 0; frame < kMaxLoadFrames && !isPlaying(); ++frame)
        harness().runFrames(1);
    if (!isPlaying() || !server->isValid())
        return demo;
    auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                               [] { harness().runFrames(1); });
    std::string status;
    if (!client->isValid() || !CGameStatusTransfer::request(*client, *client->getServerStream(), status))
        return demo;
    demo.server = server;
    demo.client = std::move(client);
    // The playing state's frames take more than one loop turn each (the
    // turns that deliver a window message present nothing); the clock's
    // step is cut so that a frame still takes a thirtieth of a second.
    const double before = getTimeSeconds();
    harness().runFrames(1);
    const double turns = std::round((getTimeSeconds() - before) / double(kFrame));
    if (turns > 1.0)
        harness().setFrameStep(double(kFrame) / turns);
    return demo;
}

// arg: the game seconds since the client joined when the stretch starts.
void demoTraffic(benchmark::State& state)
{
    TServedDemo& demo = servedDemo();
    if (!demo.server) {
        state.SkipWithError("the demo level does not play served, or the client could not join");
        return;
    }
    CTrafficMeter meter(*demo.server, *demo.client);
    const int startFrame = int(float(state.range(0)) / kFrame + 0.5f);
    static int framesSinceJoin = 0;
    auto frame = [&] {
        harness().runFrames(1);
        meter.frameDone();
        ++framesSinceJoin;
    };
    while (framesSinceJoin < startFrame && isPlaying())
        frame();
    for (auto _ : state) {
        meter.start();
        for (int i = 0; i < kMeasuredFrames && isPlaying(); ++i)
            frame();
    }
    meter.report(state);
    state.counters["living_units"] = double(CGame::instance()->getArmyManager()->getLivingUnits().size());
    const TNetPlayer* guest = demo.server->getPlayer(demo.client->getOwnUserId());
    state.counters["client_plays"] = guest && guest->state == TNetPlayer::PLAYING;
}

} // namespace

BENCHMARK(recordWritten);
BENCHMARK(recordApplied);
BENCHMARK(movingUnitsBytesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1);
// Before the demo: the battle runs its frames under the boot state.
BENCHMARK(battleTraffic)->ArgName("units_per_side")->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(demoTraffic)->ArgName("from_second")->Arg(0)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
