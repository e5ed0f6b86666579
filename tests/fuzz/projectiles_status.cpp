// Feeds arbitrary bytes to the reader of the "projectiles_status" section of
// saved games and of the status a server sends (its Lua code runs through
// the scripter) in the running game with the armies' props read and one unit
// to own projectiles. Whatever projectiles it made are written, read and
// written again until the text settles, and then it must stay.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzGame.h"
#include "FuzzStatus.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/PropManager.h"
#include "game/script/Scripter.h"

namespace {

// The real game (offscreen video, null sound), started once, with the
// armies' props and unit 0.
CGame& game()
{
    static CGame* instance = [] {
        startFuzzGame();
        CGame* made = CGame::instance();
        made->getScripter()->setTimeLimit(0.05);
        made->getScripter()->setMemoryLimit(size_t(64) << 20);
        made->getPropManager()->loadFile("data/geometry/items/props.xml");
        static CUnitInstance owner;
        owner.setNetId(0);
        made->getArmyManager()->setUnit(0, &owner);
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGame& status = game();
    auto& section = *status.getProjectileManager();
    checkStatusSettles(
        status, data, size, "projectiles_status", [&section] { section.clear(); },
        [&section](std::ostream& out) { section.writeStatus(out); });
    return 0;
}
