// The unit state records: one record made from a walking militia soldier on
// the server and written, then read and applied to a client's soldier
// (nanoseconds each); and the bytes per second that 500 soldiers walking
// under their idle director send under the send rules: a record whenever a
// unit's state changed, which the director's every think does (the game's
// clock is driven at 30 frames a second for 10 seconds).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/NetStatus.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/states/MessageReader.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelManager.h"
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

// The running game with the militia model read; false when it does not run.
bool startGame()
{
    static CAppHarness harness;
    static const bool running =
        harness.start() && CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml");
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

} // namespace

BENCHMARK(recordWritten);
BENCHMARK(recordApplied);
BENCHMARK(movingUnitsBytesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1);
