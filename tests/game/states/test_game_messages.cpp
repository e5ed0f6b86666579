// Game messages as they arrive: each kind's payload read from bytes made by
// hand, messages cut short or of unknown kinds, ids this machine does not
// know, and what the playing state does with each message.
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/NetStatus.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/items/ItemManager.h"
#include "game/items/ItemStatus.h"
#include "game/orders/UnitOrders.h"
#include "game/behaviour/UnarmedController.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameMessages.h"
#include "game/states/GameState.h"
#include "game/states/GameStateStack.h"
#include "game/states/PlayingState.h"
#include "game/states/RestoreResourcesState.h"
#include "models/particles/KillingParticleSystem.h"
#include "net/NetSession.h"
#include "platform/Clock.h"
#include "scripting/LuaBindings.h"

namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// Writes down every handler call with the record it received.
class CRecordingState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "recording"; }

    void onUnitPosition(const TUnitPositionMessage& m) override
    {
        add(format("position %d %g %g", m.unitId, m.x, m.z));
    }
    void onChangeWeapon(const TChangeWeaponMessage& m) override
    {
        add(format("weapon %d %s", m.unitId, m.weaponName.c_str()));
    }
    void onUnitHit(const TUnitHitMessage& m) override
    {
        add(format("hit %d %d %d (%g %g %g) %g", m.attackerId, m.targetId, m.volumeIndex, m.point.x, m.point.y,
                   m.point.z, m.damage));
    }
    void onUnitRemoved(int unitId) override { add(format("removed %d", unitId)); }
    void onUnitVitalState(const TUnitVitalStateMessage& m) override
    {
        add(format("vital %d %g %g %d", m.unitId, m.life, m.mana, int(m.died)));
    }
    void onUnitEnemy(const TUnitEnemyMessage& m) override { add(format("enemy %d %d", m.unitId, m.enemyId)); }
    void onUnitStatus(const CNetStatus& s) override
    {
        add(format("status %d unit %d anim %d flags %d at %g %g yaw %d dest %d type %d target %d vehicle %d slot %d "
                   "progress %g fade %g",
                   s.kind, s.unitId, s.animation, s.flags, s.x, s.z, s.yaw, s.destinationYaw, s.yawType, s.targetId,
                   s.vehicleId, s.linkSlot, s.actionProgress, s.fadeOut));
    }
    void onPlayerInput(const TPlayerInputMessage& m) override
    {
        add(format("input %d flags %x yaw %u", m.playerId, m.input.flags, m.input.yaw));
    }
    void onActionFlag(const TActionFlagMessage& m) override
    {
        add(format("action %d %d %d", m.playerId, m.unitId, int(m.flag)));
    }
    void onAimOrder(const TAimOrderMessage& m) override
    {
        add(format("aim %d %d (%g %g %g)", m.unitId, m.targetId, m.aim.x, m.aim.y, m.aim.z));
    }
    void onCastSpell(const TCastSpellMessage& m) override { add(format("spell %d %s", m.unitId, m.spellName.c_str())); }
    void onRemoveTimedActions(const TRemoveTimedActionsMessage& m) override
    {
        add(format("remove actions %d %d", m.actionKind, m.argument));
    }
    void onPlayersAssigned() override { add("players assigned"); }
    void onConnectionLost() override { add("connection lost"); }
    void onServerTime(float t) override { add(format("server time %g", t)); }
    void onMessage71(int a, int b) override { add(format("marker %d %d", a, b)); }
    void onPlayerJoins(int playerId, bool late) override { add(format("joins %d %d", playerId, int(late))); }
    void onResynchronise() override { add("resynchronise"); }
    void onScript(int playerId, const std::string& code) override
    {
        add(format("script %d %s", playerId, code.c_str()));
    }
    void onItemStatus(const TItemStatus& s) override
    {
        add(format("item %d (%g %g %g) %s %s present %d remaining %d take %g unit %d side %d code %d", s.id,
                   s.position.x, s.position.y, s.position.z, s.coreName.c_str(), s.propName.c_str(), s.present,
                   s.remainingTime, s.takeTime, s.pickerId, s.side, s.code));
    }
    void onKillingParticleSystem(const TKillingParticleMessage& m) override
    {
        add(format("particles %d %d %d %d", m.kind, m.systemId, m.value, m.unitId));
    }
    void onServerPaused() override { add("paused"); }
    void onServerResumed() override { add("resumed"); }
    void onChatMessage(const TChatMessage& m) override
    {
        add(format("chat %d %d %s", m.senderId, m.target, m.text.c_str()));
    }
    void onUnhandledMessage(int kind) override { add(format("unhandled 0x%02X", kind)); }

    std::vector<std::string> calls;

private:
    void add(const std::string& call) { calls.push_back(call); }
};

class CNetUnit : public CUnitInstance {
public:
    explicit CNetUnit(int id) { setNetId(id); }
    bool has_died() const override { return dead; }
    void setDied(bool died) override { dead = died; }
    void installDirector(int kind) override { directors.push_back(kind); }
    CHumanDirector* getHumanDirector() override { return humanDirector; }
    CWeaponController* getWeaponController() override { return weapon; }
    CUnitInstance* getActingBody() override { return vehicle ? vehicle : this; }
    bool request_change_weapon(const std::string& name) override
    {
        weaponsTaken.push_back(name);
        return true;
    }

    bool dead = false;
    std::vector<std::string> weaponsTaken;
    std::vector<int> directors;
    CHumanDirector* humanDirector = nullptr;
    CWeaponController* weapon = nullptr;
    CUnitInstance* vehicle = nullptr;
};

class CRecordingWeapon : public CUnarmedController {
public:
    void setTargetPoint(const TPoint& point, CSpatialElem* object) override
    {
        const CUnitInstance* target = dynamic_cast<CUnitInstance*>(object);
        calls.push_back(format("aim %d (%g %g %g)", target ? target->get_net_id() : -1, point.x, point.y, point.z));
    }
    void selectSpell(const std::string& spellName) override { calls.push_back("cast " + spellName); }
    std::vector<std::string> calls;
};

// A session that keeps what it sends to one player's stream.
class CRecordingSession : public CNetSession {
public:
    explicit CRecordingSession(bool client) : client(client) {}
    bool isClient() const override { return client; }
    void sendToPlayer(int userId, const std::vector<uint8_t>& bytes) override
    {
        sent.push_back({userId, bytes});
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> sent;

private:
    bool client;
};

const int kUnknownUnit = 40;
const int kUnknownPlayer = 9;

class GameMessagesTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        army = game->getArmyManager();
        for (int id : {2, 3, 7})
            army->setUnit(id, &units[id]);
        session().setOwnUserId(1);
        for (int id : {1, 4}) {
            TNetPlayer player;
            player.userId = id;
            player.name = id == 1 ? "Aldric" : "Brenna";
            session().addPlayer(player);
        }
    }

    CNetSession& session() { return *game->getSession(); }

    int receive(CGameState& state, const std::vector<uint8_t>& bytes)
    {
        session().getIncoming() = bytes;
        return state.processNetworkMessages(0);
    }

    CArmyManager* army = nullptr;
    CNetUnit units[8] = {CNetUnit(0), CNetUnit(1), CNetUnit(2), CNetUnit(3),
                         CNetUnit(4), CNetUnit(5), CNetUnit(6), CNetUnit(7)};
};

struct TPayloadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* call; // "" when the message is read and nothing is called
};

std::vector<TPayloadCase> payloadCases()
{
    const std::vector<uint8_t> input = CBytes().i16(0).i16(0).i16(0).i16(0).i32(0x00100006).i16(0x8000).i16(1).bytes;
    return {
        {"unit position", CBytes().u8(0x10).i16(3).f32(1.5f).f32(-2.0f).bytes, "position 3 1.5 -2"},
        {"weapon", CBytes().u8(0x11).i32(7).str("halberd").bytes, "weapon 7 halberd"},
        {"hit", CBytes().u8(0x12).i16(-1).i16(2).u8(4).f32(1).f32(2).f32(3).f32(35.5f).bytes,
         "hit -1 2 4 (1 2 3) 35.5"},
        {"hit on no bone volume", CBytes().u8(0x12).i16(7).i16(2).u8(0xFF).f32(1).f32(2).f32(3).f32(8).bytes,
         "hit 7 2 -1 (1 2 3) 8"},
        {"unit removed", CBytes().u8(0x13).i16(7).bytes, "removed 7"},
        {"vital state", CBytes().u8(0x14).i16(3).f32(42.5f).f32(10).u8(1).bytes, "vital 3 42.5 10 1"},
        {"enemy", CBytes().u8(0x15).i16(3).i32(-1).bytes, "enemy 3 -1"},
        {"status 1: standing", CBytes().u8(0x21).i16(2).u8(5).u8(1).f32(4).f32(8).i16(16384).i16(2).i16(-1).bytes,
         "status 1 unit 2 anim 5 flags 1 at 4 8 yaw 16384 dest 0 type 2 target -1 vehicle -1 slot 0 progress 0 fade 0"},
        {"status 2: walking", CBytes().u8(0x22).i16(2).u8(1).u8(0).f32(-4).f32(9).i16(-300).i16(3).i16(7).bytes,
         "status 2 unit 2 anim 1 flags 0 at -4 9 yaw 0 dest -300 type 3 target 7 vehicle -1 slot 0 progress 0 fade 0"},
        {"status 3: riding, destination yaw unaligned",
         CBytes().u8(0x23).i16(3).u8(2).u8(0).i16(7).u8(1).i16(1234).bytes,
         "status 3 unit 3 anim 2 flags 0 at 0 0 yaw 0 dest 1234 type 0 target -1 vehicle 7 slot 1 progress 0 fade 0"},
        {"status 4: acting",
         CBytes().u8(0x24).i16(3).u8(9).u8(0).f32(1).f32(2).i16(100).i16(2).f32(0.5f).i16(-5).bytes,
         "status 4 unit 3 anim 9 flags 0 at 1 2 yaw 100 dest -5 type 0 target 2 vehicle -1 slot 0 progress 0.5 fade 0"},
        {"status 5: free running", CBytes().u8(0x25).i16(3).u8(3).u8(0).f32(6).f32(7).i16(10).i16(20).bytes,
         "status 5 unit 3 anim 3 flags 0 at 6 7 yaw 10 dest 20 type 0 target -1 vehicle -1 slot 0 progress 0 fade 0"},
        {"status 6: riding and acting", CBytes().u8(0x26).i16(3).u8(4).u8(1).i16(-77).i16(7).f32(0.25f).bytes,
         "status 6 unit 3 anim 4 flags 1 at 0 0 yaw -77 dest 0 type 0 target 7 vehicle -1 slot 0 progress 0.25 fade 0"},
        {"status 7: action fading", CBytes().u8(0x27).i16(3).u8(0).u8(0).f32(0.3f).bytes,
         "status 7 unit 3 anim 0 flags 0 at 0 0 yaw 0 dest 0 type 0 target -1 vehicle -1 slot 0 progress 0 fade 0.3"},
        {"player input", CBytes().u8(0x30).i32(4).raw(input).bytes, "input 4 flags 100006 yaw 32768"},
        {"action flag for this machine", CBytes().u8(0x32).i32(1).i16(3).u8(1).bytes, "action 1 3 1"},
        {"action flag for another machine", CBytes().u8(0x32).i32(4).i16(3).u8(1).bytes, ""},
        {"aim order", CBytes().u8(0x33).i16(3).i16(-1).f32(10).f32(0).f32(-10).bytes, "aim 3 -1 (10 0 -10)"},
        {"spell", CBytes().u8(0x34).i16(2).str("fireball").bytes, "spell 2 fireball"},
        {"remove timed actions", CBytes().u8(0x35).u8(2).i32(3).bytes, "remove actions 2 3"},
        {"player joins", CBytes().u8(0x40).i32(4).bytes, "joins 4 0"},
        {"server time", CBytes().u8(0x44).f32(12.5f).bytes, "server time 12.5"},
        {"time marker", CBytes().u8(0x47).i32(5).i32(6).bytes, "marker 5 6"},
        {"player joins late", CBytes().u8(0x4A).i32(4).bytes, "joins 4 1"},
        {"resynchronise this machine", CBytes().u8(0x4B).i32(1).bytes, "resynchronise"},
        {"resynchronise another machine", CBytes().u8(0x4B).i32(4).bytes, ""},
        {"script", CBytes().u8(0x50).i32(-1).str("x = 1").bytes, "script -1 x = 1"},
        {"item status",
         CBytes().u8(0x70).i32(6).f32(1).f32(2).f32(3).str("banner").str("axe").u8(1).i32(40).f32(0.5f).i16(7).i32(1)
             .i32(0).bytes,
         "item 6 (1 2 3) banner axe present 1 remaining 40 take 0.5 unit 7 side 1 code 0"},
        {"killing particles", CBytes().u8(0x80).i32(2).i32(11).i32(4).i16(3).bytes, "particles 2 11 4 3"},
        {"server paused", CBytes().u8(0x90).i32(0).bytes, "paused"},
        {"server resumed", CBytes().u8(0x91).i32(1).bytes, "resumed"},
        {"chat", CBytes().u8(0xA0).i32(4).i32(-2).str("hold the ford").bytes, "chat 4 -2 hold the ford"},
        {"block length", CBytes().u8(0xB0).u8(1).u8(2).u8(3).bytes, ""},
    };
}

TEST_F(GameMessagesTest, EachKindsPayloadIsReadFieldByFieldAndCutShortDropsTheRest)
{
    const std::vector<uint8_t> after = CBytes().u8(0x44).f32(99.0f).bytes;
    for (const TPayloadCase& c : payloadCases()) {
        SCOPED_TRACE(c.name);
        CRecordingState state;
        const std::vector<uint8_t> whole = CBytes().raw(c.bytes).raw(after).bytes;
        EXPECT_EQ(receive(state, whole), 2);
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call, "server time 99"} : std::vector<std::string>{"server time 99"};
        EXPECT_EQ(state.calls, expected);
        EXPECT_TRUE(session().getIncoming().empty());

        // Without its last byte the message is cut short: nothing is called
        // and the rest of the data is not read as messages.
        CWarningRecorder warnings;
        CRecordingState cut;
        std::vector<uint8_t> shortened(c.bytes.begin(), c.bytes.end() - 1);
        EXPECT_EQ(receive(cut, shortened), 0);
        EXPECT_TRUE(cut.calls.empty());
        EXPECT_EQ(warnings.warnings().size(), 1u);
        EXPECT_TRUE(warnings.any("cut short"));
        EXPECT_TRUE(session().getIncoming().empty());
    }
}

TEST_F(GameMessagesTest, AnUnknownKindIsCountedHandedOnAndEndsTheBuffer)
{
    CWarningRecorder warnings;
    CRecordingState state;
    const std::vector<uint8_t> bytes = CBytes().u8(0x44).f32(1).u8(0x16).u8(0x44).f32(2).u8(0x44).f32(3).bytes;
    EXPECT_EQ(receive(state, bytes), 1);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"server time 1", "unhandled 0x16"}));
    EXPECT_EQ(session().getUnhandledMessageCount(), 1);
    ASSERT_EQ(warnings.warnings().size(), 1u);
    EXPECT_TRUE(warnings.any("unknown kind 0x16")) << warnings.warnings()[0];
    EXPECT_TRUE(session().getIncoming().empty()) << "the bytes after it are never read as messages";
}

TEST_F(GameMessagesTest, MessagesAboutUnknownUnitsOrPlayersAreLoggedAndIgnored)
{
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"position", CBytes().u8(0x10).i16(kUnknownUnit).f32(0).f32(0).bytes},
        {"negative unit", CBytes().u8(0x13).i16(-1).bytes},
        {"weapon", CBytes().u8(0x11).i32(kUnknownUnit).str("axe").bytes},
        {"weapon, a known unit in the low 16 bits", CBytes().u8(0x11).i32(0x00050007).str("axe").bytes},
        {"hit target", CBytes().u8(0x12).i16(2).i16(kUnknownUnit).u8(0).f32(0).f32(0).f32(0).f32(1).bytes},
        {"vital state", CBytes().u8(0x14).i16(kUnknownUnit).f32(1).f32(1).u8(0).bytes},
        {"status", CBytes().u8(0x21).i16(kUnknownUnit).u8(0).u8(0).f32(0).f32(0).i16(0).i16(0).i16(-1).bytes},
        {"input", CBytes().u8(0x30).i32(kUnknownPlayer).raw(std::vector<uint8_t>(16)).bytes},
        {"spell", CBytes().u8(0x34).i16(kUnknownUnit).str("fireball").bytes},
        {"joins", CBytes().u8(0x40).i32(kUnknownPlayer).bytes},
        {"script target", CBytes().u8(0x50).i32(kUnknownPlayer).str("x = 1").bytes},
        {"chat sender", CBytes().u8(0xA0).i32(kUnknownPlayer).i32(-1).str("hi").bytes},
        {"leaves", CBytes().u8(0x42).i32(kUnknownPlayer).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CWarningRecorder warnings;
        CRecordingState state;
        EXPECT_EQ(receive(state, CBytes().raw(c.second).u8(0x44).f32(5).bytes), 2) << "read, then the next one";
        EXPECT_EQ(state.calls, std::vector<std::string>{"server time 5"});
        EXPECT_EQ(warnings.warnings().size(), 1u);
        EXPECT_TRUE(warnings.any("unknown")) << (warnings.warnings().empty() ? "" : warnings.warnings()[0]);
    }
    EXPECT_EQ(session().getPlayers().size(), 2u) << "nobody left";
}

TEST_F(GameMessagesTest, APositionOutsideTheWorldIsLoggedAndIgnored)
{
    for (const float x : {1e30f, -10000.5f, std::numeric_limits<float>::quiet_NaN()}) {
        CWarningRecorder warnings;
        CRecordingState state;
        EXPECT_EQ(receive(state, CBytes().u8(0x10).i16(3).f32(x).f32(0).u8(0x44).f32(5).bytes), 2);
        EXPECT_EQ(state.calls, std::vector<std::string>{"server time 5"}) << x;
        EXPECT_TRUE(warnings.any("Network message 0x10 about unit 3 carries values out of range: ignored")) << x;
    }
}

TEST_F(GameMessagesTest, ConnectionLostStopsTheReadingAndALoadingStateTakesOneMessagePerCall)
{
    CRecordingState state;
    const std::vector<uint8_t> bytes = CBytes().u8(0x43).u8(0x44).f32(1).bytes;
    EXPECT_EQ(receive(state, bytes), 1);
    EXPECT_EQ(state.calls, std::vector<std::string>{"connection lost"});
    EXPECT_EQ(session().getIncoming().size(), 5u) << "the rest waits";

    class COneAtATime : public CRecordingState {
        bool stopAfterEachMessage() const override { return true; }
    } loading;
    session().getIncoming() = CBytes().u8(0x44).f32(1).u8(0x44).f32(2).bytes;
    EXPECT_EQ(loading.processNetworkMessages(0), 1);
    EXPECT_EQ(loading.processNetworkMessages(0), 1);
    EXPECT_EQ(loading.calls, (std::vector<std::string>{"server time 1", "server time 2"}));
}

// An 80-byte player record as the server lays it out.
std::vector<uint8_t> playerRecord(int userId, int unitId, const std::string& name, bool joined)
{
    CBytes record;
    record.i32(userId).i32(userId).i32(unitId);
    std::vector<uint8_t> nameField(16, 0);
    std::copy(name.begin(), name.end(), nameField.begin());
    record.raw(nameField).f32(3.5f).i32(2).i32(1).u8(0).u8(0).u8(0).u8(0).i32(-1).i32(0).i32(0);
    record.raw(std::vector<uint8_t>(16, 0)).u8(joined ? 1 : 0).u8(0).u8(0).u8(0).f32(8.0f);
    EXPECT_EQ(record.bytes.size(), 80u);
    return record.bytes;
}

TEST_F(GameMessagesTest, ThePlayerListReplacesTheSessionsPlayers)
{
    CWarningRecorder warnings;
    CRecordingState state;
    const std::vector<uint8_t> bytes = CBytes()
                                           .u8(0x41)
                                           .i32(2)
                                           .raw(playerRecord(1, 3, "Aldric", true))
                                           .raw(playerRecord(6, kUnknownUnit, "Cedric the Bold!", false))
                                           .bytes;
    EXPECT_EQ(receive(state, bytes), 1);
    EXPECT_EQ(state.calls, std::vector<std::string>{"players assigned"});
    ASSERT_EQ(session().getPlayers().size(), 2u);
    EXPECT_EQ(session().getPlayer(4), nullptr) << "the list replaces the old one";
    const TNetPlayer& first = *session().getPlayer(1);
    EXPECT_EQ(first.unitId, 3);
    EXPECT_EQ(first.name, "Aldric");
    EXPECT_FLOAT_EQ(first.joinTime, 3.5f);
    EXPECT_EQ(first.state, 2);
    EXPECT_EQ(first.side, 1);
    EXPECT_TRUE(first.playing);
    EXPECT_FLOAT_EQ(first.lastHeardTime, 8.0f);
    const TNetPlayer& second = *session().getPlayer(6);
    EXPECT_EQ(second.name, "Cedric the Bold") << "at most 15 characters";
    EXPECT_EQ(second.unitId, -1) << "an unknown unit is none";
    EXPECT_TRUE(warnings.any("unknown unit"));

    // A count that claims more records than came is cut short.
    CRecordingState cut;
    EXPECT_EQ(receive(cut, CBytes().u8(0x41).i32(3).raw(playerRecord(1, 3, "Aldric", true)).bytes), 0);
    EXPECT_EQ(session().getPlayers().size(), 2u);
    EXPECT_EQ(receive(cut, CBytes().u8(0x41).i32(-1).bytes), 0);
    EXPECT_TRUE(cut.calls.empty());
}

TEST_F(GameMessagesTest, APlayerLeavingFreesHisUnitOnAServerAndIsOnlyForgottenOnAClient)
{
    game->runScript("left = ''; function get_unit_by_id(id) return 'unit ' .. id end "
                    "function on_player_leaves_game(unit) left = left .. tostring(unit) end");
    session().getPlayer(4)->unitId = 3;
    session().getPlayer(4)->playing = true;
    units[3].setEnemy(&units[2]);
    CRecordingState state;
    receive(state, CBytes().u8(0x42).i32(4).bytes);
    EXPECT_EQ(session().getPlayer(4), nullptr);
    EXPECT_EQ(units[3].getEnemy(), nullptr);
    EXPECT_EQ(units[3].directors, std::vector<int>{CNetSession::kIdleDirector});
    game->getScripter()->runQueuedScripts();
    EXPECT_EQ(game->getScripter()->evaluate("return left", "test"), "unit 3");

    auto* client = new CRecordingSession(true);
    TNetPlayer player;
    player.userId = 4;
    player.unitId = 2;
    player.playing = true;
    client->addPlayer(player);
    game->setSession(client);
    receive(state, CBytes().u8(0x42).i32(4).bytes);
    EXPECT_EQ(client->getPlayer(4), nullptr);
    EXPECT_TRUE(units[2].directors.empty()) << "a client only forgets the player";
}

TEST_F(GameMessagesTest, SessionQueriesAnswerOnThePlayersOwnStream)
{
    auto* server = new CRecordingSession(false);
    for (int id : {0, 4}) {
        TNetPlayer player;
        player.userId = id;
        server->addPlayer(player);
    }
    server->setOwnUserId(0);
    game->setSession(server);
    CRecordingState state;
    receive(state, CBytes().u8(0x62).i32(4).bytes);
    server->getPlayer(0)->playing = true;
    receive(state, CBytes().u8(0x62).i32(4).u8(0x4C).i32(4).bytes);
    ASSERT_EQ(server->sent.size(), 2u);
    EXPECT_EQ(server->sent[0].first, 4);
    EXPECT_EQ(server->sent[0].second, CBytes().i32(100).bytes) << "not in the level yet";
    EXPECT_EQ(server->sent[1].second, CBytes().i32(99).bytes);
    EXPECT_GT(server->getPlayer(4)->lastHeardTime, 0.0f);

    // A unit for a player: a known one, the next free one, an unknown one.
    receive(state, CBytes().u8(0x31).i32(4).i32(7).bytes);
    EXPECT_EQ(server->getPlayer(4)->unitId, 7);
    EXPECT_EQ(units[7].directors, std::vector<int>{CNetSession::kHumanDirector});
    receive(state, CBytes().u8(0x31).i32(0).i32(-2).bytes);
    EXPECT_EQ(server->getPlayer(0)->unitId, 2) << "the first unit nobody controls";
    CWarningRecorder warnings;
    receive(state, CBytes().u8(0x31).i32(4).i32(kUnknownUnit).bytes);
    EXPECT_EQ(server->getPlayer(4)->unitId, 7);
    EXPECT_TRUE(warnings.any("unknown unit"));
}

// A client paused by its server reads one message a frame and goes on when
// the server resumes.
TEST_F(GameMessagesTest, APausedClientWaitsForTheServerOneMessageAFrame)
{
    game->setSession(new CRecordingSession(true));
    CGameStateStack& stack = game->getStateStack();
    auto* below = new CRecordingState();
    stack.push(below);
    stack.push(new CRestoreResourcesState(below->getKind()));
    session().getIncoming() = CBytes().u8(0x44).f32(1).u8(0x91).i32(1).bytes;
    TRenderContext context;
    stack.top()->update(context);
    EXPECT_EQ(stack.top()->getName(), std::string("restore_resources"));
    EXPECT_EQ(session().getIncoming().size(), 5u) << "one message a frame";
    stack.top()->update(context);
    EXPECT_EQ(stack.top(), below) << "the server resumed";
    EXPECT_TRUE(below->calls.empty()) << "the state below is told nothing new";
}

class PlayingStateMessagesTest : public GameMessagesTest {
protected:
    void SetUp() override
    {
        GameMessagesTest::SetUp();
        playingState = std::make_unique<CPlayingState>("data/Levels/demo/", "");
        playing = playingState.get();
    }

    std::unique_ptr<CPlayingState> playingState;
    CPlayingState* playing = nullptr;
};

TEST_F(PlayingStateMessagesTest, UnitMessagesChangeTheUnits)
{
    units[3].set_position(TPoint(0, 5, 0));
    units[2].setEnemy(&units[7]);
    CRecordingWeapon weapon, vehicleWeapon;
    units[3].weapon = &weapon;
    units[7].weapon = &vehicleWeapon;
    const std::vector<uint8_t> bytes = CBytes()
                                           .u8(0x10).i16(3).f32(1.5f).f32(-2.0f)
                                           .u8(0x11).i32(3).str("halberd")
                                           .u8(0x12).i16(2).i16(3).u8(1).f32(0).f32(0).f32(0).f32(30)
                                           .u8(0x14).i16(7).f32(55).f32(12).u8(1)
                                           .u8(0x15).i16(2).i32(-1)
                                           .u8(0x15).i16(3).i32(7)
                                           .u8(0x32).i32(1).i16(3).u8(1)
                                           .u8(0x33).i16(3).i16(2).f32(1).f32(2).f32(3)
                                           .u8(0x34).i16(3).str("frost")
                                           .u8(0x13).i16(2)
                                           .bytes;
    EXPECT_EQ(receive(*playing, bytes), 10);
    const TPoint placed = units[3].get_position();
    EXPECT_EQ(std::vector<float>({placed.x, placed.y, placed.z}), std::vector<float>({1.5f, 0.0f, -2.0f}))
        << "on the ground (no terrain here: height 0)";
    EXPECT_EQ(units[3].weaponsTaken, std::vector<std::string>{"halberd"});
    EXPECT_FLOAT_EQ(units[3].getLife(), 70.0f);
    EXPECT_FLOAT_EQ(units[7].getLife(), 55.0f);
    EXPECT_FLOAT_EQ(units[7].getMana(), 12.0f);
    EXPECT_TRUE(units[7].dead);
    EXPECT_EQ(units[2].getEnemy(), nullptr);
    EXPECT_EQ(units[3].getEnemy(), nullptr) << "a dead enemy is not taken";
    EXPECT_TRUE(weapon.getActionFlag());
    EXPECT_EQ(weapon.calls, (std::vector<std::string>{"aim 2 (1 2 3)", "cast frost"}));
    EXPECT_FALSE(units[2].isVisible());
    EXPECT_TRUE(units[2].is_in_valhalla());

    // A rider aims through the vehicle that carries him.
    units[3].vehicle = &units[7];
    receive(*playing, CBytes().u8(0x33).i16(3).i16(-1).f32(4).f32(5).f32(6).bytes);
    EXPECT_EQ(vehicleWeapon.calls, std::vector<std::string>{"aim -1 (4 5 6)"});

    // Status records: kept by the unit, refused for a unit in Valhalla.
    CWarningRecorder warnings;
    std::vector<std::string> network;
    setNetworkLogHandler([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &network);
    units[3].countIdleInput();
    receive(*playing, CBytes().u8(0x25).i16(3).u8(3).u8(0).f32(6).f32(7).i16(10).i16(20)
                          .u8(0x25).i16(2).u8(3).u8(0).f32(6).f32(7).i16(10).i16(20).bytes);
    setNetworkLogHandler(nullptr, nullptr);
    EXPECT_EQ(units[3].getNetStatus().kind, CNetStatus::FREE_RUNNING);
    EXPECT_FLOAT_EQ(units[3].getNetStatus().z, 7.0f);
    EXPECT_EQ(units[3].getIdleInputCounter(), 0);
    EXPECT_EQ(units[2].getNetStatus().kind, CNetStatus::NONE);
    EXPECT_EQ(network, std::vector<std::string>{"CNetStatus received for a unit in Valhalla"});
}

TEST_F(PlayingStateMessagesTest, InputReachesTheHumanDirectorAndTheWatchedPlayer)
{
    CPlayerControlDirector director;
    units[3].humanDirector = &director;
    session().getPlayer(4)->unitId = 3;
    playing->setWatchedPlayerId(4);
    TInputActions held;
    held.moveY = 1.0f;
    TNetInput packed;
    packed.pack(held);
    const TNetInput::TBytes input = packed.toBytes();
    receive(*playing, CBytes().u8(0x30).i32(4).raw(std::vector<uint8_t>(input.begin(), input.end())).bytes);
    EXPECT_GT(director.getInputState().moveY, 0.99f);
    EXPECT_GT(playing->getRemoteInput().moveY, 0.99f);

    // Input of a player without a human director changes no director.
    CPlayerControlDirector other;
    units[2].humanDirector = &other;
    receive(*playing, CBytes().u8(0x30).i32(1).raw(std::vector<uint8_t>(input.begin(), input.end())).bytes);
    EXPECT_EQ(other.getInputState().moveY, 0.0f);
}

TEST_F(PlayingStateMessagesTest, ChatLinesCarryTheSendersSideColourAndSideMessagesStayOnTheirSide)
{
    army->createSide("north", TSideDef{"", 0xFF2040C0u, "", 0.0f});
    army->createSide("south", TSideDef{"", 0xFFC04020u, "", 0.0f});
    units[2].setSide(0);
    units[3].setSide(1);
    session().getPlayer(4)->unitId = 2;
    session().getPlayer(1)->unitId = 3;
    auto chat = [](int sender, int target, const std::string& text) {
        return CBytes().u8(0xA0).i32(sender).i32(target).str(text).bytes;
    };
    session().loopBack(false);
    receive(*playing, chat(4, -1, "to everybody"));
    receive(*playing, chat(4, -2, "north only"));
    receive(*playing, chat(1, -2, "south only"));
    session().getPlayer(4)->unitId = -1;
    receive(*playing, chat(4, -1, "no unit"));
    EXPECT_EQ(playing->getChatLines(),
              (std::vector<std::string>{"#ff2040c0#to everybody", "#ffc04020#south only", "#ff000000#no unit"}));
}

TEST_F(PlayingStateMessagesTest, KillingParticleSystemsFollowTheServer)
{
    CKillingParticleSystem system(5);
    for (int i = 0; i < 3; ++i)
        system.add_particle(CKillingParticle());
    auto command = [](int kind, int systemId, int value, int unitId) {
        return CBytes().u8(0x80).i32(kind).i32(systemId).i32(value).i16(unitId).bytes;
    };
    CWarningRecorder warnings;
    receive(*playing, command(1, 5, 12, -1));
    EXPECT_TRUE(system.isStarted());
    EXPECT_EQ(system.getGenerationCount(), 12);
    EXPECT_EQ(system.getGenerationPeriod(), 0.0f);
    receive(*playing, command(0, 5, 1, -1));
    EXPECT_EQ(system.getParticles().size(), 2u);
    receive(*playing, command(2, 5, 0, 3));
    ASSERT_EQ(system.getPendingHits().size(), 1u);
    EXPECT_EQ(system.getPendingHits()[0], std::make_pair(static_cast<CUnitInstance*>(&units[3]), 0));
    EXPECT_TRUE(warnings.warnings().empty());

    const struct {
        std::vector<uint8_t> bytes;
        const char* warning;
    } refused[] = {
        {command(0, 5, 2, -1), "Server request to delete a non-existing particle 2"},
        {command(2, 5, 9, 3), "Server request to hit a unit with a non-existing magic particle 9"},
        {command(2, 5, 0, kUnknownUnit), "Network message 0x80 about unknown unit 40 ignored"},
        {command(1, 77, 3, -1), "Particle System Msg received for undefined kps 77"},
    };
    for (const auto& c : refused) {
        warnings.clear();
        receive(*playing, c.bytes);
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
    }
    EXPECT_EQ(system.getParticles().size(), 2u);
    EXPECT_EQ(system.getPendingHits().size(), 1u);
}

TEST_F(PlayingStateMessagesTest, ThePlayerListGivesThePlayersTheirUnits)
{
    game->runScript("controlled = '' function get_unit_by_id(id) return id end "
                    "function on_player_starts_controlling_unit(unit) controlled = controlled .. unit end");
    receive(*playing, CBytes()
                          .u8(0x41)
                          .i32(2)
                          .raw(playerRecord(1, 3, "Aldric", true))
                          .raw(playerRecord(4, 7, "Brenna", true))
                          .bytes);
    EXPECT_EQ(units[3].directors, std::vector<int>{CNetSession::kHumanDirector});
    EXPECT_EQ(units[7].directors, std::vector<int>{CNetSession::kHumanDirector});
    game->getScripter()->runQueuedScripts();
    EXPECT_EQ(game->getScripter()->evaluate("return controlled", "test"), "3") << "only this machine's unit";
}

TEST_F(PlayingStateMessagesTest, AGameStatusRequestIsAnsweredWithTheCompressedDocumentWhichTheClientLoads)
{
    std::istringstream missions("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\"/></missions>");
    game->getMissionManager()->readFromStream(missions);
    game->getMissionManager()->getMission("hold_the_ford")->set_active(true);
    session().loopBack(true);
    receive(*playing, CBytes().u8(0x45).i32(4).bytes);
    session().loopBack(false);
    const std::vector<uint8_t> answer = session().getIncoming();
    ASSERT_GT(answer.size(), 17u);
    EXPECT_EQ(answer[0], 0x46);
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 1, answer.begin() + 5), CBytes().i32(4).bytes) << "for player 4";
    EXPECT_EQ(std::string(answer.begin() + 17, answer.begin() + 21), "COMP");

    game->getMissionManager()->getMission("hold_the_ford")->set_active(false);
    CWarningRecorder warnings;
    EXPECT_GE(playing->processNetworkMessages(0), 1);
    EXPECT_TRUE(game->getMissionManager()->getMission("hold_the_ford")->is_active()) << "the status was loaded";
    EXPECT_FALSE(warnings.any("status")) << "read whole, from the level it was written in";
}

TEST_F(PlayingStateMessagesTest, TheServersClockAndTheLevelsEndingMessages)
{
    receive(*playing, CBytes().u8(0x44).f32(10.0f).u8(0x44).f32(11.5f).bytes);
    EXPECT_FLOAT_EQ(playing->getLastServerTime(), 11.5f);
    EXPECT_FLOAT_EQ(playing->getServerTimeStep(), 1.5f);

    receive(*playing, CBytes().u8(0x43).bytes);
    EXPECT_TRUE(playing->hasLostConnection());
}

// The local input reaches the player's own unit at once on a server or local
// game and goes to the server from a client; either way only when it changed
// or the view turned by more than a thousandth of a radian.
TEST_F(PlayingStateMessagesTest, TheLocalInputGoesOutOnlyWhenItChanges)
{
    CPlayerControlDirector director;
    units[2].humanDirector = &director;
    session().getPlayer(1)->unitId = 2;
    TInputActions input;
    input.moveY = 1.0f;
    playing->sendLocalInput(input);
    EXPECT_GT(director.getInputState().moveY, 0.99f) << "applied here";

    auto* client = new CRecordingSession(true);
    game->setSession(client);
    client->setOwnUserId(1);
    client->selectChannel(CNetSession::kDatagramChannel);
    const struct {
        const char* what;
        std::function<void(TInputActions&)> change;
        bool sent;
    } frames[] = {
        {"the same input", [](TInputActions&) {}, false},
        {"a turn within the tolerance", [](TInputActions& state) { state.yaw += 0.0005f; }, false},
        {"a turn", [](TInputActions& state) { state.pitch += 0.01f; }, true},
        {"the look axes alone", [](TInputActions& state) { state.lookX = 0.5f; }, false},
        {"a button", [](TInputActions& state) { state.buttons[SLOT_COMMAND1].down = 1; }, true},
        {"the button held", [](TInputActions&) {}, false},
    };
    for (const auto& frame : frames) {
        frame.change(input);
        const size_t before = client->getOutput(CNetSession::kDatagramChannel).size();
        playing->sendLocalInput(input);
        const std::vector<uint8_t>& output = client->getOutput(CNetSession::kDatagramChannel);
        ASSERT_EQ(output.size() - before, frame.sent ? 21u : 0u) << frame.what;
        if (frame.sent) {
            EXPECT_EQ(std::vector<uint8_t>(output.begin() + long(before), output.begin() + long(before) + 5),
                      CBytes().u8(0x30).i32(1).bytes)
                << frame.what;
            TNetInput sent;
            ASSERT_TRUE(sent.fromBytes(output.data() + before + 5, 16));
            EXPECT_EQ(sent.testFlag(TNetInput::slotFlag(SLOT_COMMAND1)), input.buttons[SLOT_COMMAND1].down != 0);
        }
    }
}

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}

// The command buttons call their Lua handlers by the button's edges: the down
// handler with the unit orders' scan point and target, the hold handler once
// (at once, or after the quick click's time when there is a quick click),
// the up handler, and the quick click on a release that came soon enough or
// ends a button without hold handler.
TEST_F(PlayingStateMessagesTest, CommandButtonsCallTheirHandlersByTheButtonsEdges)
{
    CScripter& scripter = *game->getScripter();
    register_lua_bindings(scripter.getState());
    game->getUnitOrders()->setEndPoint(TPoint(1, 2, 3));
    const CTimer scale; // sets the counter's seconds per tick
    fakeNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(fakeCounter);
    const double frequency = double(platform::queryPerformanceFrequency());
    const int64_t start = fakeNow;

    const struct {
        const char* kind;
        const char* function;
        const char* logged;
    } kHandlers[] = {
        {"down", "on_button_down_command1", "'down(' .. p.x .. ',' .. p.y .. ',' .. p.z .. ',' .. tostring( t ) .. ') '"},
        {"hold", "on_hold_command1", "'hold '"},
        {"up", "on_button_up_command1", "'up '"},
        {"fast", "on_fast_click_command1", "'fast '"},
    };
    struct TStep {
        double at;
        bool down;
        const char* log;
    };
    const struct {
        const char* handlers;
        std::vector<TStep> steps;
    } cases[] = {
        {"down hold up",
         {{0.0, true, "down(1,2,3,nil) "},
          {0.05, true, "down(1,2,3,nil) hold "},
          {0.5, true, "down(1,2,3,nil) hold "},
          {0.6, false, "down(1,2,3,nil) hold up "}}},
        {"down hold up fast",
         {{0.0, true, "down(1,2,3,nil) "}, {0.1, true, "down(1,2,3,nil) "}, {0.15, false, "down(1,2,3,nil) up fast "}}},
        {"hold up fast", {{0.0, true, ""}, {0.1, true, ""}, {0.3, true, "hold "}, {0.35, false, "hold up "}}},
        {"up fast", {{0.0, true, ""}, {0.3, true, ""}, {0.4, false, "up fast "}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.handlers);
        const std::string handlers = test.handlers;
        std::string code = "log = '' ";
        for (const auto& handler : kHandlers) {
            const bool defined = (" " + handlers + " ").find(std::string(" ") + handler.kind + " ") != std::string::npos;
            code += std::string(handler.function) + " = " +
                    (defined ? std::string("function( p, t ) log = log .. ") + handler.logged + " end " : "nil ");
        }
        ASSERT_TRUE(scripter.runString(code, "test")) << code;
        TInputActions actions;
        for (const TStep& step : test.steps) {
            fakeNow = start + int64_t(step.at * frequency);
            actions.buttons[SLOT_COMMAND1].down = step.down ? 1 : 0;
            playing->updateCommands(actions, 0.0f);
            actions.storePrevious();
            scripter.runQueuedScripts();
            EXPECT_EQ(scripter.evaluate("return log", "test"), step.log) << "at " << step.at << " s";
        }
    }

    // With the troops out of command the buttons call nothing.
    scripter.runString("log = ''", "test");
    game->canCommandTroops = false;
    TInputActions pressed;
    pressed.buttons[SLOT_COMMAND1].down = 1;
    playing->updateCommands(pressed, 0.0f);
    scripter.runQueuedScripts();
    EXPECT_EQ(scripter.evaluate("return log", "test"), "");
    platform::setCounterOverride(nullptr);
}

// Every second while goals were activated and not yet counted by the scripts,
// the level hears of them.
TEST_F(PlayingStateMessagesTest, NewGoalsAreAnnouncedEachSecondUntilTheScriptsCountThem)
{
    CScripter& scripter = *game->getScripter();
    scripter.runString("announced = 0 function on_new_goals_added() announced = announced + 1 end", "test");
    CMissionManager& missions = *game->getMissionManager();
    std::istringstream document("<missions><timeout name=\"hold\" is_goal=\"true\"/>"
                                "<timeout name=\"side\"/></missions>");
    missions.readFromStream(document);
    const struct {
        const char* what;
        std::function<void()> before;
        const char* announced;
    } seconds[] = {
        {"nothing activated", [] {}, "0"},
        {"a mission that is no goal", [&] { missions.getMission("side")->set_active(true); }, "0"},
        {"a goal", [&] { missions.getMission("hold")->set_active(true); }, "1"},
        {"still uncounted", [] {}, "2"},
        {"counted by the scripts", [&] { missions.takeNewGoalsCount(); }, "2"},
    };
    for (const auto& second : seconds) {
        second.before();
        playing->onSecondElapsed(1.0f);
        scripter.runQueuedScripts();
        EXPECT_EQ(scripter.evaluate("return announced", "test"), second.announced) << second.what;
    }
}

} // namespace

// Under l_net_helpers every unit the server puts somewhere is marked with an
// "x" for two seconds.
TEST_F(PlayingStateMessagesTest, TheNetworkHelpersMarkWhereAUnitWasPut)
{
    CSequencer& sequencer = *playing->getSequencer();
    const std::vector<uint8_t> position = CBytes().u8(0x10).i16(3).f32(1.5f).f32(-2.0f).bytes;
    receive(*playing, position);
    EXPECT_EQ(sequencer.getActionCount(), 0u) << "no mark without the helpers";

    game->netHelpers = true;
    receive(*playing, position);
    game->netHelpers = false;
    ASSERT_EQ(sequencer.getActionCount(CTimedAction::SPACE_POSTFX), 1u);
    std::ostringstream status;
    sequencer.writeStatus(status);
    EXPECT_NE(status.str().find("new_timed_3d_message( \"x\", TPoint(1.5,0,-2)"), std::string::npos) << status.str();
    for (int step = 0; step < 7; ++step)
        sequencer.update(0.25f);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    sequencer.update(0.5f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(PlayingStateMessagesTest, ItemStatusesChangeTheItemsOnAClientAndNeverOnTheServer)
{
    CItemManager& items = *game->getItemManager();
    std::istringstream definitions("<items><item_def name=\"banner\" time_to_take=\"2\"/></items>");
    ASSERT_TRUE(items.parse(definitions, "items"));
    const std::vector<uint8_t> status = CBytes().u8(0x70).i32(0).f32(1).f32(0).f32(2).str("banner").str("").u8(1)
                                            .i32(0).f32(0).i16(3).i32(1).i32(0).bytes;
    CWarningRecorder warnings;
    receive(*playing, status);
    EXPECT_EQ(items.getItemCount(), 0);
    EXPECT_TRUE(warnings.any("Item status from a peer ignored"));

    game->setSession(new CRecordingSession(true));
    receive(*playing, status);
    ASSERT_EQ(items.getItemCount(), 1);
    EXPECT_EQ(items.getItem(0)->get_side(), 1);
    EXPECT_EQ(items.getItem(0)->getPicker(), &units[3]) << "status code 0 starts the take";
    EXPECT_TRUE(items.getItem(0)->isEnabled());
}
