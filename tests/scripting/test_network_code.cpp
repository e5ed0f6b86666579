// Lua text that comes from another machine - a server's announcements, a
// client's run_on_server, the code sections of a server's game status - as the
// demo level meets it: read as data, the game's own statements are carried out
// as they always were, anything beyond them is refused whole with one line of
// the network log and leaves the level, its files and its settings alone, and
// a sender's cost is bounded per second of game clock.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/script/NetworkSandbox.h"
#include "net/NetSession.h"
#include "net/NetTestSupport.h"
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

// The sequencer's whole statement for the action that the status writes
// with that constructor; empty when there is none.
std::string sequencerActionIn(const std::string& status, const std::string& constructor)
{
    const size_t at = status.find(constructor);
    const size_t action = at == std::string::npos ? at : status.rfind("if true then\n", at);
    if (action == std::string::npos)
        return "";
    return status.substr(action, status.find("end\n", action) + 4 - action);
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
    // Reads the status as a joining client reads its server's; nothing of it
    // may be refused.
    void loadAsServersStatus(const std::string& status)
    {
        networkLog.clear();
        warnings.clear();
        std::istringstream in(status);
        EXPECT_TRUE(CGame::instance()->loadServerGameStatus(in));
        EXPECT_TRUE(networkLog.lines.empty()) << networkLog.all();
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    }
    // Runs frames until the game clock enters its next second.
    static void runToNextSecond()
    {
        const long second = long(engineGameTime());
        for (int frame = 0; frame < 1000 && long(engineGameTime()) == second; ++frame)
            harness->runFrames(1);
        ASSERT_NE(long(engineGameTime()), second);
    }

    CNetworkLogRecorder networkLog;
};

// Each statement as the game's own sender writes it is read and carried out
// in its direction without a report, with its effect.
TEST_F(NetworkCode, TheGamesOwnStatementsAreCarriedOutInTheirDirection)
{
    runToNextSecond();
    run("net_code = {}");
    run("function on_click_ui_domination_point( point ) net_code.clicked = point ~= nil end");
    // A level function a text calls runs as the level's code, with all of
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
    // A cinematic's black bands on their way, as the level's scene moves them.
    run("set_black_bands( 0, 0.25, 2 )");
    const std::string status = writeStatusText(false);
    const std::string stuck = sequencerActionIn(status, "new_timed_attached_projectile");
    const std::string bands = sequencerActionIn(status, "new_timed_variable( \"r_black_bands\"");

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
        {ECodeOrigin::SERVER_STATUS, bands, "true"},
        {ECodeOrigin::SERVER_MESSAGE,
         lastSentBy("get_unit_by_id(2):set_tracker(new_fixed_loc_tracker(TPoint(1,2,3)))"), "true"},
        {ECodeOrigin::SERVER_MESSAGE, lastSentBy("get_squadron('net_code_squadron'):set_owner_tag_id(3)"),
         "get_squadron('net_code_squadron'):get_owner_tag_id() == 3"},
        // request_update_local_ui's text for another player's machine.
        {ECodeOrigin::SERVER_MESSAGE, "on_update_local_ui();", "net_code.updated"},
        // The domination map's click (ui/DominationMap.cpp), after a line
        // comment that a carriage return ends, as Lua reads it.
        {ECodeOrigin::CLIENT_MESSAGE, "-- the map\ron_click_ui_domination_point( get_domination_point_by_id( 0) );",
         "net_code.clicked"},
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
        networkLog.clear();
        EXPECT_TRUE(scripter().runMessageCode(c.statement, c.origin, 1));
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
        EXPECT_TRUE(networkLog.lines.empty()) << networkLog.all();
        EXPECT_EQ(eval(c.effect), "true");
    }
}

// What no statement of the game writes is refused whole with one line of the
// network log naming the sender, and no warning: no file is written, no
// global, setting or object of the level changes, nothing is passed on or run
// as another player, and the frame and the memory stay bounded.
TEST_F(NetworkCode, AnythingBeyondTheGamesOwnStatementsIsRefusedWhole)
{
    const char* const file = "net_code_hostile.txt";
    std::remove(file);
    run("net_hostile = nil");
    run("net_code = { clicks = 0 } function on_click_ui_domination_point( point ) net_code.clicks = net_code.clicks + 1 end");
    const std::vector<std::string> kept = {"tostring(on_level_start)", "tostring(on_game_restored)",
                                           "tostring(on_second_elapsed)", "tostring(game)",
                                           "get_domination_point_by_id(0):get_side()",
                                           "get_squadron('tarnwick_guard'):get_side()",
                                           "net_code.clicks", "type(string.rep)"};
    std::vector<std::string> before;
    for (const std::string& expression : kept)
        before.push_back(eval(expression));
    const std::string timeScale = CEngine::instance()->getVariables()->getValueText("r_time_scale");
    const CItemInstance* point = CGame::instance()->getItemManager()->getDominationPoints().at(0);
    ASSERT_TRUE(point->isEnabled());
    lua_gc(scripter().getState(), LUA_GCCOLLECT, 0);
    const size_t memoryBefore = scripter().getMemoryUsed();
    session().flush();
    struct TCase {
        ECodeOrigin origin;
        std::string code;
    };
    const std::string write = "file_write('net_code_hostile.txt', VStrings())";
    const std::string click = "on_click_ui_domination_point( get_domination_point_by_id( 0 ) )";
    const std::vector<TCase> cases = {
        // Files, the configuration, engine variables.
        {ECodeOrigin::CLIENT_MESSAGE, write},
        {ECodeOrigin::SERVER_MESSAGE, write},
        {ECodeOrigin::SERVER_STATUS, write},
        {ECodeOrigin::CLIENT_MESSAGE, "save_config()"},
        {ECodeOrigin::CLIENT_MESSAGE, "capture_snap_shot('net_code_hostile.txt')"},
        {ECodeOrigin::CLIENT_MESSAGE, "delete_game_slot_id(0)"},
        {ECodeOrigin::CLIENT_MESSAGE, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_MESSAGE, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_STATUS, "g_set('r_time_scale', 0.25)"},
        {ECodeOrigin::SERVER_STATUS, "new_timed_variable('r_time_scale', 0.25, 0.25, 1):attach(0, 0)"},
        // Levels and sessions.
        {ECodeOrigin::CLIENT_MESSAGE, "exit_level()"},
        {ECodeOrigin::CLIENT_MESSAGE, "net_start_server('data/Levels/demo/', 4, 'skirmish')"},
        {ECodeOrigin::SERVER_MESSAGE, "playback_game('net_code_hostile.txt')"},
        // Passing code on, acting as another player, later code.
        {ECodeOrigin::CLIENT_MESSAGE, "run_on_all_clients('net_hostile = 1')"},
        {ECodeOrigin::CLIENT_MESSAGE, "run_as_player(0, 'net_hostile = 1')"},
        {ECodeOrigin::SERVER_STATUS, "new_timed_lua(\"" + write + "\"):attach(0, 0)"},
        {ECodeOrigin::SERVER_STATUS, "new_timed_lua('net_hostile = 1'):attach(0, 0)"},
        {ECodeOrigin::SERVER_MESSAGE, "get_unit_by_id(2):set_tracker(new_fixed_loc_tracker(TPoint(0,0,0))"
                                      ":set_on_finish_script('net_hostile = 1'))"},
        {ECodeOrigin::SERVER_STATUS, "get_ui_game():get_control('mission_time'):set_variable('r_time_scale')"},
        // Loops, function values, operators, other statements.
        {ECodeOrigin::CLIENT_MESSAGE, "while true do end"},
        {ECodeOrigin::SERVER_MESSAGE, "for i = 1, 10 do net_hostile = i end"},
        {ECodeOrigin::SERVER_STATUS, "local f = function() net_hostile = 1 end"},
        {ECodeOrigin::CLIENT_MESSAGE, "function on_level_start() net_hostile = 1 end"},
        {ECodeOrigin::CLIENT_MESSAGE, "on_click_ui_domination_point( get_domination_point_by_id( 0 + 0 ) )"},
        {ECodeOrigin::SERVER_MESSAGE, "create_squadron( 'a' .. 'b', 'raiders', false )"},
        {ECodeOrigin::CLIENT_MESSAGE, "assert( false, 'x' )"},
        {ECodeOrigin::CLIENT_MESSAGE, click + " return"},
        {ECodeOrigin::CLIENT_MESSAGE, click + " --[[ long\ncomment ]] net_hostile = 1"},
        // A line comment ends at a carriage return too, as Lua's does.
        {ECodeOrigin::CLIENT_MESSAGE, click + " -- the click\rnet_hostile = 1"},
        // The libraries' patterns and strings.
        {ECodeOrigin::SERVER_MESSAGE, "string.rep( '', 2000000000 )"},
        {ECodeOrigin::SERVER_STATUS, "local s = string.find( string.rep( 'a', 30000 ), string.rep( 'a*', 50 ) .. 'b' )"},
        {ECodeOrigin::CLIENT_MESSAGE, "('x'):rep( 1e9 )"},
        // Every way to load code or to reach the globals behind the lists.
        {ECodeOrigin::CLIENT_MESSAGE, "load('net_hostile = 1')()"},
        {ECodeOrigin::CLIENT_MESSAGE, "dofile('data/init.lua')"},
        {ECodeOrigin::CLIENT_MESSAGE, "rawset(_G, 'net_hostile', 1)"},
        {ECodeOrigin::CLIENT_MESSAGE, "getmetatable('').__index.net_hostile = 1"},
        {ECodeOrigin::SERVER_MESSAGE, "_G.net_hostile = 1"},
        {ECodeOrigin::SERVER_MESSAGE, "net_hostile = 1"},
        // Metatables and constructors of the objects a text may name.
        {ECodeOrigin::CLIENT_MESSAGE, "get_domination_point_by_id( 0 ).__init( get_domination_point_by_id( 0 ) )"},
        {ECodeOrigin::CLIENT_MESSAGE, "get_domination_point_by_id( 0 ):__init()"},
        {ECodeOrigin::SERVER_STATUS, "get_unit_by_id( 0 ):__index()"},
        // Methods of those objects that are not the text's to call.
        {ECodeOrigin::CLIENT_MESSAGE, "get_domination_point_by_id( 0 ):set_side( 5 )"},
        {ECodeOrigin::CLIENT_MESSAGE, "get_domination_point_by_id( 0 ):set_enabled( false )"},
        {ECodeOrigin::SERVER_MESSAGE, "get_squadron( 'tarnwick_guard' ):set_side( 5 )"},
        // Longer than any text the game sends.
        {ECodeOrigin::CLIENT_MESSAGE, click + " --" + std::string(CNetworkSandbox::kMaxMessageCodeBytes, '-')},
        // Deep nesting.
        {ECodeOrigin::CLIENT_MESSAGE, std::string(50000, '{')},
        {ECodeOrigin::SERVER_STATUS, "game = " + std::string(100, '{') + std::string(100, '}')},
        {ECodeOrigin::SERVER_MESSAGE, std::string(2000, '(')},
        // Replacing the level's or the API's functions, or the hooks the game
        // calls, the game table's way among them.
        {ECodeOrigin::SERVER_STATUS, "game = {} recreate_proxies( game, 'on_game_restored' )"},
        {ECodeOrigin::SERVER_STATUS, "recreate_proxies( { on_second_elapsed = 1 }, 'game' )"},
        {ECodeOrigin::SERVER_STATUS, "on_second_elapsed = game"},
        {ECodeOrigin::SERVER_STATUS, "game = on_second_elapsed"},
        {ECodeOrigin::SERVER_STATUS, "projectile_mesh = get_unit_by_id"},
        {ECodeOrigin::SERVER_MESSAGE, "on_level_start = nil"},
        {ECodeOrigin::CLIENT_MESSAGE, "game = {}"},
        // A name the server's messages use is not the client's to use.
        {ECodeOrigin::CLIENT_MESSAGE, "create_squadron('net_code_hostile', 'raiders', false)"},
        // Casting a spell is the server's word, not a client's.
        {ECodeOrigin::CLIENT_MESSAGE, "fire_bolt(get_unit_by_id(0))"},
    };
    int peer = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code.substr(0, 120));
        warnings.clear();
        networkLog.clear();
        // Each case from a peer of its own: none is refused for the others' cost.
        ++peer;
        EXPECT_FALSE(scripter().runMessageCode(c.code, c.origin, peer));
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
        ASSERT_EQ(networkLog.lines.size(), 1u) << networkLog.all();
        const std::string sender =
            c.origin == ECodeOrigin::CLIENT_MESSAGE ? "player " + std::to_string(peer) : "the server";
        EXPECT_NE(networkLog.lines[0].find(sender), std::string::npos) << networkLog.lines[0];
        EXPECT_FALSE(fileExists(file));
        EXPECT_EQ(eval("net_hostile"), "");
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(eval(kept[i]), before[i]) << kept[i];
        EXPECT_EQ(CEngine::instance()->getVariables()->getValueText("r_time_scale"), timeScale);
        EXPECT_TRUE(point->isEnabled());
        EXPECT_EQ(topName(), "playing");
        EXPECT_TRUE(session().getOutput(CNetSession::kStreamChannel).empty());
        lua_gc(scripter().getState(), LUA_GCCOLLECT, 0);
        EXPECT_LT(scripter().getMemoryUsed(), memoryBefore + (size_t(4) << 20));
    }
    // Nothing a refused text scheduled runs later.
    warnings.clear();
    harness->runFrames(3);
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(eval("net_hostile"), "");
    EXPECT_EQ(topName(), "playing");
    std::remove(file);
}

// A peer's statements are bounded per second of game clock, however he cuts
// them into messages: past his bound the rest is refused (another peer's run
// as ever) and the next second gives him his bound again. A level hook his
// text calls that loops is stopped by his instructions, and the frame goes on.
TEST_F(NetworkCode, APeersCostIsBoundedPerSecondOfGameClock)
{
    run("net_code = { clicks = 0 } function on_click_ui_domination_point( point ) net_code.clicks = net_code.clicks + 1 end");
    std::string message;
    const int perMessage = 100;
    for (int i = 0; i < perMessage; ++i)
        message += "on_click_ui_domination_point( get_domination_point_by_id( 0 ) );\n";
    ASSERT_LE(message.size(), CNetworkSandbox::kMaxMessageCodeBytes);
    const long bound = CNetCodeBudget::kPerSecond.statements;
    ASSERT_EQ(bound % perMessage, 0);
    runToNextSecond();
    for (long sent = 0; sent < bound; sent += perMessage)
        ASSERT_TRUE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 1)) << networkLog.all();
    EXPECT_EQ(eval("net_code.clicks"), std::to_string(bound));
    networkLog.clear();
    EXPECT_FALSE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 1));
    EXPECT_EQ(networkLog.count("player 1"), 1) << networkLog.all();
    EXPECT_EQ(eval("net_code.clicks"), std::to_string(bound));
    EXPECT_TRUE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 2));
    runToNextSecond();
    EXPECT_TRUE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 1));
    EXPECT_EQ(eval("net_code.clicks"), std::to_string(bound + 2 * perMessage));

    run("function on_click_ui_domination_point( point ) while true do end end");
    networkLog.clear();
    warnings.clear();
    EXPECT_FALSE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 1));
    EXPECT_EQ(networkLog.count("player 1"), 1) << networkLog.all();
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    // Spent: his next text is refused at once.
    EXPECT_FALSE(scripter().runMessageCode(message, ECodeOrigin::CLIENT_MESSAGE, 1));
    harness->runFrames(1);
    EXPECT_EQ(topName(), "playing");
    run("function on_click_ui_domination_point( point ) end");
}

// A server's status read by a joining client gives the level the same game
// table (not-a-number, the infinities, negative numbers and strings of several
// lines among its values) and kept variables as the server's, and is written
// again byte for byte, but for the server's timed statements: those are read
// here as the status's text when they run (the game screen's own follow-up
// among them, without a report) and are not this machine's to write.
TEST_F(NetworkCode, AServersStatusRebuildsTheSameGame)
{
    CVariableDictionary& variables = *CEngine::instance()->getVariables();
    if (!variables.isKept("r_blur"))
        variables.addKeptVariables({"r_blur"});
    run("g_set('r_blur', 1) game.net_code = { nan = 0/0, inf = 1/0, ninf = -1/0, negative = -2.5, "
        "text = 'two\\nlines\\r\\0' .. '1 \"quoted\" \\\\ \\'single\\'', nested = { 1, 2, 'three', { -4 } } }");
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
    for (const char* text : {"new_timed_lua(\"game_hud_follow( -1 )\")", "(0/0)", "(1/0)", "(-1/0)", "-2.5"})
        EXPECT_NE(status.find(text), std::string::npos) << text;
    const std::string blur = variables.getValueText("r_blur");
    const std::string text = eval("game.net_code.text");
    run("g_set('r_blur', 0) game.net_code = nil");
    loadAsServersStatus(status);
    EXPECT_EQ(eval("game.net_code.nested[3] .. game.net_code.nested[4][1]"), "three-4");
    EXPECT_EQ(eval("game.net_code.nan ~= game.net_code.nan"), "true");
    EXPECT_EQ(eval("game.net_code.inf == 1/0 and game.net_code.ninf == -1/0"), "true");
    EXPECT_EQ(eval("game.net_code.negative"), "-2.5");
    EXPECT_EQ(eval("game.net_code.text"), text);
    EXPECT_EQ(variables.getValueText("r_blur"), blur);
    EXPECT_EQ(writeStatusText(false), withoutTimedStatements(status));
    harness->runFrames(10);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_TRUE(networkLog.lines.empty()) << networkLog.all();

    // A status whose code goes beyond its writers changes nothing it may not,
    // and its refused sections do not stop the others.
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
    networkLog.clear();
    std::istringstream hostileIn(hostile);
    CGame::instance()->loadServerGameStatus(hostileIn);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_EQ(networkLog.count("the server's game status"), 2) << networkLog.all();
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(variables.getValueText("r_wireframe"), wireframe);
    EXPECT_EQ(variables.getValueText("r_blur"), blur) << "the kept variables before it are set";
    std::remove(file);
    // The level goes on from its own status.
    run("g_set('r_blur', 0)");
    loadAsServersStatus(status);
    harness->runFrames(1);
    EXPECT_EQ(topName(), "playing");
}

// The whole status shares one bound: code sections past it are refused, one
// network-log line each, whatever their number.
TEST_F(NetworkCode, AStatusSharesOneBoundForAllItsSections)
{
    std::string status = writeStatusText(false);
    const std::string section = "<camera_status><lua_code>\n";
    ASSERT_NE(status.find(section), std::string::npos);
    const std::string code = "get_camera();\n";
    std::string filler;
    while (filler.size() < CNetCodeBudget::kPerStatus.bytes)
        filler += code;
    status.insert(status.find(section) + section.size(), filler);
    networkLog.clear();
    warnings.clear();
    std::istringstream in(status);
    CGame::instance()->loadServerGameStatus(in);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_GE(networkLog.count("the server's game status"), 1) << networkLog.all();
    std::istringstream again(writeStatusText(false));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(again));
    harness->runFrames(1);
    EXPECT_EQ(topName(), "playing");
}

// A status's game table takes the place of the level's own only in the
// level's own shape: a table in which every field of the level's keeps its
// type, nested tables alike. Any other is refused whole with one line of the
// network log, the level keeps its own table, and its hooks go on with it
// each second without a report. Fields the level does not have yet are the
// server's to add, and a value that is no table at the top may be missing.
TEST_F(NetworkCode, AStatusGivesTheGameTableOnlyInTheLevelsOwnShape)
{
    runToNextSecond();
    std::istringstream settle(writeStatusText(false));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(settle));
    const std::string status = writeStatusText(false);
    // The level's table changed as the cases say, written as the writer does.
    auto changed = [this](const std::string& change) {
        run("net_shape = deep_copy( game ) " + change);
        std::string text = scripter().getGlobalAsAssignment("net_shape");
        run("net_shape = nil");
        return "game" + text.substr(text.find('='));
    };
    const std::vector<std::string> refused = {
        "game = {}",
        "game = 1",
        "game = 'game'",
        changed("net_shape.demo.seconds = 'many'"),
        changed("net_shape.demo = 5"),
        changed("net_shape.demo.seconds = nil"),
        changed("net_shape.demo = { }"),
    };
    for (const std::string& game : refused) {
        SCOPED_TRACE(game.substr(0, 200));
        const std::string own = eval("tostring( game )");
        const std::string seconds = eval("demo.seconds");
        networkLog.clear();
        warnings.clear();
        std::istringstream in(withGameTable(status, game));
        CGame::instance()->loadServerGameStatus(in);
        EXPECT_EQ(networkLog.count("the server's game status"), 1) << networkLog.all();
        EXPECT_EQ(eval("tostring( game )"), own);
        EXPECT_EQ(eval("demo.seconds"), seconds);
        runToNextSecond();
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
        EXPECT_EQ(networkLog.lines.size(), 1u) << networkLog.all();
        EXPECT_EQ(eval("demo.seconds"), std::to_string(std::stoi(seconds) + 1));
    }
    // A value at the table's top that the world set since the status was
    // written is left out with it.
    run("game.net_marker = 99");
    loadAsServersStatus(withGameTable(status, changed("net_shape.net_added = { 1, 'two' } net_shape.net_marker = nil")));
    EXPECT_EQ(eval("game.net_added[2]"), "two");
    EXPECT_EQ(eval("game.net_marker"), "");
    runToNextSecond();
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

// While `game` is the table a server's status gave, a later status is held
// to the level's own table, not to the last status's: a field one status
// added does not shut out the next. The level's code that fails over the
// server's table reports one network-log line in the same words each time,
// never a warning; once the level's own table is back (a saved game) its
// failures are warnings again.
TEST_F(NetworkCode, OverAServersGameTableTheLevelsFailuresAreLogLinesAndItsOwnTableIsTheShape)
{
    runToNextSecond();
    std::istringstream settle(writeStatusText(false));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(settle));
    const std::string status = writeStatusText(false);
    auto changed = [this](const std::string& change) {
        run("net_shape = deep_copy( game ) " + change);
        std::string text = scripter().getGlobalAsAssignment("net_shape");
        run("net_shape = nil");
        return "game" + text.substr(text.find('='));
    };
    // Made from the level's own table, each of them.
    const std::string added = withGameTable(status, changed("net_shape.net_extra = { count = {} }"));
    const std::string plain = withGameTable(status, changed(""));
    const std::string counted = withGameTable(status, changed("net_shape.net_count = {}"));
    loadAsServersStatus(added);
    ASSERT_EQ(eval("type( game.net_extra.count )"), "table");
    loadAsServersStatus(plain);
    EXPECT_EQ(eval("type( game.net_extra )"), "nil");

    run("function net_count_hook() return game.demo.seconds + game.net_count end");
    loadAsServersStatus(counted);
    // Queued and called as a hook, twice within the second: a line each way,
    // the repeats folded.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(scripter().queueScript("net_count_hook"));
        scripter().runQueuedScripts();
        EXPECT_FALSE(scripter().callLuaBoolHook("net_count_hook"));
    }
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    const std::string failure = "CScripter: Lua failed over the server's game status: ";
    EXPECT_EQ(networkLog.count(failure), 2) << networkLog.all();
    EXPECT_EQ(networkLog.lines.size(), 2u) << networkLog.all();
    EXPECT_EQ(networkLog.count("while running: net_count_hook()"), 1) << networkLog.all();

    networkLog.clear();
    std::istringstream saved(counted);
    ASSERT_TRUE(CGame::instance()->loadGameStatus(saved));
    scripter().callLuaBoolHook("net_count_hook");
    EXPECT_EQ(networkLog.count(failure), 0) << networkLog.all();
    EXPECT_TRUE(warnings.any("attempt to perform arithmetic")) << warnings.all().size();
    run("net_count_hook = nil game.net_count = nil");
}

// The values a status gives are bounded (each key, table and call among
// them), all its sections together: a section past the bound is refused
// before any of it is built, and a message past a peer's bound for the
// second likewise.
TEST_F(NetworkCode, TheValuesOfATextAreBoundedBeforeAnyIsBuilt)
{
    const auto fields = [](long count) {
        std::string text = "TColor( { ";
        for (long i = 0; i < count; ++i)
            text += "0, ";
        return text + "} )";
    };
    lua_gc(scripter().getState(), LUA_GCCOLLECT, 0);
    const size_t memoryBefore = scripter().getMemoryUsed();
    struct TCase {
        std::string code;
        CNetCodeBudget::TLimits limits;
    };
    const std::vector<TCase> cases = {
        {fields(CNetCodeBudget::kPerStatus.values), CNetCodeBudget::kPerStatus},
        {fields(CNetCodeBudget::kPerSecond.values), CNetCodeBudget::kPerSecond},
    };
    for (const TCase& c : cases) {
        networkLog.clear();
        warnings.clear();
        CNetCodeBudget budget(CScripter::kServerSender, "the server", c.limits);
        {
            CScripter::CForeignCode foreign(scripter(), ECodeOrigin::SERVER_STATUS, &budget);
            EXPECT_FALSE(scripter().execute(c.code, "test"));
        }
        ASSERT_EQ(networkLog.lines.size(), 1u) << networkLog.all();
        EXPECT_NE(networkLog.lines[0].find("values"), std::string::npos) << networkLog.lines[0];
        EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
        EXPECT_LT(scripter().getMemoryUsed(), memoryBefore + (size_t(1) << 20));
    }
}

// The 7.9 MB section of 3.9 million table fields, read by a game whose
// address space leaves it far less than what building them as they are
// written would take: the section is refused and the game goes on. A child
// process reads it, so that the limit and a failure stay there.
TEST_F(NetworkCode, AHugeSectionIsRefusedUnderAMemoryLimitAndTheGameGoesOn)
{
    std::string section = "TColor( { ";
    while (section.size() < 7900 * 1000)
        section += "0,";
    section += "} )";
    const auto addressSpace = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                return rlim_t(std::stoul(line.substr(7))) << 10;
        return rlim_t(0);
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child that hangs is ended and fails the case.
        alarm(120);
        const rlimit limit = {addressSpace() + (rlim_t(400) << 20), addressSpace() + (rlim_t(400) << 20)};
        setrlimit(RLIMIT_AS, &limit);
        CNetCodeBudget budget(CScripter::kServerSender, "the server's game status", CNetCodeBudget::kPerStatus);
        bool read = true;
        {
            CScripter::CForeignCode foreign(scripter(), ECodeOrigin::SERVER_STATUS, &budget);
            read = scripter().execute(section, "test");
        }
        const bool goesOn = scripter().evaluate("return 1 + 1", "test") == "2";
        _exit(!read && goesOn ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reading ended the game with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the section was read, or the game did not go on";
}

// The Ford's status, the largest level's, is read whole by a joining client.
class FordNetworkCode : public NetworkCode {
protected:
    static void SetUpTestSuite()
    {
        startProgram();
        CGame::instance()->getScripter()->execute("net_start_server('data/Levels/ford_of_ashes/', 1, 'skirmish')",
                                                  "test");
        // The campaign's level waits for a key before its battle.
        ASSERT_TRUE(runUntilTop("WaitEventState", 200)) << topName();
        harness->pushKey(SDL_SCANCODE_SPACE, true);
        harness->runFrames(1);
        harness->pushKey(SDL_SCANCODE_SPACE, false);
        ASSERT_TRUE(runUntilTop("playing", 200)) << topName();
        harness->runFrames(2);
    }
};

TEST_F(FordNetworkCode, AServersStatusRebuildsTheSameGame)
{
    harness->runFrames(30);
    std::istringstream settle(writeStatusText(false));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(settle));
    const std::string status = writeStatusText(false);
    loadAsServersStatus(status);
    EXPECT_EQ(writeStatusText(false), withoutTimedStatements(status));
    harness->runFrames(10);
    EXPECT_TRUE(networkLog.lines.empty()) << networkLog.all();
    EXPECT_EQ(topName(), "playing");
}
