// The level's players, remote Lua code, chat and the session's messages as
// the demo level's scripts reach them on this machine's own server.
#include <cstdio>
#include <cstring>

#include "engine/support/FileUtils.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/states/PlayingState.h"
#include "game/states/SessionMessages.h"
#include "net/IPAliases.h"
#include "net/NetManager.h"
#include "net/NetTestSupport.h"
#include "net/NetSession.h"
#include "scripting/DemoLevelSuite.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Copies the value in the machine's own byte order. On a little-endian machine 7 becomes 07 00 00
// 00.
void appendInt(TBytes& bytes, int32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// A message as the session writes it: the kind, int32 fields, then a string.
TBytes message(uint8_t kind, const std::vector<int32_t>& fields, const char* text = nullptr)
{
    // The braces make a vector of one byte holding the kind; parentheses would make a vector of
    // that many zero bytes.
    TBytes bytes{kind};
    for (int32_t field : fields)
        appendInt(bytes, field);
    // Null leaves the string out altogether, while an empty text still writes a length of 0. The
    // text follows its length without a closing zero.
    if (text) {
        appendInt(bytes, int32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
    }
    return bytes;
}

// The target is a user id, or -1 for everyone. With the code "x" this gives 1 + 4 + 4 + 1 = 10
// bytes.
TBytes scriptMessage(int32_t target, const char* code)
{
    return message(0x50, {target}, code);
}

// The stream puts no separator between messages, so several expected ones are compared as a single
// run of bytes, in sending order.
TBytes joined(const std::vector<TBytes>& messages)
{
    TBytes all;
    for (const TBytes& part : messages)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

class NetworkBindings : public DemoLevelSuite {
protected:
    // Asked from the game at each use and not kept, so a test sees whichever session the game
    // holds at that moment.
    static CNetSession& session() { return *CGame::instance()->getSession(); }
    // What the stream channel gained since the mark.
    TBytes written() const
    {
        const TBytes& output = session().getOutput(CNetSession::kStreamChannel);
        // If the output has shrunk below the mark, the minimum turns the start into the end, and
        // the result is empty instead of reading past the buffer.
        return TBytes(output.begin() + std::min(mark, output.size()), output.end());
    }
    // Has to be called before the step under test; otherwise written() also returns what earlier
    // steps sent.
    void markOutput() { mark = session().getOutput(CNetSession::kStreamChannel).size(); }

    size_t mark = 0;
};

TEST_F(NetworkBindings, PlayersLastErrorAndFirewall)
{
    // The name and the error are planted here for the rows to find. The error comes back with an
    // '@' in front, and reading it clears it, so the second read is empty. Unknown users, 42 and
    // -1, give a warning naming the id.
    session().getPlayer(session().getLocalUserId())->name = "Ilsa";
    CGame::instance()->getNetManager()->setLastError("ID_NET_CANNOT_CONNECT_TO_SERVER");
    const size_t players = session().getPlayers().size();
    expectCalls({
        {"is_client()", "false", ""},
        {"get_player_name(0)", "Ilsa", ""},
        {"get_player_name(42)", "", "There is not a player with user_id 42"},
        {"get_player_name(-1)", "", "There is not a player with user_id -1"},
        {"(net_kick_player(0))", "", ""},
        {"net_get_last_error()", "@ID_NET_CANNOT_CONNECT_TO_SERVER", ""},
        {"net_get_last_error()", "", ""},
        {"winsp2firewall_can_block()", "false", ""},
        {"winsp2firewall_enable_app()", "false", ""},
        {"(net_send_game_status(0))", "", ""},
        {"(net_send_game_status(42))", "", "There is not a player with user_id 42"},
    });
    EXPECT_EQ(session().getPlayers().size(), players) << "a kick removes nobody";
}

TEST_F(NetworkBindings, GameStatusRequestNamesTheActingUser)
{
    markOutput();
    // The same request is made twice: outside run_as_player it names user 0, inside it names user
    // 7, though no such player was added here.
    run("request_game_status() run_as_player(7, 'request_game_status()')");
    EXPECT_EQ(written(), joined({message(0x45, {0}), message(0x45, {7})}));
}

// Code for another user's machine goes out as a script message for him;
// code for this machine's own user runs here.
TEST_F(NetworkBindings, RemoteCodeRunsWhereItsUserPlays)
{
    // User 4 joins before user 3, so scripts run for all users reach them in that order. Only user
    // 3 has a unit, which is what sets players apart from mere users in the last two cases.
    TNetPlayer idle;
    idle.userId = 4;
    session().addPlayer(idle);
    TNetPlayer controlling = idle;
    controlling.userId = 3;
    controlling.unitId = 0;
    session().addPlayer(controlling);
    const int ownUnit = session().getPlayer(0)->unitId;
    // The own player gives up his unit for this test, so code run for all players has to skip this
    // machine. The unit is given back at the end.
    session().getPlayer(0)->unitId = -1;
    run("ran = {}");
    struct TCase {
        std::string code;
        std::string ranHere;
        TBytes sent;
    };
    // Code for all clients runs here and also goes out once with target -1. User 5 is no player of
    // the session and still gets his message. A nested run_as_player gives the acting user 5 back
    // when it ends, and once the outermost call ends, code runs here again. The key with percent
    // signs shows that code is not used as a format string.
    const std::vector<TCase> cases = {
        {"run_on_server('ran.server = 1')", "server", {}},
        {"run_on_client('ran.client = 1')", "client", {}},
        {"run_on_all_clients('ran.all = 1')", "all", scriptMessage(-1, "ran.all = 1")},
        {"run_as_player(5, \"run_on_client('ran.five = 1')\")", "", scriptMessage(5, "ran.five = 1")},
        {"run_as_player(0, \"run_on_client('ran.own = 1')\")", "own", {}},
        {"run_as_player(5, \"run_as_player(0, '') run_on_client('ran.outer = 1')\")", "",
         scriptMessage(5, "ran.outer = 1")},
        {"run_as_player(5, '') run_on_client('ran.after = 1')", "after", {}},
        {"run_as_player(0, \"ran['%s %d %n'] = 1\")", "%s %d %n", {}},
        {"run_as_all_users(\"run_on_client('ran.user = 1')\")", "user",
         joined({scriptMessage(4, "ran.user = 1"), scriptMessage(3, "ran.user = 1")})},
        {"run_as_all_players(\"run_on_client('ran.player = 1')\")", "", scriptMessage(3, "ran.player = 1")},
    };
    for (const TCase& call : cases) {
        // A fresh table for each case, so the key that next() returns can only come from this
        // call, and an empty answer means nothing ran here.
        run("ran = {}");
        markOutput();
        run(call.code);
        EXPECT_EQ(eval("next(ran) or ''"), call.ranHere) << call.code;
        EXPECT_EQ(written(), call.sent) << call.code;
    }
    EXPECT_EQ(session().getOwnUserId(), 0) << "no acting user is left behind";
    session().getPlayer(0)->unitId = ownUnit;
    session().removePlayer(3);
    session().removePlayer(4);
}

// The machine of the unit's player updates its own user interface: this one
// at the next frame, another through a script message to that player, or to
// the user a script already acts for.
TEST_F(NetworkBindings, LocalUserInterfaceUpdatesGoWhereTheUnitsPlayerPlays)
{
    // The own player and the added user 3 get one unit each, and unit 2 is left for the case of a
    // unit without a player. The former unit is remembered to be restored.
    const int formerUnit = session().getPlayer(0)->unitId;
    const int ownUnit = 0, otherUnit = 1, freeUnit = 2;
    session().getPlayer(0)->unitId = ownUnit;
    TNetPlayer remote;
    remote.userId = 3;
    remote.unitId = otherUnit;
    session().addPlayer(remote);
    // Redefines the script function that the update calls, so the counter shows how often it ran
    // on this machine.
    run("updated = 0 function on_update_local_ui() updated = updated + 1 end");
    struct TCase {
        std::string code;
        int updatedHere;
        TBytes sent;
    };
    const std::string own = "get_unit_by_id(" + std::to_string(ownUnit) + ")";
    const std::string other = "get_unit_by_id(" + std::to_string(otherUnit) + ")";
    // Nil and a unit without a player do nothing. The unit's player decides where the update goes,
    // unless a script already acts for somebody: then user 5 gets the message although unit 1 is
    // user 3's.
    const std::vector<TCase> cases = {
        {"request_update_local_ui(nil)", 0, {}},
        {"request_update_local_ui(get_unit_by_id(" + std::to_string(freeUnit) + "))", 0, {}},
        {"request_update_local_ui(" + own + ")", 1, {}},
        {"request_update_local_ui(" + other + ")", 0, scriptMessage(3, "on_update_local_ui();")},
        {"run_as_player(5, 'request_update_local_ui(" + other + ")')", 0, scriptMessage(5, "on_update_local_ui();")},
    };
    for (const TCase& call : cases) {
        run("updated = 0");
        markOutput();
        run(call.code);
        // The local update is only queued by the call, so the counter is read after the queue has
        // run. Running the queue directly avoids a whole frame.
        CGame::instance()->getScripter()->runQueuedScripts();
        EXPECT_EQ(eval("updated"), std::to_string(call.updatedHere)) << call.code;
        EXPECT_EQ(written(), call.sent) << call.code;
    }
    EXPECT_EQ(session().getOwnUserId(), 0) << "no acting user is left behind";
    session().removePlayer(3);
    session().getPlayer(0)->unitId = formerUnit;
}

// A script that runs for another user leaves this machine's files alone.
TEST_F(NetworkBindings, ScriptsRunForARemotePlayerWriteNoFiles)
{
    // The three functions share this ending, and the refusal depends on the acting user alone: 7
    // was not added as a player here.
    const std::string refused = " refused: the script runs for the remote player 7 and writes no file here";
    expectCalls({
        {"(run_as_player(7, \"file_write('remote_note.txt', VStrings())\"))", "", "file_write" + refused},
        {"(run_as_player(7, \"write_alias('remote_aliases.xml')\"))", "", "write_alias" + refused},
        {"(run_as_player(7, 'save_input()'))", "", "save_input" + refused},
    });
    for (const char* file : {"remote_note.txt", "remote_aliases.xml"}) {
        EXPECT_FALSE(fileExists(file)) << file;
        // Clears up if the check above fails, so a file written by mistake doesn't spoil the next
        // run.
        std::remove(file);
    }
}

// This machine serves the game: its own line comes back as a received one,
// which the playing state shows.
TEST_F(NetworkBindings, ChatComesBackToTheServer)
{
    auto* playing = dynamic_cast<CPlayingState*>(CGame::instance()->getStateStack().top());
    ASSERT_NE(playing, nullptr);
    // The second field of the message tells the receivers: -1 for all, -2 for the own side. The
    // first is the sender, user 0.
    for (const auto& [call, scope] : {std::pair{"to_all", -1}, std::pair{"to_my_side", -2}}) {
        const std::string text = std::string("hello ") + call;
        run(std::string("send_chat_message_") + call + "('" + text + "')");
        EXPECT_TRUE(session().getOutput(CNetSession::kStreamChannel).empty()) << call;
        const TBytes& incoming = session().getIncoming();
        const TBytes expected = message(0xA0, {0, scope}, text.c_str());
        // Other messages may already wait in front, so only the tail is compared. Without this
        // size check the subtraction below could step before the start of the buffer.
        ASSERT_GE(incoming.size(), expected.size()) << call;
        EXPECT_EQ(TBytes(incoming.end() - expected.size(), incoming.end()), expected) << call;
        // The playing state takes the waiting message in during the frame, so the chat line is
        // there only afterwards.
        harness->runFrames(1);
        ASSERT_FALSE(playing->getChatLines().empty()) << call;
        const std::string& line = playing->getChatLines().back();
        // Only the end is compared, which leaves open what the line shows in front of the text.
        EXPECT_EQ(line.substr(line.size() - text.size()), text) << call;
    }
}

// The dead keep whatever drove them last.
TEST_F(NetworkBindings, SquadronDirectorsSkipTheDead)
{
    CSquadron* squadron = CArmyManager::current()->findSquadron("raider_bows");
    ASSERT_NE(squadron, nullptr);
    ASSERT_GE(squadron->getUnits().size(), 2u);
    CUnitInstance* dead = squadron->getUnits()[0];
    // Damage equal to the remaining life kills the unit before the director is installed. The
    // check below confirms it, since a survivor would make the test meaningless.
    dead->receiveDamage(dead->getLife(), dead->get_yaw(), nullptr);
    ASSERT_TRUE(dead->has_died());
    // The second call passes nil for the squadron, so the function also has to cope with none.
    run("net_install_director(get_squadron('raider_bows'), CUnitInstance.PANIC) net_install_director(nil, 1)");
    for (CUnitInstance* unit : squadron->getUnits()) {
        // A unit may have no director at all, so the pointer is tested first. The dead one passes
        // with none or with any other than panic.
        const bool panics = unit->getDirector() && unit->getDirector()->getType() == CUnitDirector::PANIC;
        EXPECT_EQ(panics, unit != dead) << unit->get_net_id();
    }
}

// A join that fails keeps this machine's game and session, and tells why once.
TEST_F(NetworkBindings, AFailedJoinLeavesTheGameAsItWas)
{
    CNetManager& manager = *CGame::instance()->getNetManager();
    // The manager is pointed at this port, so that joining this machine fails while connecting.
    // The former port is put back once the calls are done.
    const CLoopbackTcpPort refusing(false);
    ASSERT_NE(refusing.port, 0);
    const int gamePort = manager.port;
    manager.setPort(refusing.port);
    // With no LAN server found, every list index is out of range: 0 and -1 both give -2 and leave
    // no error text. A join by address fails with -1 and an error that can be read once, with
    // different texts for a refused connection and a name that is no address.
    ASSERT_TRUE(manager.getLanServers().empty());
    const CNetSession* before = &session();
    const size_t depth = CGame::instance()->getStateStack().size();
    expectCalls({
        {"net_request_join_to_server(0, false)", "-2", ""},
        {"net_request_join_to_server(-1, true)", "-2", ""},
        {"net_get_last_error()", "", ""},
        {"net_request_join_to_server('127.0.0.1', false)", "-1", ""},
        {"net_get_last_error()", "@ID_NET_CANNOT_CONNECT_TO_SERVER", ""},
        {"net_get_last_error()", "", ""},
        {"net_request_join_to_server('the castle', false)", "-1", ""},
        {"net_get_last_error()", "@ID_NET_NOT_A_SERVER_ADDRESS", ""},
    });
    manager.setPort(gamePort);
    // One more frame gives a session left waiting the chance to replace the current one, before
    // the pointer and the depth of the stack are compared.
    harness->runFrames(1);
    EXPECT_EQ(&session(), before);
    EXPECT_EQ(CGame::instance()->getStateStack().size(), depth);
    EXPECT_FALSE(manager.hasPendingSession());
}

// The player gives up his unit, side and domination point; the order reaches
// only players of a server, and an unknown user changes nothing.
TEST_F(NetworkBindings, AReloadOrderTakesThePlayersUnitAndSide)
{
    const int localUnit = session().getPlayer(0)->unitId;
    TNetPlayer remote;
    remote.userId = 3;
    session().addPlayer(remote);
    // The call passes -2 and not a unit's number, so the unit the player received is read back
    // from the session.
    ASSERT_TRUE(CSessionMessages::assignUnit(session(), 3, -2));
    const int remoteUnit = session().getPlayer(3)->unitId;
    // Unit, side and domination point all have to differ from -1 beforehand, because -1 is the
    // released value checked below.
    ASSERT_NE(remoteUnit, -1);
    session().setPlayerSide(3, 1);
    session().setPlayerDominationPoint(3, 0);
    // The unknown user comes first, while player 3 still holds everything, so the first case can
    // show that nothing of his changed.
    const struct {
        const char* call;
        int user;
        bool released;
    } cases[] = {
        {"force_user_to_reload_level(42)", 3, false},
        {"force_user_to_reload_level(3)", 3, true},
    };
    for (const auto& c : cases) {
        run(c.call);
        const TNetPlayer& player = *session().getPlayer(c.user);
        EXPECT_EQ(player.unitId, c.released ? -1 : remoteUnit) << c.call;
        EXPECT_EQ(player.side, c.released ? -1 : 1) << c.call;
        EXPECT_EQ(player.dpValue, c.released ? -1 : 0) << c.call;
    }
    // The unit itself stays in the army and goes over to an idle director.
    const CUnitInstance* freed = CArmyManager::current()->getUnit(remoteUnit);
    ASSERT_NE(freed->getDirector(), nullptr);
    EXPECT_EQ(freed->getDirector()->getType(), CUnitDirector::IDLE);
    EXPECT_EQ(session().getPlayer(0)->unitId, localUnit) << "the others keep theirs";
    session().removePlayer(3);
}

TEST_F(NetworkBindings, TheTagIsThisMachinesOwnPlayers)
{
    TNetPlayer other;
    other.userId = 5;
    session().addPlayer(other);
    int stamp = 0;
    // Brings the stamp up to date with the player just added, so the change reported further down
    // can only come from the new tag.
    session().takePlayersChange(stamp);
    run("change_player_tag_id(7)");
    EXPECT_EQ(session().getPlayer(0)->tagId, 7);
    EXPECT_EQ(session().getPlayer(5)->tagId, -1);
    EXPECT_EQ(session().getPlayer(0)->userId, 0) << "the user id stays";
    EXPECT_TRUE(session().takePlayersChange(stamp));
    session().removePlayer(5);
}

// The scripts' aliases are the network manager's table; the file they write
// reads back the same, names with quotes and markup included, and a file
// that cannot be read leaves the table as it was.
TEST_F(NetworkBindings, AliasesFromScriptsAndTheirFiles)
{
    CIPAliases& aliases = CGame::instance()->getNetManager()->getIpAliases();
    // A copy, because the test empties and refills the live table that the reference above leads
    // to.
    const CIPAliases::TTable before = aliases.getTable();
    for (const std::string& name : aliases.names())
        aliases.remove(name);
    const CScratchFolder folder("bindings_aliases");
    // The text breaks off inside a tag, which gives the parser error expected below.
    folder.write("broken.xml", "<ip_aliases><ip_alias name=\"x\"");
    const std::string file = "'" + folder.path + "aliases.txt'";
    // Joins the names with commas, so one row checks both which aliases exist and their order.
    run("function alias_names() local names = {} for name in get_aliases():get_strings() do "
        "names[#names + 1] = name end return table.concat(names, ',') end");
    // Adding 'zed' again replaces its address, and deleting an unknown name is silent. 'Bob' is
    // listed first although added second. The file is written before 'zed' is deleted, so reading
    // it has to bring 'zed' back. The broken and the absent file each warn, and the last row shows
    // the names unchanged after both.
    expectCalls({
        {"(add_alias('zed', '127.0.0.3'))", "", ""},
        {"(add_alias('Bob \"box\" <&>', '127.0.0.5'))", "", ""},
        {"(add_alias('zed', '127.0.0.4'))", "", ""},
        {"alias_names()", "Bob \"box\" <&>,zed", ""},
        {"get_ip_by_alias('zed')", "127.0.0.4", ""},
        {"get_ip_by_alias('nobody')", "", ""},
        {"exists_alias('nobody')", "false", ""},
        {"(write_alias(" + file + "))", "", ""},
        {"(delete_alias('zed'))", "", ""},
        {"(delete_alias('nobody'))", "", ""},
        {"exists_alias('zed')", "false", ""},
        {"(read_alias(" + file + "))", "", ""},
        {"alias_names()", "Bob \"box\" <&>,zed", ""},
        {"get_ip_by_alias('Bob \"box\" <&>')", "127.0.0.5", ""},
        {"(read_alias('" + folder.path + "broken.xml'))", "",
         "XML Parser error 'unclosed token' at line 1 when processing input stream( " + folder.path + "broken.xml )\n"},
        {"(read_alias('" + folder.path + "missing.xml'))", "", "XML File " + folder.path + "missing.xml not found"},
        {"alias_names()", "Bob \"box\" <&>,zed", ""},
    });
    // Empties the table before refilling it from the copy, since setting the old entries alone
    // would leave the test's names among them.
    for (const std::string& name : aliases.names())
        aliases.remove(name);
    for (const auto& [name, address] : before)
        aliases.set(name, address);
}
