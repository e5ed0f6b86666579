// The level script's hooks that the game calls at once: on projectiles, and
// the boolean hooks of missions and items.
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "ProjectileFixture.h"
#include "common/WarningRecorder.h"

namespace {

// Defines Lua hooks in the game's scripter, makes the game call them, and checks what they leave
// behind: text in a Lua global, the number of projectiles or a recorded warning. SetUp switches on
// Lua events for the arrow prop, which the projectile tests depend on. A hook has to be defined
// before the shot, because the launch hook runs inside shoot() and the collision hook while the
// projectiles are updated. Results come back as strings, so the tests compare text even for ids
// and booleans.
class ScriptHooksTest : public ProjectileFixture {
protected:
    void SetUp() override
    {
        ProjectileFixture::SetUp();
        arrow().projectile.throw_lua_event = true;
    }
    // A failed ASSERT leaves this helper only: the test is marked as failed and prints the code,
    // but its body goes on with the next statement.
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    std::string eval(const std::string& expression) { return scripter().evaluate("return " + expression, "test"); }
};

} // namespace

TEST_F(ScriptHooksTest, ProjectileHooksHearTheOwnerAndTheProjectileOfTheirPropOnly)
{
    // Both arrow hooks append to one global, so its text shows which hooks ran, in what order and
    // how often. It must start as '' because Lua raises an error when nil is concatenated.
    run("heard = '' "
        "function on_projectile_launched_arrow(owner, p) "
        "  heard = heard .. 'launched ' .. owner:get_net_id() .. ' ' .. p:get_attack_factor() .. ' ' "
        "        .. p:get_owner():get_net_id() .. ' ' .. p:get_launcher():get_net_id() .. ';' end "
        "function on_projectile_collision_arrow(owner, p) heard = heard .. 'collision ' .. owner:get_net_id() .. ';' end "
        "function on_projectile_launched_spear(owner, p) heard = heard .. 'spear;' end");
    CUnitInstance& shooter = archer(40, 50);
    shoot(shooter, TPoint(41, 1, 50), TPoint(60, 1, 50));
    // The arrow's prop has no attack of its own.
    const std::string id = std::to_string(shooter.get_net_id());
    // Owner, projectile owner and launcher are all the shooter, so with id 3 the text is "launched
    // 3 0 3 3;".
    const std::string launched = "launched " + id + " 0 " + id + " " + id + ";";
    // Checked before fly(), which proves that the launch hook has already run when shoot()
    // returns.
    EXPECT_EQ(eval("heard"), launched);
    fly();
    EXPECT_EQ(eval("heard"), launched + "collision " + id + ";")
        << "the hook's name joins the prefix and the prop's name; the spear's is never called";
}

TEST_F(ScriptHooksTest, AProjectileHookThatFailsIsReportedAndTheArrowFliesOn)
{
    run("function on_projectile_launched_arrow(owner, p) error('boom') end");
    CWarningRecorder warnings;
    CUnitInstance& shooter = archer(40, 50);
    ASSERT_NE(shoot(shooter, TPoint(41, 1, 50), TPoint(60, 1, 50)), nullptr);
    ASSERT_EQ(warnings.all().size(), 1u);
    // Lua puts the chunk name and line before the text given to error(), so only the end of the
    // message is searched for.
    EXPECT_NE(warnings.all()[0].find("boom>> while running: on_projectile_launched_arrow\n"), std::string::npos)
        << warnings.all()[0];
    // An error message left on the Lua stack would pile up with each failing hook, so the stack
    // has to be empty again.
    EXPECT_EQ(lua_gettop(scripter().getState()), 0);
    EXPECT_EQ(projectiles().getCount(), 1u);
    projectiles().update(0.1f);
    EXPECT_EQ(projectiles().getCount(), 1u) << "still in flight";
}

TEST_F(ScriptHooksTest, BooleanHooksReadOnlyABooleanAndReportTheRest)
{
    // The last function goes in through _G because '100%s' is no Lua identifier, and its percent
    // sign shows whether a name gets into the warning unformatted. It returns 1, which Lua itself
    // would take as true, yet the expected answer is false with a failed cast.
    run("function yes() return true end function no() return false end function none() end "
        "function broken() error('boom') end _G['100%s'] = function() return 1 end");
    // A null warning means that the case must record none. That tells "no", a real false, from the
    // other false answers, which come from a failed cast or a Lua error.
    const struct {
        const char* name;
        bool result;
        const char* warning;
    } cases[] = {
        {"yes", true, nullptr},
        {"no", false, nullptr},
        {"none", false, "Lua bind error calling function none(): unable to make cast"},
        {"100%s", false, "Lua bind error calling function 100%s(): unable to make cast"},
        {"broken", false, "boom>> while running: broken( ): "},
        {"missing", false, "attempt to call a nil value>> while running: missing( ): "},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the warnings of earlier cases out of the count of
        // exactly one.
        CWarningRecorder warnings;
        EXPECT_EQ(scripter().callLuaBoolHook(c.name), c.result) << c.name;
        if (!c.warning) {
            EXPECT_TRUE(warnings.all().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(warnings.all().size(), 1u) << c.name;
        EXPECT_NE(warnings.all()[0].find(c.warning), std::string::npos) << warnings.all()[0];
    }
    EXPECT_FALSE(scripter().callHookIfDefined("missing")) << "no call, no report";
}

TEST_F(ScriptHooksTest, APickHookGetsTheUnitAndNoItemAsNil)
{
    // The hook answers true only if the item is nil, so the result itself shows how the null
    // pointer arrives. The unit's id leaves through the global picker.
    run("function can_start_to_pick_item(unit, item) picker = unit:get_net_id() return item == nil end");
    CUnitInstance& unit = place(blue, 10, 10);
    EXPECT_TRUE(scripter().callHookIfDefined("can_start_to_pick_item", &unit, nullptr));
    EXPECT_EQ(eval("picker"), std::to_string(unit.get_net_id()));
}

TEST_F(ScriptHooksTest, ScriptsLaunchArrowsOfDefinedBowsAndAddThemOnlyWithAnOwner)
{
    CUnitInstance& shooter = archer(40, 50);
    const std::string unit = "get_unit_by_id(" + std::to_string(shooter.get_net_id()) + ")";
    const struct {
        const char* what;
        std::string code;
        size_t made;
    } cases[] = {
        {"a defined bow", "launch_projectile(" + unit + ", 'bow', TPoint(41, 1, 50), TPoint(60, 1, 50))", 1},
        {"an unknown bow", "launch_projectile(" + unit + ", 'catapult', TPoint(41, 1, 50), TPoint(60, 1, 50))", 0},
        {"parts with an owner",
         "add_projectile(" + unit + ", 'arrow', new_mesh_instance('arrow'), '', 3, "
         "new_projectile_tracker(TPoint(41, 1, 50), TPoint(60, 1, 50), 1, 45))",
         1},
        {"parts without one",
         "add_projectile(nil, 'arrow', new_mesh_instance('arrow'), '', 3, "
         "new_projectile_tracker(TPoint(41, 1, 50), TPoint(60, 1, 50), 1, 45))",
         0},
    };
    for (const auto& c : cases) {
        // Without this the arrow of the first case would still be counted in the second, which
        // expects 0.
        projectiles().clear();
        // run() also asserts that the script succeeds, so an unknown bow or a nil owner must be
        // refused without raising a Lua error.
        run(c.code);
        EXPECT_EQ(projectiles().getCount(), c.made) << c.what;
    }
}

TEST_F(ScriptHooksTest, HooksMayLaunchOrClearProjectilesWhileTheyFly)
{
    lua_State* L = scripter().getState();
    // A lambda without captures converts to a plain lua_CFunction, so it has to reach the manager
    // through the game's singleton. The returned 0 is the number of results handed to Lua.
    lua_pushcfunction(L, [](lua_State*) -> int {
        CGame::instance()->getProjectileManager()->clear();
        return 0;
    });
    lua_setglobal(L, "clear_projectiles");
    CUnitInstance& shooter = archer(40, 50);
    const std::string unit = "get_unit_by_id(" + std::to_string(shooter.get_net_id()) + ")";
    // The global again starts as nil, so the first collision launches an arrow and any later one
    // clears the list. Both change the manager's projectiles from inside its own update().
    run("function on_projectile_collision_arrow(owner, p) "
        "  if not again then again = true launch_projectile(owner, 'bow', TPoint(41, 1, 40), TPoint(60, 1, 40)) "
        "  else clear_projectiles() end end");
    shoot(shooter, TPoint(41, 1, 50), TPoint(60, 1, 50));
    // This shot covers 29 units against 19 for the first, so it is still in the air when the first
    // comes down.
    shoot(shooter, TPoint(41, 1, 60), TPoint(70, 1, 60));
    // Stops on the frame of the first collision, and after 300 frames at the latest if the hook
    // never runs.
    for (int frame = 0; frame < 300 && eval("tostring(again)") != "true"; ++frame)
        projectiles().update(kFrame);
    ASSERT_EQ(projectiles().getCount(), 2u) << "the first arrow down launched another, which joined the last";
    // The new arrow flies in its own lane at z 40, while the others keep to 50 and 60, so z alone
    // identifies it at the end of the list.
    EXPECT_EQ(projectiles().getProjectiles().back()->get_mesh()->get_position().z, 40.0f);
    fly();
    EXPECT_EQ(projectiles().getCount(), 0u) << "the next one down cleared them all as it ended";
}
