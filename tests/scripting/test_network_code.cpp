// Lua that comes from another machine - a server's announcements, a client's
// run_on_server, the code sections of a server's game status - as the demo
// level meets it: the game's own statements run as they always did, anything
// beyond them is refused and leaves the level, its files and its settings
// alone, and a chunk that loops or grows is stopped.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "engine/Engine/Engine.h"
#include "engine/support/FileUtils.h"
#include "engine/support/VariableDictionary.h"
#include "game/GameStatusText.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/combat/MagicManager.h"
#include "game/script/NetworkSandbox.h"
#include "net/NetSession.h"
#include "scripting/DemoLevelSuite.h"

namespace {

// The Lua texts of the run-Lua messages in the bytes, in order.
std::vector<std::string> scriptTexts(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> texts;
    for (size_t at = 0; at + 9 <= bytes.size(); ++at) {
        if (bytes[at] != CNetSession::kScriptMessage)
            continue;
        int32_t length = 0;
        std::memcpy(&length, &bytes[at + 5], 4);
        if (length < 0 || at + 9 + size_t(length) > bytes.size())
            continue;
        texts.emplace_back(reinterpret_cast<const char*>(&bytes[at + 9]), size_t(length));
        at += 8 + size_t(length);
    }
    return texts;
}

// A unit whose model has the spell; null when none has.
CUnitInstance* casterOf(const std::string& spell)
{
    const CMagicManager* magic = CGame::instance()->getMagicManager();
    for (CUnitInstance* unit : CArmyManager::current()->getUnits()) {
        const TMagicTable* table = unit ? magic->findTable(CMagicManager::modelNameOf(*unit)) : nullptr;
        if (table && table->spells.count(spell))
            return unit;
    }
    return nullptr;
}

// The status without its timed Lua statements, as a client writes it again
// after loading it from its server.
std::string withoutTimedStatements(std::string status)
{
    const std::string start = "if true then\nnew_timed_lua(";
    for (size_t at = status.find(start); at != std::string::npos; at = status.find(start, at))
        status.erase(at, status.find("end\n", at) + 4 - at);
    return status;
}

} // namespace

class NetworkCode : public DemoLevelSuite {
protected:
    static CNetSession& session() { return *CGame::instance()->getSession(); }
    static CScripter& scripter() { return *CGame::instance()->getScripter(); }

    // The run-Lua texts the code makes this server send.
    std::vector<std::string> sentBy(const std::string& code)
    {
        session().flush();
        run(code);
        const std::vector<uint8_t>& output = session().getOutput(CNetSession::kStreamChannel);
        std::vector<std::string> texts = scriptTexts(output);
        session().flush();
        return texts;
    }
    // The last one, or "" (a failed expectation) when none went out.
    std::string lastSentBy(const std::string& code)
    {
        const std::vector<std::string> texts = sentBy(code);
        EXPECT_FALSE(texts.empty()) << code;
        return texts.empty() ? std::string() : texts.back();
    }
};

// Each statement as the game's own sender writes it runs in the sandbox of
// its direction without a report, with its effect.
TEST_F(NetworkCode, TheGamesOwnStatementsRunInTheSandboxOfTheirDirection)
{
    run("net_code = {}");
    run("function on_click_ui_domination_point( point ) net_code.clicked = point ~= nil end");
    // A level function a chunk calls runs as the level's code, with all of
    // its reach.
    run("function on_update_local_ui() "
        "new_fixed_loc_tracker(TPoint(0,0,0)):set_on_finish_script('net_code.finished = true') "
        "net_code.updated = true end");
    CUnitInstance* wizard = casterOf("fire_bolt");
    ASSERT_NE(wizard, nullptr);
    const std::string side = eval("get_side_name(0)");
    run("function net_code.items() local n = 0 while get_item_by_id(n) do n = n + 1 end return n end");
    const int items = std::stoi(eval("net_code.items()"));
    ASSERT_GE(items, 2);
    const std::string launch =
        lastSentBy("launch_projectile(get_unit_by_id(0), 'bow', TPoint(0,2,0), TPoint(10,2,10))");
    // The sequencer's action for a projectile that stuck in a unit, as the
    // sequencer writes it.
    const size_t meshName = launch.find("new_mesh_instance( ");
    ASSERT_NE(meshName, std::string::npos) << launch;
    const std::string mesh = launch.substr(meshName + 19, launch.find(" )", meshName) - meshName - 19);
    run("new_timed_attached_projectile(new_mesh_instance(" + mesh + "), get_unit_by_id(1), 0):attach(8, 0)");
    const std::string status = writeStatusText(false);
    const size_t constructor = status.find("new_timed_attached_projectile");
    ASSERT_NE(constructor, std::string::npos);
    const size_t action = status.rfind("if true then\n", constructor);
    ASSERT_NE(action, std::string::npos);
    const std::string stuck = status.substr(action, status.find("end\n", action) + 4 - action);

    struct TCase {
        ECodeOrigin origin;
        std::string statement;
        std::string effect; // a Lua expression true after the run
    };
    const std::vector<TCase> cases = {
        {ECodeOrigin::SERVER_MESSAGE, lastSentBy("create_squadron('net_code_squadron', '" + side + "', false)"),
         "get_squadron('net_code_squadron') ~= nil"},
        {ECodeOrigin::SERVER_MESSAGE, lastSentBy("create_side('net_code_side', '" + side + "')"),
         "get_side_by_name('net_code_side') >= 0"},
        {ECodeOrigin::SERVER_MESSAGE,
         lastSentBy("create_unit(TPoint(-60,0,40), 'spearman', 'net_code_squadron')"),
         "get_squadron('net_code_squadron'):get_total_units_count() >= 1"},
        {ECodeOrigin::SERVER_MESSAGE,
         CGame::instance()->getMagicManager()->findSpell(*wizard, "fire_bolt")->makeStatement(*wizard), "true"},
        {ECodeOrigin::SERVER_MESSAGE, launch, "projectile_mesh ~= nil"},
        {ECodeOrigin::SERVER_MESSAGE, stuck, "true"},
        {ECodeOrigin::SERVER_MESSAGE,
         lastSentBy("get_unit_by_id(2):set_tracker(new_fixed_loc_tracker(TPoint(1,2,3)))"), "true"},
        {ECodeOrigin::SERVER_MESSAGE, lastSentBy("get_squadron('net_code_squadron'):set_owner_tag_id(3)"),
         "get_squadron('net_code_squadron'):get_owner_tag_id() == 3"},
        // request_update_local_ui's text for another player's machine.
        {ECodeOrigin::SERVER_MESSAGE, "on_update_local_ui();", "net_code.updated"},
        // The domination map's click (ui/DominationMap.cpp).
        {ECodeOrigin::CLIENT_MESSAGE, "on_click_ui_domination_point( get_domination_point_by_id( 0) );",
         "net_code.clicked"},
        // The server deleted an item, and so does the client.
        {ECodeOrigin::SERVER_MESSAGE, lastSentBy("del_item(0)"),
         "net_code.items() == " + std::to_string(items - 2)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.statement);
        ASSERT_FALSE(c.statement.empty());
        warnings.clear();
        EXPECT_TRUE(scripter().runMessageCode(c.statement, c.origin));
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
        EXPECT_EQ(eval(c.effect), "true");
    }
}

// What no statement of the game does is refused with one report, whatever
// the acting user: no file is written, no setting or global of the level
// changes, nothing is passed on or run as another player.
TEST_F(NetworkCode, AnythingBeyondTheGamesOwnStatementsIsRefused)
{
    const char* const file = "net_code_hostile.txt";
    std::remove(file);
    run("net_hostile = nil");
    const std::string levelStart = eval("tostring(on_level_start)");
    const std::string timeScale = CEngine::instance()->getVariables()->getValueText("r_time_scale");
    session().flush();
    struct TCase {
        ECodeOrigin origin;
        std::string code;
    };
    const std::string write = "file_write('net_code_hostile.txt', VStrings())";
    const std::vector<TCase> cases = {
        // Files, the configuration, engine variables.
        {ECodeOrigin::CLIENT_MESSAGE, write},
        {ECodeOrigin::SERVER_MESSAGE, write},
        {ECodeOrigin::SERVER_STATUS, write},
        {ECodeOrigin::CLIENT_MESSAGE, "save_config()"},
        {ECodeOrigin::CLIENT_MESSAGE, "capture_snap_shot('net_code_hostile.txt')"},
        {ECodeOrigin::CLIENT_MESSAGE, "save_terrain_lightmap('net_code_hostile.txt')"},
        {ECodeOrigin::CLIENT_MESSAGE, "delete_game_slot_id(0)"},
        {ECodeOrigin::CLIENT_MESSAGE, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_MESSAGE, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_STATUS, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_STATUS, "new_timed_variable('r_time_scale', 0.25, 0.25, 1):attach(0, 0)"},
        // Levels and sessions.
        {ECodeOrigin::CLIENT_MESSAGE, "exit_level()"},
        {ECodeOrigin::CLIENT_MESSAGE, "reset_level()"},
        {ECodeOrigin::CLIENT_MESSAGE, "net_start_server('data/Levels/demo/', 4, 'skirmish')"},
        {ECodeOrigin::SERVER_MESSAGE, "playback_game('net_code_hostile.txt')"},
        // Passing code on, acting as another player, later code.
        {ECodeOrigin::CLIENT_MESSAGE, "run_on_all_clients('net_hostile = 1')"},
        {ECodeOrigin::CLIENT_MESSAGE, "run_on_client('net_hostile = 1')"},
        {ECodeOrigin::CLIENT_MESSAGE, "run_as_player(0, 'net_hostile = 1')"},
        {ECodeOrigin::CLIENT_MESSAGE, "run_as_all_players('net_hostile = 1')"},
        {ECodeOrigin::CLIENT_MESSAGE, "run_as_all_users('net_hostile = 1')"},
        {ECodeOrigin::SERVER_STATUS, "new_timed_lua('file_write(\\'net_code_hostile.txt\\', VStrings())'):attach(0, 0) "
                                     "save_config()"},
        // Code or settings kept for later through the methods of an object
        // the chunk may reach.
        {ECodeOrigin::SERVER_MESSAGE, "local t = new_fixed_loc_tracker(TPoint(0,0,0)) "
                                      "t:set_on_finish_script('net_hostile = 1') get_unit_by_id(2):set_tracker(t)"},
        {ECodeOrigin::SERVER_STATUS, "local t = new_fixed_loc_tracker(TPoint(0,0,0)) "
                                     "table.sort({ 'net_hostile = 1', t }, t.set_on_finish_script)"},
        {ECodeOrigin::SERVER_STATUS, "local c = get_ui_game():get_control('mission_time') "
                                     "c:set_variable('r_time_scale') c:send_msg('0.25') c:save()"},
        // Every way to load code or to reach the globals behind the sandbox.
        {ECodeOrigin::CLIENT_MESSAGE, "load('net_hostile = 1')()"},
        {ECodeOrigin::CLIENT_MESSAGE, "loadstring('net_hostile = 1')()"},
        {ECodeOrigin::CLIENT_MESSAGE, "dofile('data/init.lua')"},
        {ECodeOrigin::CLIENT_MESSAGE, "rawset(_G, 'net_hostile', 1)"},
        {ECodeOrigin::CLIENT_MESSAGE, "getmetatable('').__index.net_hostile = 1"},
        {ECodeOrigin::SERVER_MESSAGE, "_G.net_hostile = 1"},
        // Replacing the level's or the API's functions, or the libraries'.
        {ECodeOrigin::CLIENT_MESSAGE, "function on_level_start() net_hostile = 1 end"},
        {ECodeOrigin::SERVER_MESSAGE, "on_level_start = nil"},
        {ECodeOrigin::SERVER_STATUS, "get_unit_by_id = function() end"},
        {ECodeOrigin::SERVER_STATUS, "projectile_mesh = function() end"},
        {ECodeOrigin::CLIENT_MESSAGE, "string.rep = nil"},
        {ECodeOrigin::CLIENT_MESSAGE, "game = {}"},
        // A name the server's messages use is not the client's to use.
        {ECodeOrigin::CLIENT_MESSAGE, "create_squadron('net_code_hostile', 'raiders', false)"},
        // Casting a spell is the server's word, not a client's.
        {ECodeOrigin::CLIENT_MESSAGE, "fire_bolt(get_unit_by_id(0))"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code);
        warnings.clear();
        EXPECT_FALSE(scripter().runMessageCode(c.code, c.origin));
        EXPECT_EQ(warnings.all().size(), 1u);
        EXPECT_FALSE(fileExists(file));
        EXPECT_EQ(eval("net_hostile"), "");
        EXPECT_EQ(eval("tostring(on_level_start)"), levelStart);
        EXPECT_EQ(CEngine::instance()->getVariables()->getValueText("r_time_scale"), timeScale);
        EXPECT_EQ(eval("type(string.rep)"), "function");
        EXPECT_EQ(topName(), "playing");
        EXPECT_TRUE(session().getOutput(CNetSession::kStreamChannel).empty());
    }
    // The statement a status scheduled runs in the status sandbox too.
    warnings.clear();
    harness->runFrames(3);
    EXPECT_EQ(warnings.all().size(), 1u);
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(eval("net_hostile"), "");
    EXPECT_EQ(topName(), "playing");
    std::remove(file);
}

// A chunk that loops is stopped by its instruction budget, one that grows
// by its memory budget and gives its memory back, one longer than any the
// game sends is not run at all; the level plays on.
TEST_F(NetworkCode, ALoopingGrowingOrOverlongChunkIsStoppedAndTheFrameGoesOn)
{
    lua_gc(scripter().getState(), LUA_GCCOLLECT, 0);
    const size_t memoryBefore = scripter().getMemoryUsed();
    struct TCase {
        ECodeOrigin origin;
        std::string code;
        std::string report;
    };
    const std::vector<TCase> cases = {
        {ECodeOrigin::CLIENT_MESSAGE, "while true do end", "ran past its"},
        {ECodeOrigin::SERVER_MESSAGE, "local n = 0 repeat n = n + 1 until n < 0", "ran past its"},
        {ECodeOrigin::SERVER_STATUS, "while true do tostring(1) end", "ran past its"},
        {ECodeOrigin::CLIENT_MESSAGE, "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4096) .. i end",
         "not enough memory"},
        {ECodeOrigin::SERVER_MESSAGE, "local s = 'x' while true do s = s .. s end", "not enough memory"},
        {ECodeOrigin::SERVER_MESSAGE, "net_long = 1 --" + std::string(CNetworkSandbox::kMaxMessageCodeBytes, '-'),
         "longer than"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code.substr(0, 80));
        warnings.clear();
        EXPECT_FALSE(scripter().runMessageCode(c.code, c.origin));
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_NE(warnings.all()[0].find(c.report), std::string::npos) << warnings.all()[0];
        EXPECT_LT(scripter().getMemoryUsed(), memoryBefore + (size_t(4) << 20));
        warnings.clear();
        run("net_after = 1");
        harness->runFrames(1);
        EXPECT_EQ(topName(), "playing");
    }
    EXPECT_EQ(eval("net_long"), "");
}

// A server's status read by a joining client, with its code in the status
// sandbox, gives the level the same game table and kept variables as the
// server's and is written again byte for byte, but for the server's timed
// statements: those run here in the status sandbox (the game screen's own
// follow-up among them, without a report) and are not this machine's to
// write. Code that reaches beyond what the status writers emit changes
// nothing it may not.
TEST_F(NetworkCode, AServersStatusRebuildsTheSameGameOnlyThroughItsOwnWriters)
{
    CVariableDictionary& variables = *CEngine::instance()->getVariables();
    if (!variables.isKept("r_blur"))
        variables.addKeptVariables({"r_blur"});
    run("g_set('r_blur', 1) game.net_code = { side = 'raiders', count = 3, nested = { 1, 2, 'three' } }");
    // The game screen's follow-up as its script schedules it (for a step
    // long past: it does nothing when it runs).
    run("insert_callback('game_hud_follow( -1 )', 0.05)");
    // A kept variable on its way to a value, as a level's fade sets it.
    run("new_timed_variable('r_blur', 1, 1):attach(100)");
    // A first load settles what a status does not give back exactly (a
    // unit's weapon list), as the status transfer's own tests do.
    std::istringstream settle(writeStatusText(false));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(settle));
    const std::string status = writeStatusText(false);
    ASSERT_NE(status.find("new_timed_lua(\"game_hud_follow( -1 )\")"), std::string::npos);
    const std::string blur = variables.getValueText("r_blur");
    run("g_set('r_blur', 0) game.net_code = nil");
    warnings.clear();
    std::istringstream in(status);
    ASSERT_TRUE(CGame::instance()->loadServerGameStatus(in));
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_EQ(eval("game.net_code.nested[3]"), "three");
    EXPECT_EQ(variables.getValueText("r_blur"), blur);
    EXPECT_EQ(writeStatusText(false), withoutTimedStatements(status));
    harness->runFrames(10);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();

    const char* const file = "net_code_status.txt";
    std::remove(file);
    const std::string wireframe = variables.getValueText("r_wireframe");
    std::string hostile = status;
    const std::string proxies = "recreate_proxies( game, 'game' );";
    ASSERT_NE(hostile.find(proxies), std::string::npos);
    hostile.insert(hostile.find(proxies) + proxies.size(), " file_write('net_code_status.txt', VStrings())");
    const std::string dictionaryEnd = "</lua_code>\n</dictionary_status>";
    ASSERT_NE(hostile.find(dictionaryEnd), std::string::npos);
    hostile.insert(hostile.find(dictionaryEnd), "g_set('r_wireframe', 1);");
    warnings.clear();
    std::istringstream hostileIn(hostile);
    CGame::instance()->loadServerGameStatus(hostileIn);
    EXPECT_EQ(warnings.all().size(), 2u);
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(variables.getValueText("r_wireframe"), wireframe);
    EXPECT_EQ(variables.getValueText("r_blur"), blur) << "the kept variables before it are set";
    std::remove(file);
    // The level goes on from its own status.
    run("g_set('r_blur', 0)");
    std::istringstream again(status);
    ASSERT_TRUE(CGame::instance()->loadServerGameStatus(again));
    harness->runFrames(1);
    EXPECT_EQ(topName(), "playing");
}
