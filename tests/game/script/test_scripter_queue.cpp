/*
 * Checks how code enters the scripter's queue as text and how runQueuedScripts later runs it. An
 * entry pairs the code with a player id, taken from a pending setPlayerId or else from the
 * session. Game objects are not held in the queue but written as code that looks them up at run
 * time. The first tests inspect queued entries without running them; the later ones run the queue
 * and check order, the bound on repeats, the acting user and error reports.
 */
#include "test_scripter_support.h"

#include "game/army/UnitInstance.h"

namespace {

// A unit reduced to its net id: it never counts as dead and ignores setDied and installDirector.
// The code text for it comes from the inherited to_net_code.
class CQueueUnit : public CUnitInstance {
public:
    explicit CQueueUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

} // namespace

using ScripterQueue = ScripterTest;

TEST_F(ScripterQueue, StatementsAndFunctionNamesAreQueuedOthersDropped)
{
    run("function hook() end not_a_function = 1");
    // A bare name is taken only if it is a defined function, and gets "()" added. Other text is
    // judged by its form: "x = 1" and "x = 1;" differ only in the semicolon, yet the first is
    // dropped and the second kept unchanged.
    const struct {
        const char* code;
        bool queued;
        const char* entry;
    } cases[] = {
        {"hook", true, "hook()"},
        {"not_a_function", false, nullptr},
        {"x = 1", false, nullptr},
        {"x = 1;", true, "x = 1;"},
        {"print(1)", true, "print(1)"},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty queue, so the size and the front entry belong to it
        // alone.
        scripter.clearQueue();
        EXPECT_EQ(scripter.queueScript(c.code), c.queued) << c.code;
        if (c.queued) {
            // Must be an ASSERT, because front() on an empty queue is undefined.
            ASSERT_EQ(scripter.getQueue().size(), 1u);
            EXPECT_EQ(scripter.getQueue().front().code, c.entry);
        } else {
            EXPECT_TRUE(scripter.getQueue().empty()) << c.code;
        }
    }
}

TEST_F(ScripterQueue, QueueCallJoinsArgumentsOnlyForDefinedFunctions)
{
    run("function on_hit(...) hits = select('#', ...) end");
    // A refused call leaves no entry behind, which is why the size below is 1.
    EXPECT_FALSE(scripter.queueCall("on_miss", {"1"}));
    // Arguments are pieces of Lua code, joined with commas as they stand. Nothing is run here, so
    // get_unit_by_id need not exist.
    EXPECT_TRUE(scripter.queueCall("on_hit", {"get_unit_by_id(3)", "nil", CScripter::integerArgument(-7)}));
    ASSERT_EQ(scripter.getQueue().size(), 1u);
    EXPECT_EQ(scripter.getQueue().front().code, "on_hit(get_unit_by_id(3),nil,-7)");
}

TEST_F(ScripterQueue, GameObjectsGoAsTheCodeThatFindsThem)
{
    run("function on_unit() end");
    const CQueueUnit rider(3);
    const CQueueUnit horse(4);
    // The expected text is built from the units' own code, so this test does not depend on how
    // that code is written.
    const std::string riderCode = rider.to_net_code();
    const std::string horseCode = horse.to_net_code();
    EXPECT_TRUE(scripter.queueCall("on_unit", &rider));
    // The cast selects the unit overload for a null pointer, which becomes nil in the call.
    EXPECT_TRUE(scripter.queueCall("on_unit", static_cast<const CUnitInstance*>(nullptr)));
    // The vehicle comes first and has ":as_vehicle()" added to its lookup; the unit follows as it
    // is.
    EXPECT_TRUE(scripter.queueCallVehicleUnit("on_unit", &horse, &rider));
    EXPECT_TRUE(scripter.queueCallUnitItem("on_unit", &rider, nullptr));
    EXPECT_FALSE(scripter.queueCall("on_nothing", &rider));
    ASSERT_EQ(scripter.getQueue().size(), 4u);
    EXPECT_EQ(scripter.getQueue()[0].code, "on_unit(" + riderCode + ")");
    EXPECT_EQ(scripter.getQueue()[1].code, "on_unit(nil)");
    EXPECT_EQ(scripter.getQueue()[2].code, "on_unit(" + horseCode + ":as_vehicle()," + riderCode + ")");
    EXPECT_EQ(scripter.getQueue()[3].code, "on_unit(" + riderCode + ",nil)");
}

// The call's objects are found again when it runs: one that is gone by then
// (a unit sent away, a level left) makes the call do nothing.
TEST_F(ScripterQueue, ACallWhoseObjectIsGoneDoesNothing)
{
    run("units = {} function get_unit_by_id(id) return units[id] end "
        "function on_unit(unit, other) heard = (heard or '') .. unit.name .. ';' end");
    const CQueueUnit rider(3);
    // The rows with a nil item keep two kinds of nil apart: an argument that was null when queued
    // does not stop the call, while an object that can no longer be found does.
    const struct {
        const char* what;
        bool present;
        bool withNilItem;
        const char* heard;
    } cases[] = {
        {"present", true, false, "rider;"},
        {"gone", false, false, "nil"},
        {"present, no item", true, true, "rider;"},
        {"gone, no item", false, true, "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("heard = nil units[3] = {name = 'rider'}");
        EXPECT_TRUE(c.withNilItem ? scripter.queueCallUnitItem("on_unit", &rider, nullptr)
                                  : scripter.queueCall("on_unit", &rider));
        // The unit is removed between queueing and running, so the call is accepted in every case
        // and only the lookup at run time differs.
        if (!c.present)
            run("units[3] = nil");
        warnings.clear();
        scripter.runQueuedScripts();
        // tostring turns an untouched heard into "nil".
        EXPECT_EQ(eval("tostring(heard)"), c.heard);
        EXPECT_TRUE(warnings.all().empty()) << lastWarning();
    }
}

TEST_F(ScripterQueue, PendingPlayerGoesToTheNextEntryQueued)
{
    CGameWithSession game(std::make_unique<CRecordingSession>(false, 9));
    scripter.setPlayerId(3);
    // The dropped text is no defined function and must not use up the pending player: 3 goes to
    // the first entry accepted, and the one after it falls back to the session's own 9.
    EXPECT_FALSE(scripter.queueScript("dropped"));
    EXPECT_TRUE(scripter.queueScript("a = 1;"));
    EXPECT_TRUE(scripter.queueScript("b = 1;"));
    ASSERT_EQ(scripter.getQueue().size(), 2u);
    EXPECT_EQ(scripter.getQueue()[0].playerId, 3);
    EXPECT_EQ(scripter.getQueue()[1].playerId, 9);
}

TEST_F(ScripterQueue, WithoutAGameEntriesHaveNoPlayer)
{
    EXPECT_TRUE(scripter.queueScript("a = 1;"));
    EXPECT_EQ(scripter.getQueue().front().playerId, -1);
}

TEST_F(ScripterQueue, StatementsQueuedWhileRunningRunInTheSameFrame)
{
    run("order = '' function later() order = order .. 'b' end");
    // The scripter is reached by the test's own binding of queueScript.
    lua_pushlightuserdata(scripter.getState(), &scripter);
    // A Lua C function is a plain pointer, so the lambda cannot capture; the scripter travels as
    // the closure's first upvalue instead.
    lua_pushcclosure(
        scripter.getState(),
        [](lua_State* L) {
            auto* self = static_cast<CScripter*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_pushboolean(L, self->queueScript(luaL_checkstring(L, 1)));
            return 1;
        },
        1);
    lua_setglobal(scripter.getState(), "queue_script");
    // While this entry runs, 'later' is put behind the waiting 'c' entry, which gives "acb", not
    // "abc".
    ASSERT_TRUE(scripter.queueScript("order = order .. 'a'; queue_script('later')"));
    ASSERT_TRUE(scripter.queueScript("order = order .. 'c';"));
    scripter.runQueuedScripts();
    EXPECT_EQ(eval("order"), "acb");
    EXPECT_TRUE(scripter.getQueue().empty());

    // A statement that queues itself for ever runs a bounded number of times.
    run("count = 0 function again() count = count + 1 queue_script('again') end");
    ASSERT_TRUE(scripter.queueScript("again"));
    warnings.clear();
    scripter.runQueuedScripts();
    // One call of runQueuedScripts stops at 10000 runs. The last of them has queued the function
    // once more, so one entry stays behind and a warning tells of it.
    EXPECT_EQ(eval("count"), "10000");
    EXPECT_EQ(scripter.getQueue().size(), 1u);
    EXPECT_TRUE(warnings.any("wait for the next one"));
}

TEST_F(ScripterQueue, ServerRunsEachEntryAsItsPlayer)
{
    CGameWithSession game(std::make_unique<CRecordingSession>(true, 0));
    run("function who() seen = (seen or '') .. tostring(acting_user()) .. ' ' end");
    // Asks the session for its own user id while the entry is running, which is how a script sees
    // the player it acts for.
    lua_register(scripter.getState(), "acting_user", [](lua_State* L) {
        lua_pushinteger(L, CGame::instance()->getSession()->getOwnUserId());
        return 1;
    });
    scripter.setPlayerId(5);
    ASSERT_TRUE(scripter.queueScript("who"));
    ASSERT_TRUE(scripter.queueScript("who"));
    scripter.runQueuedScripts();
    EXPECT_EQ(eval("seen"), "5 0 ");
    // The first entry took the pending player 5, the second the session's own 0. The reset to -1
    // afterwards leaves no mark in the history.
    EXPECT_EQ(game.session->actingHistory, (std::vector<int32_t>{5, 0}));
    EXPECT_EQ(game.session->acting, -1);
}

TEST_F(ScripterQueue, ClientRunsEntriesWithoutActingUser)
{
    CGameWithSession game(std::make_unique<CRecordingSession>(false, 2));
    ASSERT_TRUE(scripter.queueScript("x = 1;"));
    scripter.runQueuedScripts();
    // With the session made as a client, the entry still runs but no acting user is ever set.
    EXPECT_TRUE(game.session->actingHistory.empty());
    EXPECT_EQ(eval("x"), "1");
}

TEST_F(ScripterQueue, QueuedErrorsAreNamedByTheirOwnText)
{
    // Queueing does not check syntax; the error appears only when the entry runs. It is reported
    // under the entry's own code and does not keep the next entry from running.
    ASSERT_TRUE(scripter.queueScript("broken = = 1;"));
    ASSERT_TRUE(scripter.queueScript("after = 1;"));
    scripter.runQueuedScripts();
    EXPECT_TRUE(warnings.any(">> while running: broken = = 1;\n\n"));
    EXPECT_EQ(eval("after"), "1");
}
