// A hook that restarts the level: the restart waits until the operation that
// called the hook is done with its projectile, item or unit, and happens at
// the end of the frame.
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileHooks.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"
#include "models/particles/KillingParticleSystem.h"

namespace {

// Empty when there is no state at all, so the waiting loop can compare names without a null check.
std::string topName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

// The demo level played headless, with its restart point saved at launch
// (in a folder of this test process) and arrows that call their hooks.
class LevelChangesInHooksTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        CGame& game = *CGame::instance();
        game.getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        // Set before the server starts, because the launch already saves the restart point that
        // the hooks go back to.
        game.setSavedGamesFolder(saves.path);
        evaluate("net_start_server( 'data/Levels/demo/', 1, 'skirmish' )");
        // Loading takes several frames. Ten is the limit, after which the assertion shows the
        // state it stopped in.
        for (int frame = 0; frame < 10 && topName() != "playing"; ++frame)
            harness.runFrames(1);
        ASSERT_EQ(topName(), "playing");
        harness.runFrames(2);
        CProp* arrow = game.getPropManager()->findProp("arrow");
        ASSERT_NE(arrow, nullptr);
        arrow->projectile.throw_lua_event = true;
    }

    // The code runs as it is given, so a caller that wants a value writes the return itself.
    std::string evaluate(const std::string& code) { return CGame::instance()->getScripter()->evaluate(code, "test"); }

    // Asked for anew in each case: a restart lies between the cases, and a unit kept from before
    // it may be gone.
    CUnitInstance& anyUnit()
    {
        const std::vector<CUnitInstance*>& units = CGame::instance()->getArmyManager()->getLivingUnits();
        EXPECT_FALSE(units.empty());
        return *units.front();
    }
    // The shot starts 1.5 above the unit's position and aims at that point plus the offset:
    // (20,0,0) flies level, while (3,-3,0) points down so that it soon hits something.
    CProjectile* shoot(CUnitInstance& unit, const TPoint& offset)
    {
        CGame& game = *CGame::instance();
        const TPoint from = unit.get_position() + TPoint(0.0f, 1.5f, 0.0f);
        return game.getProjectileManager()->launch(unit, from, from + offset, *game.getPropManager()->findProp("bow"));
    }

    CAppHarness harness;
    DataScratchFolder saves{"test_level_changes_" + std::to_string(::getpid())};
};

} // namespace

// Each hook touches what it was given after asking for the restart: a Lua
// error ("object no longer exists") would leave `hooked` unset.
TEST_F(LevelChangesInHooksTest, ARestartAskedForInAHookWaitsForTheEndOfTheFrame)
{
    const struct {
        const char* hook;
        const char* definition;
        std::function<void(LevelChangesInHooksTest&)> operation;
    } cases[] = {
        {"on_projectile_launched_arrow", "function(owner, p) reset_level() p:get_owner() hooked = 'alive' end",
         [](LevelChangesInHooksTest& test) { test.shoot(test.anyUnit(), TPoint(20.0f, 0.0f, 0.0f)); }},
        {"on_projectile_collision_arrow", "function(owner, p) reset_level() p:get_owner() hooked = 'alive' end",
         [](LevelChangesInHooksTest& test) {
             test.shoot(test.anyUnit(), TPoint(3.0f, -3.0f, 0.0f));
             CProjectileManager& projectiles = *CGame::instance()->getProjectileManager();
             // Only the projectiles move here and no frame runs, so the restart cannot happen
             // inside the loop. It ends when the hook has answered, or after 500 steps of 0.01,
             // five seconds of flight.
             for (int step = 0; step < 500 && test.evaluate("return tostring(hooked)") == "nil"; ++step)
                 projectiles.update(0.01f);
         }},
        {"on_projectile_collision_animated_mesh_arrow",
         "function(owner, a, m, p) reset_level() p:get_owner() hooked = 'alive' end",
         [](LevelChangesInHooksTest& test) {
             CUnitInstance& unit = test.anyUnit();
             CProjectile* projectile = test.shoot(unit, TPoint(20.0f, 0.0f, 0.0f));
             ASSERT_NE(projectile, nullptr);
             // The hook is called directly, so no mesh has to be hit. Its mesh arguments may be
             // null because the Lua function uses only the projectile.
             callProjectileMeshCollisionHook(&unit, nullptr, nullptr, *projectile);
         }},
        {"can_start_to_pick_item",
         "function(unit, item) reset_level() unit:get_net_id() item:get_position() hooked = 'alive' return false end",
         [](LevelChangesInHooksTest& test) {
             CItemManager& items = *CGame::instance()->getItemManager();
             ASSERT_GT(items.getItemCount(), 0);
             items.getItem(0)->start_to_pick(&test.anyUnit());
         }},
        {"on_mission_check_gate", "function() reset_level() hooked = 'alive' return true end",
         [](LevelChangesInHooksTest&) { CGame::instance()->getScripter()->callHookIfDefined("on_mission_check_gate"); }},
        {"on_storm_starts", "function(system) reset_level() system:get_id() hooked = 'alive' end",
         [](LevelChangesInHooksTest&) {
             // The system lives only until this function returns, which is before the frame that
             // carries out the restart.
             CKillingParticleSystem system;
             CGame::instance()->getScripter()->callLuaHook("on_storm_starts", &system);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        // The marker sits in the game table, which a restart builds anew, so its loss tells when
        // the restart happened. Clearing hooked keeps the answer of the case before from passing
        // for this one.
        evaluate(std::string(c.hook) + " = " + c.definition + " hooked = nil game.marker = 'before the hook'");
        c.operation(*this);
        EXPECT_EQ(evaluate("return tostring(hooked)"), "alive") << "what the hook was given outlived its call";
        EXPECT_EQ(evaluate("return tostring(game.marker)"), "before the hook") << "the caller is not done yet";
        harness.runFrames(1);
        EXPECT_EQ(evaluate("return tostring(game.marker)"), "nil") << "restarted at the end of the next frame";
        // The hook has to go, or a later case would set it off too: the collision cases also
        // launch an arrow, and the launch hook would ask for the restart before theirs does.
        evaluate(std::string(c.hook) + " = nil");
    }
}
