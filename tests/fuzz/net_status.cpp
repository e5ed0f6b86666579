// Feeds arbitrary bytes as unit state records (a message kind byte, then the
// payload) to a network client's units, the way the playing state hands
// them over: a record that reads, carries sane values and names a unit the
// army manager holds is applied. No unit may end up at a place that is not a
// number.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/NetStatus.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/states/MessageReader.h"
#include "net/NetSession.h"

namespace {

class CClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

CGame& fuzzGame()
{
    if (!CGame::instance()) {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        CGame::instance()->setSession(new CClientSession());
    }
    return *CGame::instance();
}

void ignoreNetworkLine(const char*, void*) {}

bool isFinite(const TPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    setNetworkLogHandler(ignoreNetworkLine, nullptr);
    CArmyManager& army = *fuzzGame().getArmyManager();
    CUnitInstance units[3];
    CVehicleInstance vehicle;
    for (int id = 0; id < 3; ++id) {
        units[id].setNetId(id);
        army.setUnit(id, &units[id]);
    }
    vehicle.setNetId(3);
    army.setUnit(3, &vehicle);
    const std::vector<uint8_t> bytes(data, data + size);
    CMessageReader reader(bytes);
    uint8_t kind = 0;
    while (reader.readByte(kind)) {
        CNetStatus record;
        if (!record.read(reader, CNetStatus::kindOfMessage(kind)))
            break;
        if (record.hasSaneValues())
            if (CUnitInstance* unit = army.getUnit(record.unitId))
                unit->applyNetStatus(record);
    }
    for (const CUnitInstance* unit : {&units[0], &units[1], &units[2], static_cast<CUnitInstance*>(&vehicle)})
        if (!isFinite(unit->get_position()) || !isFinite(unit->getNetCorrection()) ||
            !isFinite(unit->getCurrentDestination().loc) || !std::isfinite(unit->get_yaw()))
            std::abort();
    army.clear();
    return 0;
}
