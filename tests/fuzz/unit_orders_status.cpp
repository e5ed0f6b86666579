// Feeds arbitrary bytes to the reader of the "unit_orders_status" section of
// saved games and of the status a server sends (its Lua code runs through
// the scripter) in the running game with squadrons "blue" and "red" of one
// unit each. Whatever slots, selection and commander it left are written,
// read and written again until the text settles, and then it must stay.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzGame.h"
#include "FuzzStatus.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"

namespace {

// A soldier that stays in its squadron, alive.
class CStandingUnit : public CUnitInstance {
public:
    explicit CStandingUnit(CSquadron* squadron) : squadron(squadron) {}
    CSquadron* getSquadron() const override { return squadron; }
    void installDirector(int) override {}

    CSquadron* squadron;
};

// The real game (offscreen video, null sound), started once, with units 0
// (blue) and 1 (red) in their squadrons.
CGame& game()
{
    static CGame* instance = [] {
        startFuzzGame();
        CGame* made = CGame::instance();
        made->getScripter()->setTimeLimit(0.05);
        made->getScripter()->setMemoryLimit(size_t(64) << 20);
        static CSquadron blue("blue"), red("red");
        red.side = 1;
        static CStandingUnit first(&blue), second(&red);
        int id = 0;
        for (CStandingUnit* unit : {&first, &second}) {
            unit->setNetId(id);
            made->getArmyManager()->setUnit(id++, unit);
            made->getArmyManager()->addSquadron(unit->squadron->get_name(), unit->squadron);
            unit->squadron->addUnit(unit);
            unit->squadron->rebuildUnits();
        }
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGame& status = game();
    auto& section = *status.getUnitOrders();
    checkStatusSettles(
        status, data, size, "unit_orders_status", [&section] { section.clear(); },
        [&section](std::ostream& out) { section.writeStatus(out); });
    return 0;
}
