// Game messages as they arrive: each kind's payload read from bytes made by
// hand, messages cut short or of unknown kinds, ids this machine does not
// know, and what the playing state does with each message.
#include <algorithm>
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
#include "engine/support/FileUtils.h"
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
#include "game/states/SessionMessages.h"
#include "models/particles/KillingParticleSystem.h"
#include "net/DataFileSync.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetSession.h"
#include "net/NetTestSupport.h"
#include "platform/Clock.h"
#include "scripting/LuaBindings.h"

namespace {

// Declared apart from its definition so that the format attribute can be attached: GCC and Clang
// then check the arguments against the pattern (argument 1, values from argument 2 on). A wrong
// type in one of the recorders' patterns shows up when compiling instead of garbling an expected
// string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    // vsnprintf cuts longer text to 255 characters plus the terminator. An expectation longer than
    // that could never match, so the buffer has to grow along with the longest record line written
    // here.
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
    // The paused-client tests hand this value to CRestoreResourcesState as the kind of the state
    // below it.
    int getKind() const override { return 3; }
    const char* getName() const override { return "recording"; }

    void onUnitPosition(const TUnitPositionMessage& m) override
    {
        // %g drops trailing zeros and the decimal point, so 1.5f is recorded as "1.5" and -2.0f as
        // "-2". The expected strings in the payload table rely on this short form.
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
        // Flags are cast to int so that they print as 0 or 1 in the recorded line.
        add(format("vital %d %g %g %d", m.unitId, m.life, m.mana, int(m.died)));
    }
    void onUnitEnemy(const TUnitEnemyMessage& m) override { add(format("enemy %d %d", m.unitId, m.enemyId)); }
    void onUnitStatus(const CNetStatus& s) override
    {
        // Prints the same fields for all status kinds, so a field that a kind does not carry shows
        // its default. Status 7, for example, carries just a fade, and its line shows target -1,
        // vehicle -1 and zeros elsewhere. A value read into the wrong field is visible at once.
        add(format("status %d unit %d anim %d flags %d at %g %g yaw %d dest %d type %d target %d vehicle %d slot %d "
                   "progress %g fade %g",
                   s.kind, s.unitId, s.animation, s.flags, s.x, s.z, s.yaw, s.destinationYaw, s.yawType, s.targetId,
                   s.vehicleId, s.linkSlot, s.actionProgress, s.fadeOut));
    }
    void onPlayerInput(const TPlayerInputMessage& m) override
    {
        // The flags are printed in hexadecimal and the yaw unsigned: the bytes of 0x8000 must come
        // out as 32768 and not as a negative angle.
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
    // The origin of the code is left out of the record; the tests about sandboxes use a state with
    // the base handler, which runs the text.
    void onScript(int playerId, const std::string& code, ECodeOrigin) override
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

    // Calls in the order they came, one line each. Tests compare the whole vector, so an extra or
    // a missing call fails as surely as a wrong one.
    std::vector<std::string> calls;

private:
    // The one place that appends, so the order of the lines is the order of the handler calls.
    void add(const std::string& call) { calls.push_back(call); }
};

// A unit whose virtual answers are plain fields. Tests set the fields to stage a situation (dead,
// a vehicle, a rider) and read the recorded lists to see what a message asked of the unit, with no
// real director, weapon or body behind it.
class CNetUnit : public CUnitInstance {
public:
    explicit CNetUnit(int id) { setNetId(id); }
    bool has_died() const override { return dead; }
    void setDied(bool died) override { dead = died; }
    // Notes the kind and installs nothing. The list grows over a test, so loops that reuse a unit
    // either clear it first or look at its last entry.
    void installDirector(int kind) override { directors.push_back(kind); }
    CHumanDirector* getHumanDirector() override { return humanDirector; }
    CWeaponController* getWeaponController() override { return weapon; }
    // A rider answers with his vehicle and everybody else with himself, which lets a test check
    // that an aim order goes to the weapon of the body that acts.
    CUnitInstance* getActingBody() override { return vehicle ? vehicle : this; }
    bool isVehicle() const override { return vehicleKind; }
    // Accepts whatever name it is given, so a test sees the name as the message carried it,
    // whether or not such a weapon exists.
    bool request_change_weapon(const std::string& name) override
    {
        weaponsTaken.push_back(name);
        return true;
    }

    bool dead = false;
    bool vehicleKind = false;
    std::vector<std::string> weaponsTaken;
    std::vector<int> directors;
    // Director and weapon are borrowed pointers to objects local to a test. Left null, the unit
    // has neither, which is the state messages meet in the tests that do not set them.
    CHumanDirector* humanDirector = nullptr;
    CWeaponController* weapon = nullptr;
    CUnitInstance* vehicle = nullptr;
};

// Keeps the aim and spell calls as text but leaves the action flag to the base class, so
// getActionFlag() still reports what an action flag message set.
class CRecordingWeapon : public CUnarmedController {
public:
    void setTargetPoint(const TPoint& point, CSpatialElem* object) override
    {
        // dynamic_cast gives null both for a null object and for one that is not a unit; either is
        // written as target -1, the same value the aim message uses for "no target".
        const CUnitInstance* target = dynamic_cast<CUnitInstance*>(object);
        calls.push_back(format("aim %d (%g %g %g)", target ? target->get_net_id() : -1, point.x, point.y, point.z));
    }
    void selectSpell(const std::string& spellName) override { calls.push_back("cast " + spellName); }
    std::vector<std::string> calls;
};

// A session that keeps what it sends to one player's stream.
class CGameMessagesRecordingSession : public CNetSession {
public:
    explicit CGameMessagesRecordingSession(bool client) : client(client) {}
    bool isClient() const override { return client; }
    // Replaces the sending, so nothing leaves the process; the user id is kept next to the bytes
    // because the tests check whose stream an answer went to.
    void sendToPlayer(int userId, const std::vector<uint8_t>& bytes) override
    {
        sent.push_back({userId, bytes});
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> sent;

private:
    bool client;
};

// An id at which no test places a unit: the fixture fills 2, 3 and 7, and one test adds 5 and 6.
// Adding a unit at 40 would take the meaning from the refusal tests.
const int kUnknownUnit = 40;
const int kUnknownPlayer = 9;

// Two players and three units around a real game object. This machine is user 1 and the other
// player is user 4, neither with a unit to begin with. The units belong to the fixture, while the
// army manager is given pointers to them.
class GameMessagesTest : public GameFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it provides the game that the lines below take the army
        // manager and the session from.
        GameFixture::SetUp();
        army = game->getArmyManager();
        // The gaps in the ids are deliberate test data: searches for a free unit have to step over
        // 4, 5 and 6, and ids such as 0 stay unknown although an object for them exists in the
        // array.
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

    // Looked up afresh at each use, because tests replace the session with setSession() halfway; a
    // stored reference would still name the former one.
    CNetSession& session() { return *game->getSession(); }

    // Replaces whatever was waiting, so bytes left by an earlier call do not leak into the next.
    // The result is the number of messages read, which includes messages that were read and then
    // ignored.
    int receive(CGameState& state, const std::vector<uint8_t>& bytes)
    {
        session().getIncoming() = bytes;
        return state.processNetworkMessages(0);
    }

    CArmyManager* army = nullptr;
    // The position in the array equals the unit's net id, so units[3] is unit 3 in every
    // expectation.
    CNetUnit units[8] = {CNetUnit(0), CNetUnit(1), CNetUnit(2), CNetUnit(3),
                         CNetUnit(4), CNetUnit(5), CNetUnit(6), CNetUnit(7)};
};

// One message written by hand, its kind byte first, with the line the recording state should note
// for it. The test of the kinds refused from a peer uses the same table and looks at that first
// byte.
struct TPayloadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* call; // "" when the message is read and nothing is called
};

// Adding a kind here adds it to two tests: the field-by-field reading, and the refusal of
// server-only kinds from a peer unless its kind byte is listed there as one that clients send.
std::vector<TPayloadCase> payloadCases()
{
    // The 16 bytes of a packed input: four 16-bit values, 32 bits of flags, then two more 16-bit
    // values, 8 + 4 + 4. The first of the last two is the yaw: 0x8000 is expected back as 32768.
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
        {"chat with a negative text length: empty", CBytes().u8(0xA0).i32(4).i32(-1).i32(-7).bytes, "chat 4 -1 "},
    };
}

TEST_F(GameMessagesTest, EachKindsPayloadIsReadFieldByFieldAndCutShortDropsTheRest)
{
    // A second message follows each case. Its value arrives as 99 only if the first message
    // consumed exactly its own bytes; one byte too many or too few and the reader would start in
    // the wrong place.
    const std::vector<uint8_t> after = CBytes().u8(0x44).f32(99.0f).bytes;
    for (const TPayloadCase& c : payloadCases()) {
        SCOPED_TRACE(c.name);
        CRecordingState state;
        const std::vector<uint8_t> whole = CBytes().raw(c.bytes).raw(after).bytes;
        // Two messages count as read even for the cases with an empty call, such as an action flag
        // meant for player 4: the message is consumed and then not acted on.
        EXPECT_EQ(receive(state, whole), 2);
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call, "server time 99"} : std::vector<std::string>{"server time 99"};
        EXPECT_EQ(state.calls, expected);
        EXPECT_TRUE(session().getIncoming().empty());

        // Without its last byte the message is cut short: nothing is called
        // and the rest of the data is not read as messages.
        CWarningRecorder warnings;
        CRecordingState cut;
        // One byte short is the smallest possible damage. For a message that ends in a text, the
        // length word then promises one character more than came, and the reader must notice
        // instead of reading past the end.
        std::vector<uint8_t> shortened(c.bytes.begin(), c.bytes.end() - 1);
        EXPECT_EQ(receive(cut, shortened), 0);
        EXPECT_TRUE(cut.calls.empty());
        EXPECT_EQ(warnings.warnings().size(), 1u);
        EXPECT_TRUE(warnings.any("cut short"));
        EXPECT_TRUE(session().getIncoming().empty());
    }
}

// The kind byte of an unknown message tells nothing about its length, so the reader cannot find
// where the next message starts. It therefore gives up the rest of the buffer, even though
// well-formed messages may follow.
TEST_F(GameMessagesTest, AnUnknownKindIsCountedHandedOnAndEndsTheBuffer)
{
    CWarningRecorder warnings;
    CRecordingState state;
    // Five bytes of server time, the unknown 0x16, then two more times of five bytes each: 1 + 5 +
    // 5 gives the 11 bytes that the warning counts, the unknown kind byte among them.
    const std::vector<uint8_t> bytes = CBytes().u8(0x44).f32(1).u8(0x16).u8(0x44).f32(2).u8(0x44).f32(3).bytes;
    EXPECT_EQ(receive(state, bytes), 1);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"server time 1", "unhandled 0x16"}));
    EXPECT_EQ(session().getUnhandledMessageCount(), 1);
    ASSERT_EQ(warnings.warnings().size(), 1u);
    // Player 1 is named because the bytes came without a block around them, so they count as this
    // machine's own.
    EXPECT_EQ(warnings.warnings()[0],
              "Network message 0x16 from player 1 is of an unknown kind: the 11 bytes left dropped");
    EXPECT_TRUE(session().getIncoming().empty()) << "the bytes after it are never read as messages";
}

TEST_F(GameMessagesTest, MessagesAboutUnknownUnitsOrPlayersAreLoggedAndIgnored)
{
    // The case with 0x00050007 guards the width of the id: cut to 16 bits it would be 7, a unit
    // that exists, and the message would change the wrong unit instead of being refused.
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
        // An ignored message still counts and is still consumed whole, so the server time behind
        // it is read. This differs from an unknown kind, which ends the buffer.
        EXPECT_EQ(receive(state, CBytes().raw(c.second).u8(0x44).f32(5).bytes), 2) << "read, then the next one";
        EXPECT_EQ(state.calls, std::vector<std::string>{"server time 5"});
        EXPECT_EQ(warnings.warnings().size(), 1u);
        EXPECT_TRUE(warnings.any("unknown")) << (warnings.warnings().empty() ? "" : warnings.warnings()[0]);
    }
    EXPECT_EQ(session().getPlayers().size(), 2u) << "nobody left";
}

TEST_F(GameMessagesTest, APositionOutsideTheWorldIsLoggedAndIgnored)
{
    // One value far too large, one just below the lower edge and one not-a-number. The last
    // matters because comparisons with NaN are false: a check that asks whether x is below or
    // above the limits would let it through, so the test must be that x lies inside.
    for (const float x : {1e30f, -10000.5f, std::numeric_limits<float>::quiet_NaN()}) {
        CWarningRecorder warnings;
        CRecordingState state;
        // The message is dropped as a whole and not clamped; the time that follows shows that the
        // reading goes on after it.
        EXPECT_EQ(receive(state, CBytes().u8(0x10).i16(3).f32(x).f32(0).u8(0x44).f32(5).bytes), 2);
        EXPECT_EQ(state.calls, std::vector<std::string>{"server time 5"}) << x;
        EXPECT_TRUE(warnings.any("Network message 0x10 about unit 3 carries values out of range: ignored")) << x;
    }
}

TEST_F(GameMessagesTest, ConnectionLostStopsTheReadingAndALoadingStateTakesOneMessagePerCall)
{
    CRecordingState state;
    const std::vector<uint8_t> bytes = CBytes().u8(0x43).u8(0x44).f32(1).bytes;
    // After the loss the reader stops at once and leaves what follows, unlike a cut or unknown
    // message, which empties the buffer. The five bytes that wait are the server time message.
    EXPECT_EQ(receive(state, bytes), 1);
    EXPECT_EQ(state.calls, std::vector<std::string>{"connection lost"});
    EXPECT_EQ(session().getIncoming().size(), 5u) << "the rest waits";

    // A state that wants control back after each message, as one does that must finish a step of
    // work before it can take the next. The override is private but is reached through the virtual
    // call of the base class.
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
    // Field by field: three ids (12 bytes), the name (16), join time, state and side (12), four
    // single bytes, three words (12), 16 spare zero bytes, the playing flag with three more bytes,
    // and the time last heard. 12 + 16 + 12 + 4 + 12 + 16 + 4 + 4 makes 80.
    CBytes record;
    record.i32(userId).i32(userId).i32(unitId);
    std::vector<uint8_t> nameField(16, 0);
    // The name is copied without a length check, so callers must keep it within 16 characters. A
    // shorter one is padded with zeros.
    std::copy(name.begin(), name.end(), nameField.begin());
    record.raw(nameField).f32(3.5f).i32(2).i32(1).u8(0).u8(0).u8(0).u8(0).i32(-1).i32(0).i32(0);
    record.raw(std::vector<uint8_t>(16, 0)).u8(joined ? 1 : 0).u8(0).u8(0).u8(0).f32(8.0f);
    // The size is checked here because the list message is a count followed by records of fixed
    // size: one byte off would shift the records behind it.
    EXPECT_EQ(record.bytes.size(), 80u);
    return record.bytes;
}

TEST_F(GameMessagesTest, ThePlayerListReplacesTheSessionsPlayers)
{
    CWarningRecorder warnings;
    CRecordingState state;
    // The second name fills all 16 bytes and leaves no terminating zero. The reader has to stop by
    // itself, and keeps 15 characters: the exclamation mark is lost.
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
    // The player himself stays in the list; only the reference to a unit this machine does not
    // have is replaced by "none", with a warning.
    EXPECT_EQ(second.unitId, -1) << "an unknown unit is none";
    EXPECT_TRUE(warnings.any("unknown unit"));

    // A count that claims more records than came is cut short.
    CRecordingState cut;
    // Three records are promised and one came. The list must be checked before it replaces the old
    // one: the two players from the first message are still there afterwards, and a negative count
    // is refused the same way.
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
    // Given an enemy beforehand, so that the null found afterwards is the result of the player
    // leaving and not just the starting state.
    units[3].setEnemy(&units[2]);
    CRecordingState state;
    receive(state, CBytes().u8(0x42).i32(4).bytes);
    EXPECT_EQ(session().getPlayer(4), nullptr);
    EXPECT_EQ(units[3].getEnemy(), nullptr);
    EXPECT_EQ(units[3].directors, std::vector<int>{CNetSession::kIdleDirector});
    // The handler is queued by the message and not run inside it; without this call the Lua
    // variable would still be empty.
    game->getScripter()->runQueuedScripts();
    EXPECT_EQ(game->getScripter()->evaluate("return left", "test"), "unit 3");

    // From here the same message goes to a client. The player is put on unit 2, whose list of
    // directors is still empty, so that anything installed by mistake would show.
    auto* client = new CGameMessagesRecordingSession(true);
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

// A burst of file requests draws a bounded amount of answers a poll: the
// rest wait for the next polls, and what passes the waiting bound is dropped
// with one warning.
// A server of the demo level that opens no sockets; it counts the answers
// it sends on its players' own streams.
class CSocketlessServer : public CNetServer {
public:
    // Starts with one peer, user 4, the id the file and status requests in the tests are made for.
    CSocketlessServer() : CNetServer(levelInfo(), "host")
    {
        TNetPlayer peer;
        peer.userId = 4;
        // The qualified call goes straight to the base class's version, which enters the player in
        // the list without anything a server may add on a join.
        CNetSession::addPlayer(peer);
    }
    // Counts the answers without looking at them; whom they are for and what they hold is tested
    // elsewhere.
    void sendToPlayer(int, const std::vector<uint8_t>&) override { ++answers; }
    int answers = 0;

private:
    // Static because it is called while the arguments for the base class are being prepared, when
    // no object exists yet whose members it could use.
    static TServerInfo levelInfo()
    {
        TServerInfo info;
        info.setName("data/Levels/demo/");
        return info;
    }
};

TEST_F(GameMessagesTest, AServerAnswersABurstOfFileRequestsAcrossPolls)
{
    CSocketlessServer server;
    // The header of a file request: player 4 first, and in the third word the amount asked for. A
    // mebibyte is large enough that one such answer uses up what a poll may send.
    const int32_t request[4] = {4, 0, 1024 * 1024, 0};
    CWarningRecorder warnings;
    for (int i = 0; i < 200; ++i)
        server.answerFileRequest(request, "data/Levels/demo/level.xml");
    // The first request is answered on the spot, and its answer already fills the allowance. The
    // others have to wait or are dropped.
    EXPECT_EQ(server.answers, 1);
    server.pollNetwork(false);
    EXPECT_EQ(server.answers, 2);
    for (int poll = 0; poll < 40; ++poll)
        server.pollNetwork(false);
    // One at once plus as many as may wait: of 200 requests the remainder beyond 1 +
    // kMaxWaitingFileRequests was dropped. The loop has 40 polls, after one before it, so a larger
    // waiting bound needs more polls here.
    EXPECT_EQ(server.answers, 1 + int(CNetServer::kMaxWaitingFileRequests));
    EXPECT_EQ(warnings.warnings().size(), 1u);

    // Small requests share a poll.
    const int32_t small[4] = {4, 0, 8192, 0};
    for (int i = 0; i < 4; ++i)
        server.answerFileRequest(small, "data/Levels/demo/level.xml");
    // Four more answers without a poll in between: 1 + 4 on top of the ones that had waited. The
    // allowance is thus measured by size and not by the number of requests.
    EXPECT_EQ(server.answers, 5 + int(CNetServer::kMaxWaitingFileRequests));
}

// The host is user 0 here. An answer is a bare 32-bit number on the asker's own stream, without a
// kind byte: 100 while the host is not playing yet and 99 once he is.
TEST_F(GameMessagesTest, SessionQueriesAnswerOnThePlayersOwnStream)
{
    auto* server = new CGameMessagesRecordingSession(false);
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
    // The second buffer also holds a keep-alive. It draws no answer, hence two sends in all, and
    // shows up only in the time player 4 was last heard.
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
    // A request for -2 means "the next free one". Units 2, 3 and 7 exist and 7 was just given to
    // player 4, so a player without a unit gets the lowest, unit 2.
    receive(state, CBytes().u8(0x31).i32(0).i32(-2).bytes);
    EXPECT_EQ(server->getPlayer(0)->unitId, 2) << "the first unit nobody controls";
    CWarningRecorder warnings;
    receive(state, CBytes().u8(0x31).i32(4).i32(kUnknownUnit).bytes);
    // A refused request leaves the player with the unit he had; he does not lose it by asking for
    // one that does not exist.
    EXPECT_EQ(server->getPlayer(4)->unitId, 7);
    EXPECT_TRUE(warnings.any("unknown unit"));
}

// A client paused by its server reads all that waits each frame, so that
// nothing the server sent meanwhile holds back its resume; what came after
// the resume is left to the state below.
TEST_F(GameMessagesTest, APausedClientReadsAllThatWaitsAndGoesOnWhenTheServerResumes)
{
    game->setSession(new CGameMessagesRecordingSession(true));
    CGameStateStack& stack = game->getStateStack();
    auto* below = new CRecordingState();
    stack.push(below);
    // The paused state lies on top and is told the kind of the state it covers. The incoming bytes
    // are read by the top state, so the one below sees nothing until the pause is taken off.
    stack.push(new CRestoreResourcesState(below->getKind()));
    // Three times (15 bytes), the resume (5) and one more time (5). A single update must get
    // through the first 20 bytes, and the last five have to survive the change of state.
    session().getIncoming() =
        CBytes().u8(0x44).f32(1).u8(0x44).f32(2).u8(0x44).f32(3).u8(0x91).i32(1).u8(0x44).f32(4).bytes;
    TRenderContext context;
    stack.top()->update(context);
    EXPECT_EQ(stack.top(), below) << "the server resumed";
    EXPECT_EQ(session().getIncoming().size(), 5u) << "the time told after the resume waits for the state below";
    EXPECT_TRUE(below->calls.empty()) << "the state below is told nothing new";
}

// A server that goes away while it has the game paused leaves no client
// waiting on the paused screen for ever: the state below hears of the loss.
TEST_F(GameMessagesTest, APausedClientWhoseServerIsLostGoesBackToTheStateBelow)
{
    game->setSession(new CGameMessagesRecordingSession(true));
    CGameStateStack& stack = game->getStateStack();
    auto* below = new CRecordingState();
    stack.push(below);
    stack.push(new CRestoreResourcesState(below->getKind()));
    session().getIncoming() = CBytes().u8(0x43).bytes;
    TRenderContext context;
    stack.top()->update(context);
    EXPECT_EQ(stack.top(), below);
    // The loss is the one message handed down. If it were swallowed by the paused state, the level
    // below would go on as though the server were still there.
    EXPECT_EQ(below->calls, std::vector<std::string>{"connection lost"});
}

// Feeds messages to a real playing state that is not on the state stack: the tests call it
// directly. The plain pointer refers to the object held by the unique_ptr and serves as shorthand.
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
    // The message carries x and z but no height. Starting at height 5 makes it visible that the
    // unit is set down on the ground and does not keep its old y.
    units[3].set_position(TPoint(0, 5, 0));
    units[2].setEnemy(&units[7]);
    CRecordingWeapon weapon, vehicleWeapon;
    units[3].weapon = &weapon;
    units[7].weapon = &vehicleWeapon;
    // The order is part of the test. Unit 7 is reported dead before unit 3 is told to take it as
    // an enemy, so that order is refused. Unit 2 is removed last, since the hit names it as
    // attacker and the aim order as target.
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
    // 70 after a hit of 30: the unit started with a life of 100.
    EXPECT_FLOAT_EQ(units[3].getLife(), 70.0f);
    EXPECT_FLOAT_EQ(units[7].getLife(), 55.0f);
    EXPECT_FLOAT_EQ(units[7].getMana(), 12.0f);
    EXPECT_TRUE(units[7].dead);
    EXPECT_EQ(units[2].getEnemy(), nullptr);
    EXPECT_EQ(units[3].getEnemy(), nullptr) << "a dead enemy is not taken";
    EXPECT_TRUE(weapon.getActionFlag());
    EXPECT_EQ(weapon.calls, (std::vector<std::string>{"aim 2 (1 2 3)", "cast frost"}));
    // A removed unit stays in the army's table, hidden and in Valhalla; it is not deleted, and
    // later messages may still name it.
    EXPECT_FALSE(units[2].isVisible());
    EXPECT_TRUE(units[2].is_in_valhalla());

    // A rider aims through the vehicle that carries him.
    units[3].vehicle = &units[7];
    receive(*playing, CBytes().u8(0x33).i16(3).i16(-1).f32(4).f32(5).f32(6).bytes);
    EXPECT_EQ(vehicleWeapon.calls, std::vector<std::string>{"aim -1 (4 5 6)"});

    // Status records: kept by the unit, refused for a unit in Valhalla.
    CWarningRecorder warnings;
    std::vector<std::string> network;
    // The handler is a plain function pointer with a user pointer, so the lambda captures nothing
    // and gets the vector through the second argument.
    setNetworkLogHandler([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &network);
    // Raises the counter of frames without input above zero, so that the zero found later shows
    // that a status record resets it.
    units[3].countIdleInput();
    receive(*playing, CBytes().u8(0x25).i16(3).u8(3).u8(0).f32(6).f32(7).i16(10).i16(20)
                          .u8(0x25).i16(2).u8(3).u8(0).f32(6).f32(7).i16(10).i16(20).bytes);
    // Taken off before the checks and before the vector goes out of scope, since the handler would
    // otherwise write to a variable that is gone.
    setNetworkLogHandler(nullptr, nullptr);
    EXPECT_EQ(units[3].getNetStatus().kind, CNetStatus::FREE_RUNNING);
    EXPECT_FLOAT_EQ(units[3].getNetStatus().z, 7.0f);
    EXPECT_EQ(units[3].getIdleInputCounter(), 0);
    // Unit 2 was removed above. Had its record been kept, a late status could move a unit that is
    // out of the game.
    EXPECT_EQ(units[2].getNetStatus().kind, CNetStatus::NONE);
    EXPECT_EQ(network, std::vector<std::string>{"CNetStatus received for a unit in Valhalla"});
}

TEST_F(PlayingStateMessagesTest, InputReachesTheHumanDirectorAndTheWatchedPlayer)
{
    CPlayerControlDirector director;
    units[3].humanDirector = &director;
    session().getPlayer(4)->unitId = 3;
    // The input of the watched player goes to two places: the director of his unit, and the
    // playing state's own copy that getRemoteInput() returns.
    playing->setWatchedPlayerId(4);
    TInputActions held;
    held.moveY = 1.0f;
    TNetInput packed;
    packed.pack(held);
    const TNetInput::TBytes input = packed.toBytes();
    receive(*playing, CBytes().u8(0x30).i32(4).raw(std::vector<uint8_t>(input.begin(), input.end())).bytes);
    // Compared with 0.99 and not with 1, because the value has been through the packed 16-byte
    // form and may come back slightly rounded.
    EXPECT_GT(director.getInputState().moveY, 0.99f);
    EXPECT_GT(playing->getRemoteInput().moveY, 0.99f);

    // Input of a player without a human director changes no director.
    CPlayerControlDirector other;
    // This director sits on unit 2, which no player controls, and player 1 has no unit. His input
    // must not find its way to a director by chance.
    units[2].humanDirector = &other;
    receive(*playing, CBytes().u8(0x30).i32(1).raw(std::vector<uint8_t>(input.begin(), input.end())).bytes);
    EXPECT_EQ(other.getInputState().moveY, 0.0f);
}

TEST_F(PlayingStateMessagesTest, ChatLinesCarryTheSendersSideColourLightenedAndSideMessagesStayOnTheirSide)
{
    // Each channel goes halfway to 255: 0x20 becomes (32 + 255) / 2 = 143 = 0x8f, 0x40 becomes
    // 0x9f and 0xC0 becomes 0xdf. So the side colour 2040C0 is expected as 8f9fdf, and C04020 as
    // df9f8f.
    army->createSide("north", TSideDef{"", 0xFF2040C0u, "", 0.0f});
    army->createSide("south", TSideDef{"", 0xFFC04020u, "", 0.0f});
    units[2].setSide(0);
    units[3].setSide(1);
    // Player 4 is on the north side and player 1, this machine, on the south side. Of the two side
    // messages this machine may show the southern one alone.
    session().getPlayer(4)->unitId = 2;
    session().getPlayer(1)->unitId = 3;
    auto chat = [](int sender, int target, const std::string& text) {
        return CBytes().u8(0xA0).i32(sender).i32(target).str(text).bytes;
    };
    // With loopback off, lines that the session passes on do not come back as incoming bytes, so a
    // line is not shown twice.
    session().loopBack(false);
    receive(*playing, chat(4, -1, "to everybody"));
    receive(*playing, chat(4, -2, "north only"));
    receive(*playing, chat(1, -2, "south only"));
    session().getPlayer(4)->unitId = -1;
    receive(*playing, chat(4, -1, "no unit"));
    // Now this machine's own player has no unit either, and so no side to compare with. The rule
    // then is to show the line and not to hide it.
    session().getPlayer(1)->unitId = -1;
    receive(*playing, chat(1, -2, "to a side, read without a unit"));
    EXPECT_EQ(playing->getChatLines(),
              (std::vector<std::string>{"#ff8f9fdf#to everybody", "#ffdf9f8f#south only", "#ffffffff#no unit",
                                        "#ffffffff#to a side, read without a unit"}))
        << "a side's colour halfway to white, readable over the dark forest; a sender without a unit has no side "
           "colour; a receiver without one reads every side's lines";
}

TEST_F(PlayingStateMessagesTest, KillingParticleSystemsFollowTheServer)
{
    // The messages name a system by its number; constructing this one with id 5 is all that is
    // needed for them to find it.
    CKillingParticleSystem system(5);
    for (int i = 0; i < 3; ++i)
        system.add_particle(CKillingParticle());
    // The meaning of the value depends on the kind: for 1 it is the number of particles to
    // generate, for 0 the index of the particle to delete, for 2 the index of the particle that
    // hits the unit.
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
    // The hit is kept as a pair of unit and particle index and waits in the system; the message
    // itself does not take any life.
    EXPECT_EQ(system.getPendingHits()[0], std::make_pair(static_cast<CUnitInstance*>(&units[3]), 0));
    EXPECT_TRUE(warnings.warnings().empty());

    // Two particles are left, with indices 0 and 1, so index 2 is the first that must be refused.
    // The other rows try a far index, an unknown unit and an unknown system.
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
    // Repeated after the refusals: a refused command must leave the particles and the waiting hits
    // as they were.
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
    // Both units get a human director, but the level's function runs for player 1's unit alone.
    // Had it run for both, the text would read "37" or "73".
    EXPECT_EQ(game->getScripter()->evaluate("return controlled", "test"), "3") << "only this machine's unit";
}

TEST_F(PlayingStateMessagesTest, AGameStatusRequestIsAnsweredWithTheCompressedDocumentWhichTheClientLoads)
{
    std::istringstream missions("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\"/></missions>");
    game->getMissionManager()->readFromStream(missions);
    game->getMissionManager()->getMission("hold_the_ford")->set_active(true);
    // With loopback on, what the session writes lands in its own incoming buffer. The test uses
    // this both to look at the answer and, further down, to feed it to the same state as a client
    // would receive it.
    session().loopBack(true);
    receive(*playing, CBytes().u8(0x45).i32(4).bytes);
    session().loopBack(false);
    const std::vector<uint8_t> answer = session().getIncoming();
    // 17 bytes go before the content: the kind and four 32-bit words. The first word is the
    // player, the third the length of this piece and the fourth its offset. The compressed
    // document starts right behind them.
    ASSERT_GT(answer.size(), 17u);
    EXPECT_EQ(answer[0], 0x46);
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 1, answer.begin() + 5), CBytes().i32(4).bytes) << "for player 4";
    EXPECT_EQ(std::string(answer.begin() + 17, answer.begin() + 21), "COMP");

    // Switched off after the status was written, so that finding the mission active again can only
    // come from loading that status.
    game->getMissionManager()->getMission("hold_the_ford")->set_active(false);
    CWarningRecorder warnings;
    // At least one message, since a longer status may be split over several.
    EXPECT_GE(playing->processNetworkMessages(0), 1);
    EXPECT_TRUE(game->getMissionManager()->getMission("hold_the_ford")->is_active()) << "the status was loaded";
    EXPECT_FALSE(warnings.any("status")) << "read whole, from the level it was written in";
}

TEST_F(PlayingStateMessagesTest, TheServersClockAndTheLevelsEndingMessages)
{
    receive(*playing, CBytes().u8(0x44).f32(10.0f).u8(0x44).f32(11.5f).bytes);
    EXPECT_FLOAT_EQ(playing->getLastServerTime(), 11.5f);
    // The step is the difference between the last two times told: 11.5 - 10.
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
    // No client session is set yet, so the input goes directly to the director of unit 2, which
    // player 1 controls.
    EXPECT_GT(director.getInputState().moveY, 0.99f) << "applied here";

    auto* client = new CGameMessagesRecordingSession(true);
    // The playing state remembers the last input it handled across the change of session. That is
    // why the first row, the same input again, sends nothing although this client has not sent
    // anything yet.
    game->setSession(client);
    client->setOwnUserId(1);
    client->selectChannel(CNetSession::kDatagramChannel);
    // The changes add up in one input object, and each row is compared with what was sent before.
    // The first turn of 0.0005 stays under the tolerance of 0.001, the pitch of 0.01 passes it,
    // and a held button is no change.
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
        // The buffer is not flushed between the rows, so what a row sent is the growth beyond this
        // size.
        const size_t before = client->getOutput(CNetSession::kDatagramChannel).size();
        playing->sendLocalInput(input);
        const std::vector<uint8_t>& output = client->getOutput(CNetSession::kDatagramChannel);
        // 21 bytes are the kind, the 32-bit user id and the 16 bytes of packed input.
        ASSERT_EQ(output.size() - before, frame.sent ? 21u : 0u) << frame.what;
        if (frame.sent) {
            EXPECT_EQ(std::vector<uint8_t>(output.begin() + long(before), output.begin() + long(before) + 5),
                      CBytes().u8(0x30).i32(1).bytes)
                << frame.what;
            TNetInput sent;
            // The packed input starts behind the five bytes of kind and id. Its command flag is
            // compared with the button, which covers the turn (not pressed) as well as the press.
            ASSERT_TRUE(sent.fromBytes(output.data() + before + 5, 16));
            EXPECT_EQ(sent.testFlag(TNetInput::slotFlag(SLOT_COMMAND1)), input.buttons[SLOT_COMMAND1].down != 0);
        }
    }
}

// The clock of the tests below, in ticks of the performance counter. It lives outside the tests
// because the override is a plain function that can reach nothing but a global.
int64_t gameMessagesFakeNow = 0;
int64_t gameMessagesFakeCounter()
{
    return gameMessagesFakeNow;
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
    // Starts from the real reading, so that times already taken with the real counter do not lie
    // in the future of the driven one.
    gameMessagesFakeNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(gameMessagesFakeCounter);
    const double frequency = double(platform::queryPerformanceFrequency());
    const int64_t start = gameMessagesFakeNow;

    // For each kind, the Lua function's name and the Lua expression its body appends to the log.
    // The down handler's line shows its point and target; the target is nil here, as only an end
    // point was set.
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
    // A moment in seconds, the state of the button then, and the complete log expected so far.
    // Since the log only grows within a case, a handler that is called twice shows up in the next
    // step.
    struct TStep {
        double at;
        bool down;
        const char* log;
    };
    // The third case shows the delay: with a quick click defined, 0.1 s is too early for "hold"
    // and 0.3 s is late enough. In the first case there is no quick click and the hold comes at
    // 0.05 s. In the last one there is no hold, so a release after 0.4 s still counts as a click.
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
            // Blanks around both texts make the search match whole words. A kind the case does not
            // list is set to nil, which also removes the handler the previous case defined.
            const bool defined = (" " + handlers + " ").find(std::string(" ") + handler.kind + " ") != std::string::npos;
            code += std::string(handler.function) + " = " +
                    (defined ? std::string("function( p, t ) log = log .. ") + handler.logged + " end " : "nil ");
        }
        ASSERT_TRUE(scripter.runString(code, "test")) << code;
        TInputActions actions;
        for (const TStep& step : test.steps) {
            gameMessagesFakeNow = start + int64_t(step.at * frequency);
            actions.buttons[SLOT_COMMAND1].down = step.down ? 1 : 0;
            // The elapsed time given is zero throughout, so how long the button was held comes
            // from the driven counter alone.
            playing->updateCommands(actions, 0.0f);
            // Edges are found by comparing the buttons with their previous state. Without this
            // line the button would look newly pressed at each step.
            actions.storePrevious();
            scripter.runQueuedScripts();
            EXPECT_EQ(scripter.evaluate("return log", "test"), step.log) << "at " << step.at << " s";
        }
    }

    // With the troops out of command the buttons call nothing.
    scripter.runString("log = ''", "test");
    // The down handler is not defined in the last case, but the quick click and the up handler
    // still are; with the flag off a press must leave the log empty.
    game->canCommandTroops = false;
    TInputActions pressed;
    pressed.buttons[SLOT_COMMAND1].down = 1;
    playing->updateCommands(pressed, 0.0f);
    scripter.runQueuedScripts();
    EXPECT_EQ(scripter.evaluate("return log", "test"), "");
    platform::setCounterOverride(nullptr);
}

// The reading keeps to its budget however full the incoming window is
// (40960 bytes with the default buffers): a backlog is worked off over the
// next calls, in order, and nothing of it is lost.
TEST_F(GameMessagesTest, TheReadingBudgetHoldsHoweverFullTheIncomingWindowIs)
{
    const CTimer scale; // sets the counter's seconds per tick
    // Reads one message and then moves the clock on by a whole second, so the budget is spent
    // after the first. That a call still reads one message is the other half of the rule:
    // otherwise a slow state would never get through its backlog.
    class CSlowState : public CRecordingState {
    public:
        std::vector<float> times;

    private:
        // Each message takes the whole budget and more.
        void onServerTime(float time) override
        {
            times.push_back(time);
            gameMessagesFakeNow += platform::queryPerformanceFrequency();
        }
    };
    ASSERT_EQ(session().getIncomingCapacity(), 40960u);
    // Of 5 bytes each: 4000 fill more than 35% of the window.
    for (size_t messages : {size_t(100), size_t(1000), size_t(4000)}) {
        SCOPED_TRACE(messages);
        gameMessagesFakeNow = platform::queryPerformanceCounter();
        platform::setCounterOverride(gameMessagesFakeCounter);
        CBytes bytes;
        // The numbers stay far below the range in which a float holds whole numbers exactly, so
        // they can be compared for equality and tell the place of each message.
        for (size_t i = 0; i < messages; ++i)
            bytes.u8(0x44).f32(float(i));
        CSlowState state;
        session().getIncoming() = bytes.bytes;
        for (size_t call = 1; call <= messages; ++call) {
            ASSERT_EQ(state.processNetworkMessages(0), 1) << "call " << call;
            // Five bytes fewer after each call: with 100 messages, 495 are left after the first
            // and none after the last. Nothing is dropped and nothing is read twice.
            ASSERT_EQ(session().getIncoming().size(), 5 * (messages - call)) << "call " << call;
        }
        platform::setCounterOverride(nullptr);
        ASSERT_EQ(state.times.size(), messages);
        for (size_t i = 0; i < messages; ++i)
            ASSERT_EQ(state.times[i], float(i)) << "message " << i;
    }
}

// Writing the game status costs the host a frame's time: each player's
// requests are answered at most once a second of the game clock.
TEST_F(PlayingStateMessagesTest, APlayersGameStatusIsWrittenAtMostOnceASecond)
{
    // A server that already knows player 4, the one who asks in this test.
    game->setSession(new CSocketlessServer());
    const CTimer scale; // sets the counter's seconds per tick
    gameMessagesFakeNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(gameMessagesFakeCounter);
    // The status answers a burst of requests draws (first chunks counted).
    auto answers = [this](int requests) {
        CBytes burst;
        for (int i = 0; i < requests; ++i)
            burst.u8(0x45).i32(4);
        session().loopBack(true);
        receive(*playing, burst.bytes);
        session().loopBack(false);
        // Taken out and cleared, so that the answers are not read as messages by a later call.
        const std::vector<uint8_t> written = session().getIncoming();
        session().getIncoming().clear();
        int first = 0;
        for (size_t at = 0; at + 17 <= written.size() && written[at] == 0x46;) {
            const std::vector<uint8_t> offset(written.begin() + long(at) + 13, written.begin() + long(at) + 17);
            first += offset == CBytes().i32(0).bytes ? 1 : 0;
            // Steps over the 17 bytes of header and the content. The length is put together from
            // its two low bytes, which is enough as long as a piece stays under 64 KiB.
            at += 17 + size_t(written[at + 9] | written[at + 10] << 8);
        }
        return first;
    };
    const int64_t second = platform::queryPerformanceFrequency();
    CWarningRecorder warnings;
    // At the start one of five is answered. Half a second later none is, and at 1.5 seconds one of
    // two. The six requests left unanswered add up to a single warning.
    EXPECT_EQ(answers(5), 1);
    gameMessagesFakeNow += second / 2;
    EXPECT_EQ(answers(1), 0);
    gameMessagesFakeNow += second;
    EXPECT_EQ(answers(2), 1);
    EXPECT_EQ(warnings.warnings().size(), 1u) << "reported once";
    platform::setCounterOverride(nullptr);
}

// Every second while goals were activated and not yet counted by the scripts,
// the level hears of them.
TEST_F(PlayingStateMessagesTest, NewGoalsAreAnnouncedEachSecondUntilTheScriptsCountThem)
{
    CScripter& scripter = *game->getScripter();
    scripter.runString("announced = 0 function on_new_goals_added() announced = announced + 1 end", "test");
    CMissionManager& missions = *game->getMissionManager();
    // Two missions that differ in the goal mark alone, to show that activating the second kind
    // does not announce anything.
    std::istringstream document("<missions><timeout name=\"hold\" is_goal=\"true\"/>"
                                "<timeout name=\"side\"/></missions>");
    missions.readFromStream(document);
    // The rows build on each other, and the expected number is the running total. After the goal
    // is activated it rises by one each second, and it stays at 2 once takeNewGoalsCount() has
    // reset what was waiting to be counted.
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
        // The announcement is queued by the second's call and runs here, so it must come before
        // the total is read.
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
    // The same message is sent with and without the helpers, so the mark can be put down to the
    // flag alone.
    EXPECT_EQ(sequencer.getActionCount(), 0u) << "no mark without the helpers";

    game->netHelpers = true;
    receive(*playing, position);
    game->netHelpers = false;
    ASSERT_EQ(sequencer.getActionCount(CTimedAction::SPACE_POSTFX), 1u);
    std::ostringstream status;
    sequencer.writeStatus(status);
    // The mark is found through the sequencer's written status. Its position has the height 0, the
    // ground on which the unit was put, although the message carries no height.
    EXPECT_NE(status.str().find("new_timed_3d_message( \"x\", TPoint(1.5,0,-2)"), std::string::npos) << status.str();
    // Seven steps of a quarter second make 1.75 s, still inside the two seconds. The next half
    // second leads to 2.25 s, and the mark is gone.
    for (int step = 0; step < 7; ++step)
        sequencer.update(0.25f);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    sequencer.update(0.5f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

// Items belong to the server: a status can only inform a client. The same bytes are given to both,
// so the difference lies in the session and not in the message.
TEST_F(PlayingStateMessagesTest, ItemStatusesChangeTheItemsOnAClientAndNeverOnTheServer)
{
    CItemManager& items = *game->getItemManager();
    std::istringstream definitions("<items><item_def name=\"banner\" time_to_take=\"2\"/></items>");
    ASSERT_TRUE(items.parse(definitions, "items"));
    // Item 0 at (1, 0, 2) with the core "banner", present, to be taken by unit 3 for side 1. The
    // core's name has to match the definition above, from which the client makes the item.
    const std::vector<uint8_t> status = CBytes().u8(0x70).i32(0).f32(1).f32(0).f32(2).str("banner").str("").u8(1)
                                            .i32(0).f32(0).i16(3).i32(1).i32(0).bytes;
    CWarningRecorder warnings;
    receive(*playing, status);
    EXPECT_EQ(items.getItemCount(), 0);
    EXPECT_TRUE(warnings.any("Item status from a peer ignored"));

    game->setSession(new CGameMessagesRecordingSession(true));
    receive(*playing, status);
    ASSERT_EQ(items.getItemCount(), 1);
    EXPECT_EQ(items.getItem(0)->get_side(), 1);
    EXPECT_EQ(items.getItem(0)->getPicker(), &units[3]) << "status code 0 starts the take";
    EXPECT_TRUE(items.getItem(0)->isEnabled());
}

// A server with players on other machines: it acts for a script's user, keeps
// what it sends to a player's own stream and the file requests it answers.
class CPeerServer : public CGameMessagesRecordingSession {
public:
    CPeerServer() : CGameMessagesRecordingSession(false) {}
    bool isServer() const override { return true; }
    bool hasRemotePeers() const override { return true; }
    // While an acting user is set, the server answers with his id, so code that asks for "the own
    // user" works for the peer without knowing it. getLocalUserId() is compared with this in the
    // tests to see that the acting user was taken off again.
    int getOwnUserId() const override { return actingUser != -1 ? actingUser : CNetSession::getOwnUserId(); }
    void setActingUser(int userId) override { actingUser = userId; }
    void clearActingUser() override { actingUser = -1; }
    void answerFileRequest(const int32_t header[4], const std::string& path) override
    {
        // The header's first word is the player the answer goes to, so the recorded line shows
        // whether the claimed id was replaced by the real one.
        fileRequests.push_back(format("%d %d %d %d %s", header[0], header[1], header[2], header[3], path.c_str()));
    }
    // Notes whose block was refused without letting anybody go, so a test can count refusals one
    // by one.
    void refuseBlockOf(int userId) override { refusedSenders.push_back(userId); }
    std::vector<std::string> fileRequests;
    std::vector<int> refusedSenders;

private:
    // -1 stands for nobody: the server acts for itself.
    int actingUser = -1;
};

// A state with the base handlers only.
class CBareState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "bare"; }
};

const int kHost = 1;
const int kPeer = 4;
const int kOtherPeer = 5;

// Messages sent by player 4's machine claim to be player 5's: the server acts
// for the player of the channel they came on. Player 4 controls unit 3,
// player 5 unit 7.
class PeerMessagesTest : public GameMessagesTest {
protected:
    void SetUp() override
    {
        // The parent's set-up creates units and a first session, which resetServer() then
        // replaces.
        GameMessagesTest::SetUp();
        resetServer();
    }

    // Called again for each case of the loops below, so that a unit changed, a player gone or a
    // note left by one case does not reach the next.
    void resetServer()
    {
        server = new CPeerServer();
        // The units are only entered in the player list. No director is installed, so the units'
        // lists of directors start empty and show just what the message under test did.
        for (const auto& [id, unit] : {std::pair{kHost, -1}, std::pair{kPeer, 3}, std::pair{kOtherPeer, 7}}) {
            TNetPlayer player;
            player.userId = id;
            player.unitId = unit;
            player.name = "player " + std::to_string(id);
            server->addPlayer(player);
        }
        server->setOwnUserId(kHost);
        game->setSession(server);
    }

    // The block as the session places it: a marker in place of its length
    // word, noted with the player of its channel.
    static std::vector<uint8_t> block(const std::vector<uint8_t>& messages)
    {
        // One marker byte and three zeros stand where the length word was, four bytes before the
        // first message.
        return CBytes().u8(CNetSession::kBlockMarker).u8(0).u8(0).u8(0).raw(messages).bytes;
    }
    void note(int sender, const std::vector<uint8_t>& messages, bool datagram = false)
    {
        // The length noted covers the marker word as well, hence the 4 added. Were it missing, the
        // reader would take the last four bytes of the block for the server's own messages, whose
        // ids it does not replace.
        server->noteReceivedBlock(sender, int(messages.size()) + 4, datagram);
    }
    // Noting and placing go together: the reader pairs each marker with the next note in order,
    // and learns the sender from the note and not from the bytes.
    int receiveFrom(int sender, CGameState& state, const std::vector<uint8_t>& messages, bool datagram = false)
    {
        note(sender, messages, datagram);
        return receive(state, block(messages));
    }

    CPeerServer* server = nullptr;
};

namespace {

// What a peer's block may ask of the server, each claiming to come from
// another player; `byDatagram` when his datagrams may ask it too (his input
// and his own unit's orders).
struct TPeerMessageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* call; // what the state is handed; "" nothing
    // Run on the server after the message, for effects that do not reach the state's handlers;
    // empty when the recorded call says enough.
    std::function<void(CPeerServer&)> check;
    bool byDatagram;
};

// The ids in the messages name player 5 wherever the kind carries one, while the block comes from
// player 4. So each expectation shows 4, and the rows with a unit not his own expect nothing to
// happen.
std::vector<TPeerMessageCase> peerMessageCases()
{
    const std::vector<uint8_t> input(16, 0);
    return {
        {"input", CBytes().u8(0x30).i32(kOtherPeer).raw(input).bytes, "input 4 flags 0 yaw 0", nullptr, true},
        {"chat", CBytes().u8(0xA0).i32(kOtherPeer).i32(-1).str("hi").bytes, "chat 4 -1 hi", nullptr, false},
        {"script for another player", CBytes().u8(0x50).i32(kOtherPeer).str("x = 1").bytes, "script 4 x = 1", nullptr,
         false},
        {"script for everybody", CBytes().u8(0x50).i32(-1).str("x = 1").bytes, "script 4 x = 1", nullptr, false},
        {"joins", CBytes().u8(0x40).i32(kOtherPeer).bytes, "joins 4 0", nullptr, false},
        {"aims his own unit", CBytes().u8(0x33).i16(3).i16(-1).f32(1).f32(2).f32(3).bytes, "aim 3 -1 (1 2 3)", nullptr,
         true},
        {"aims another player's unit", CBytes().u8(0x33).i16(7).i16(-1).f32(1).f32(2).f32(3).bytes, "", nullptr, true},
        {"casts with another player's unit", CBytes().u8(0x34).i16(7).str("frost").bytes, "", nullptr, true},
        {"asks for a unit", CBytes().u8(0x31).i32(kOtherPeer).i32(2).bytes, "",
         [](CPeerServer& s) {
             // The unit goes to the sender, and the player he named keeps his own.
             EXPECT_EQ(s.getPlayer(kPeer)->unitId, 2);
             EXPECT_EQ(s.getPlayer(kOtherPeer)->unitId, 7);
         },
         false},
        {"leaves", CBytes().u8(0x42).i32(kOtherPeer).bytes, "",
         [](CPeerServer& s) {
             EXPECT_EQ(s.getPlayer(kPeer), nullptr);
             EXPECT_NE(s.getPlayer(kOtherPeer), nullptr);
         },
         false},
        {"keeps alive", CBytes().u8(0x4C).i32(kOtherPeer).bytes, "",
         [](CPeerServer& s) {
             // Keep-alive is credited to the sender alone. Otherwise one player could keep a
             // vanished one in the game.
             EXPECT_GT(s.getPlayer(kPeer)->lastHeardTime, 0.0f);
             EXPECT_EQ(s.getPlayer(kOtherPeer)->lastHeardTime, 0.0f);
         },
         false},
        {"asks whether the server plays", CBytes().u8(0x62).i32(kOtherPeer).bytes, "",
         [](CPeerServer& s) {
             ASSERT_EQ(s.sent.size(), 1u);
             EXPECT_EQ(s.sent[0].first, kPeer);
         },
         false},
        {"asks for a file", CBytes().u8(0x61).i32(kOtherPeer).i32(0).i32(10).i32(1).str("data/a.xml").bytes, "",
         [](CPeerServer& s) { EXPECT_EQ(s.fileRequests, std::vector<std::string>{"4 0 10 1 data/a.xml"}); },
         false},
        {"sends his file list", CBytes().u8(0x60).i32(kOtherPeer).i32(1).i32(1).i32(0).u8('\n').bytes, "",
         [](CPeerServer& s) {
             ASSERT_EQ(s.sent.size(), 1u);
             EXPECT_EQ(s.sent[0].first, kPeer);
         },
         false},
        {"asks for the game status", CBytes().u8(0x45).i32(kOtherPeer).bytes, "",
         [](CPeerServer& s) {
             // The answer is read from the incoming buffer because the test running these cases
             // has loopback switched on around the message.
             const std::vector<uint8_t>& answer = s.getIncoming();
             ASSERT_GE(answer.size(), 5u);
             EXPECT_EQ(std::vector<uint8_t>(answer.begin(), answer.begin() + 5), CBytes().u8(0x46).i32(kPeer).bytes);
         },
         false},
    };
}

} // namespace

TEST_F(PeerMessagesTest, APeersMessagesActForThePlayerOfItsChannel)
{
    for (const TPeerMessageCase& c : peerMessageCases()) {
        SCOPED_TRACE(c.name);
        resetServer();
        server->loopBack(true);
        CRecordingState state;
        // One message is counted in all cases, even where another player's unit was named: such an
        // order is read and then ignored, and does not cost the sender his block.
        EXPECT_EQ(receiveFrom(kPeer, state, c.bytes), 1);
        server->loopBack(false);
        EXPECT_EQ(state.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.check)
            c.check(*server);
    }
}

// Anybody can send a datagram from a player's address: a peer's datagrams
// act only for his input and his own unit's orders. Anything else in one is
// a line of the network log, and changes nothing nor counts against him.
TEST_F(PeerMessagesTest, APeersDatagramsActOnlyForHisInputAndHisUnitsOrders)
{
    for (const TPeerMessageCase& c : peerMessageCases()) {
        SCOPED_TRACE(c.name);
        resetServer();
        server->loopBack(true);
        CNetworkLogRecorder log;
        CWarningRecorder warnings;
        CRecordingState state;
        // Zero for a refused datagram: its content does not count as a message at all.
        EXPECT_EQ(receiveFrom(kPeer, state, c.bytes, true), c.byDatagram ? 1 : 0);
        server->loopBack(false);
        if (c.byDatagram) {
            EXPECT_EQ(state.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
            if (c.check)
                c.check(*server);
            continue;
        }
        EXPECT_TRUE(state.calls.empty());
        EXPECT_EQ(log.count("Network datagram in the name of player 4 refused"), 1) << log.all();
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>());
        EXPECT_TRUE(server->refusedSenders.empty());
        // From here on each possible trace of the message is checked: no answer sent, no file
        // queued, nothing looped back, the player neither gone nor changed.
        EXPECT_TRUE(server->sent.empty());
        EXPECT_TRUE(server->fileRequests.empty());
        EXPECT_TRUE(server->getIncoming().empty()) << "nothing answered";
        const TNetPlayer* peer = server->getPlayer(kPeer);
        ASSERT_NE(peer, nullptr) << "he is still there";
        EXPECT_EQ(peer->unitId, 3);
        // Not even the time he was last heard moves, so datagrams cannot keep a lost player alive.
        EXPECT_EQ(peer->lastHeardTime, 0.0f);
    }
}

// A network server on loopback as the game's session, and a client in the
// same process that joined it; the game clock is driven.
class LoopbackGameTest : public GameMessagesTest {
protected:
    void SetUp() override
    {
        GameMessagesTest::SetUp();
        TServerInfo info;
        info.setName("data/Levels/no_such_level/");
        info.maxPlayers = 2;
        // Port 0 lets the system choose a free port, so test runs side by side do not collide; the
        // client then asks the server for the number it got.
        server = new CNetServer(0, info, "host", "127.0.0.1");
        game->setSession(server);
        ASSERT_TRUE(server->isValid()) << server->getErrorText();
        // A local copy that the callback can take by value.
        CNetServer* joined = server;
        // The constructor waits for the server's replies, and the server lives in the same thread.
        // The callback polls it meanwhile; without it both would wait for each other.
        client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                              [joined] { joined->pollNetwork(false); });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
    }

    CSteppedClock clock{0.001};
    CNetServer* server = nullptr;
    std::unique_ptr<CNetClient> client;
};

// A client's chat line, naming the host as its sender, crosses a real
// connection: the server's reader acts for the player the connection
// belongs to.
TEST_F(LoopbackGameTest, AClientsMessageOverItsConnectionActsForItsPlayer)
{
    const int host = server->getOwnUserId();
    ASSERT_NE(client->getOwnUserId(), host);

    client->beginMessage(0xA0);
    // The host's id goes where the sender belongs. The expected line at the end carries the
    // guest's id instead, which only the connection can have told the server.
    client->writeInt(host);
    client->writeInt(-1);
    client->writeString("hi");
    client->flush();
    CRecordingState state;
    // Even on loopback the bytes may take a moment. The loop reads until the call has arrived and
    // gives up after kDatagramPolls rounds, so a failure ends in the check below and not in a
    // hang.
    for (int i = 0; i < kDatagramPolls && state.calls.empty(); ++i) {
        state.processNetworkMessages(0);
        if (state.calls.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state.calls, std::vector<std::string>{format("chat %d -1 hi", client->getOwnUserId())});
}

// A server and a client over loopback: the client asks for a unit (kind 49)
// and, after the frames the server reads it in, both machines list the same
// players, the client's with that unit, which the server's player director
// now drives.
TEST_F(LoopbackGameTest, AClientTakesAUnitAndBothMachinesAgreeOnItsController)
{
    const int guest = client->getOwnUserId();
    // Reports the guest as having joined the game, the step that follows a login, before he asks
    // for a unit.
    server->onPlayerJoined(guest);

    client->beginMessage(0x31);
    client->writeInt(guest);
    client->writeInt(3);
    client->flush();
    CRecordingState state;
    for (int frame = 0; frame < kDatagramPolls && server->getPlayer(guest)->unitId == -1; ++frame) {
        state.processNetworkMessages(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server->getPlayer(guest)->unitId, 3);
    EXPECT_EQ(units[3].directors, std::vector<int>{CUnitDirector::HUMAN_PLAYER});

    // The client takes in the lists as they come; the last one names the unit.
    for (int list = 0; list < 4 && (!client->getPlayer(guest) || client->getPlayer(guest)->unitId != 3); ++list) {
        const TBytes bytes = nextBlockOf(*client, 0x41);
        ASSERT_FALSE(bytes.empty()) << "no list with the unit reached the client";
        // The first byte is the message's kind and is skipped. The reader returns how much it
        // used, which must be the whole remainder: a list with bytes left over was laid out
        // differently from what the client expects.
        ASSERT_EQ(client->readPlayerList(bytes.data() + 1, bytes.size() - 1), bytes.size() - 1);
    }
    ASSERT_EQ(client->getPlayers().size(), server->getPlayers().size());
    // Going through one list is enough, because the sizes were found equal just before and each
    // player is looked up by his id.
    for (const TNetPlayer& mine : server->getPlayers()) {
        const TNetPlayer* theirs = client->getPlayer(mine.userId);
        ASSERT_NE(theirs, nullptr) << mine.userId;
        EXPECT_EQ(theirs->name, mine.name);
        EXPECT_EQ(theirs->unitId, mine.unitId) << mine.name;
        EXPECT_EQ(theirs->state, mine.state) << mine.name;
    }
    ASSERT_NE(client->findPlayerByUnit(3), nullptr);
    EXPECT_EQ(client->findPlayerByUnit(3)->userId, guest);
}

// Each refused message costs a peer the rest of his block; a peer whose
// blocks keep being refused is let go, and his proper messages before that
// still act.
TEST_F(LoopbackGameTest, APeerWhoseBlocksKeepBeingRefusedIsLetGo)
{
    const int guest = client->getOwnUserId();
    server->onPlayerJoined(guest);
    CWarningRecorder warnings;
    CRecordingState state;
    auto sendAndRead = [&](uint8_t kind) {
        // A second apart: the same warning is reported once a second.
        clock.advance(1.0);
        // Warnings and calls are added together because a refused message yields a warning and a
        // proper one a call. Either way the sum grows once the server has read what was sent.
        const size_t before = warnings.warnings().size() + state.calls.size();
        client->beginMessage(kind);
        if (kind == 0xA0) {
            client->writeInt(guest);
            client->writeInt(-1);
            client->writeString("hi");
        }
        client->flush();
        for (int i = 0; i < kDatagramPolls && warnings.warnings().size() + state.calls.size() == before; ++i) {
            state.processNetworkMessages(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // One refusal fewer than the bound, since the loop starts at 1 and stops before
    // kMaxRefusedBlocks.
    for (int block = 1; block < CNetServer::kMaxRefusedBlocks; ++block)
        sendAndRead(0xEE);
    sendAndRead(0xA0);
    EXPECT_EQ(state.calls, std::vector<std::string>{format("chat %d -1 hi", guest)});
    ASSERT_NE(server->getPlayer(guest), nullptr);
    // The proper message in between is read normally, and it does not wipe out the earlier
    // refusals: a single further one is enough to let the player go.
    EXPECT_EQ(server->getPlayer(guest)->state, TNetPlayer::PLAYING) << "a few refused blocks cost only themselves";

    sendAndRead(0xEE);
    for (int frame = 0; frame < 3; ++frame)
        state.processNetworkMessages(0);
    // Letting go takes a few frames and may be seen in either stage: still listed as leaving, or
    // already removed.
    EXPECT_TRUE(server->getPlayer(guest) == nullptr || server->getPlayer(guest)->state == TNetPlayer::EXITING);
    EXPECT_EQ(warnings.warnings().size(), size_t(CNetServer::kMaxRefusedBlocks));
}

// A client's list of data files with more entries than any game has (in
// fewer bytes than a list may take) is refused, a refused block of his: at
// the eighth the server lets him go.
TEST_F(LoopbackGameTest, AClientsFileListOfMoreEntriesThanAGameHasIsRefused)
{
    const int guest = client->getOwnUserId();
    server->onPlayerJoined(guest);
    VFileEntries list;
    // The loop includes the bound, which makes exactly one entry more than a list may have.
    for (size_t i = 0; i <= CDataFileServer::kMaxListEntries; ++i) {
        TFileEntry entry;
        entry.filename = "data/Levels/no_such_level/f" + std::to_string(i) + ".lua";
        entry.size = 4;
        entry.crc = 1;
        list.getEntries().push_back(entry);
    }
    list.buildText();
    // Confirms that the text stays under the limit in bytes; otherwise the list could be refused
    // for its size and the limit on entries would go untested.
    ASSERT_LT(list.getTextSize(), CDataFileServer::kMaxListTextSize);
    VBytes blob;
    blob.assign(list.getTextData(), list.getTextData() + list.getTextSize());
    ASSERT_GT(blob.compress(), 0);
    CWarningRecorder warnings;
    CRecordingState state;
    const std::string refusal = format("a file list of %d entries is larger than any game's: refused",
                                       int(CDataFileServer::kMaxListEntries) + 1);
    // Counts the warnings that contain this text, since a refused list brings a second warning
    // that names the player. Counting all warnings would end the waiting too early.
    auto refusals = [&] {
        return std::count_if(warnings.warnings().begin(), warnings.warnings().end(),
                             [&](const std::string& text) { return text.find(refusal) != std::string::npos; });
    };
    for (int sent = 1; sent <= CNetServer::kMaxRefusedBlocks; ++sent) {
        SCOPED_TRACE(sent);
        // A second apart: the same warning is reported once a second.
        clock.advance(1.0);
        client->sendBlob(CDataFileServer::kFileListMessage, guest, blob);
        for (int i = 0; i < kDatagramPolls && refusals() < sent; ++i) {
            state.processNetworkMessages(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(refusals(), sent);
        // The second warning comes from the message reader and tells who sent the list, which the
        // first one does not.
        EXPECT_TRUE(warnings.any(format("Network message 0x60 from player %d is refused: larger than any game's", guest)));
    }
    for (int frame = 0; frame < 3; ++frame)
        state.processNetworkMessages(0);
    EXPECT_TRUE(server->getPlayer(guest) == nullptr || server->getPlayer(guest)->state == TNetPlayer::EXITING);
}

TEST_F(PeerMessagesTest, TheServersOwnMessagesAfterAPeersBlockKeepTheirIds)
{
    CRecordingState state;
    // The same kind and the same claimed sender are used inside and outside the block, so the
    // difference in the result comes from the end of the block alone.
    const std::vector<uint8_t> fromPeer = CBytes().u8(0xA0).i32(kOtherPeer).i32(-1).str("peer").bytes;
    note(kPeer, fromPeer);
    // The note covers the first message and its marker. What lies behind that length is the
    // server's own text, and its sender 5 is kept.
    const std::vector<uint8_t> bytes =
        CBytes().raw(block(fromPeer)).u8(0xA0).i32(kOtherPeer).i32(-1).str("looped back").bytes;
    EXPECT_EQ(receive(state, bytes), 2);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"chat 4 -1 peer", "chat 5 -1 looped back"}));
}

TEST_F(PeerMessagesTest, BlocksFromTwoPeersActForEachInTurnAlsoWhenTheReadingStopsInside)
{
    auto chat = [](const char* text) { return CBytes().u8(0xA0).i32(kHost).i32(-1).str(text).bytes; };
    // Two messages in the first block make the reader stop in the middle of it. The player it acts
    // for, and where his block ends, must be remembered until the next call.
    const std::vector<uint8_t> first = CBytes().raw(chat("a")).raw(chat("b")).bytes;
    const std::vector<uint8_t> second = chat("c");
    note(kPeer, first);
    note(kOtherPeer, second);
    class COneAtATime : public CRecordingState {
        bool stopAfterEachMessage() const override { return true; }
    } loading;
    session().getIncoming() = CBytes().raw(block(first)).raw(block(second)).bytes;
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(loading.processNetworkMessages(0), 1) << call;
    // All three messages name the host as their sender, so the ids 4, 4 and 5 can only come from
    // the blocks.
    EXPECT_EQ(loading.calls, (std::vector<std::string>{"chat 4 -1 a", "chat 4 -1 b", "chat 5 -1 c"}));
    EXPECT_TRUE(session().getIncoming().empty());
}

TEST_F(PeerMessagesTest, KindsOnlyTheServerSendsAreRefusedFromAPeer)
{
    // The kinds a client may send. Whatever the payload table holds beyond these is expected to be
    // refused, so a new kind that clients send has to be entered here too.
    const std::vector<uint8_t> clientKinds = {0x30, 0x31, 0x33, 0x34, 0x40, 0x42, 0x45, 0x4C, 0x50, 0x60, 0x61, 0x62, 0xA0};
    for (const TPayloadCase& c : payloadCases()) {
        if (std::find(clientKinds.begin(), clientKinds.end(), c.bytes[0]) != clientKinds.end())
            continue;
        SCOPED_TRACE(c.name);
        resetServer();
        CWarningRecorder warnings;
        CRecordingState state;
        // A proper chat line follows in the same block. It is dropped as well, because a refusal
        // costs the rest of the block.
        EXPECT_EQ(receiveFrom(kPeer, state, CBytes().raw(c.bytes).u8(0xA0).i32(kPeer).i32(-1).str("x").bytes), 0);
        EXPECT_TRUE(state.calls.empty());
        ASSERT_EQ(warnings.warnings().size(), 1u);
        // The chat line takes 14 bytes (kind, sender, target, length and one letter), which are
        // added to the refused message; the count includes its kind byte.
        EXPECT_EQ(warnings.warnings()[0], format("Network message 0x%02X from player 4 is refused: only the server "
                                                 "sends it: the %u bytes left dropped",
                                                 c.bytes[0], unsigned(c.bytes.size() + 14)));
        EXPECT_TRUE(session().getIncoming().empty());
    }
}

// A bad message costs its sender the rest of his own block: the next
// player's block is read as ever.
TEST_F(PeerMessagesTest, APeerCannotForgeABlockOrReachPastItsOwn)
{
    auto chat = [](int sender) { return CBytes().u8(0xA0).i32(sender).i32(-1).str("x").bytes; };
    // The four bytes with which a block begins, to be put where a peer has no business writing
    // them.
    const std::vector<uint8_t> marker = {CNetSession::kBlockMarker, 0, 0, 0};
    struct TCase {
        const char* name;
        // The numbers in the warnings are what is left of the block from the bad message on. For
        // the marker they are 4 bytes and a chat line of 14, for the unknown kind 1 and 14.
        std::vector<uint8_t> messages; // of the peer's block
        std::vector<std::string> calls;
        const char* warning;
    };
    const std::vector<TCase> cases = {
        {"a marker inside his block", CBytes().raw(chat(kPeer)).raw(marker).raw(chat(kOtherPeer)).bytes,
         {"chat 4 -1 x", "chat 5 -1 x"},
         "Network message 0xB0 from player 4 is a block marker inside a block: the 18 bytes left dropped"},
        {"a message longer than his block", CBytes().u8(0xA0).i32(kPeer).i32(-1).i32(5).u8('x').bytes,
         {"chat 5 -1 x"}, "Network message 0xA0 from player 4 is cut short: the 14 bytes left dropped"},
        {"a kind only the server sends", CBytes().u8(0x41).i32(0).raw(chat(kPeer)).bytes, {"chat 5 -1 x"},
         "Network message 0x41 from player 4 is refused: only the server sends it: the 19 bytes left dropped"},
        {"a kind nobody sends", CBytes().u8(0xEE).raw(chat(kPeer)).bytes, {"chat 5 -1 x"},
         "Network message 0xEE from player 4 is refused: only the server sends it: the 15 bytes left dropped"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetServer();
        const std::vector<uint8_t> other = chat(kOtherPeer);
        // The notes are made in the order the blocks lie in the buffer, as the reader takes one
        // note for each block it meets.
        note(kPeer, c.messages);
        note(kOtherPeer, other);
        CWarningRecorder warnings;
        CRecordingState state;
        receive(state, CBytes().raw(block(c.messages)).raw(block(other)).bytes);
        EXPECT_EQ(state.calls, c.calls);
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
        CNetSession::TReceivedBlock left;
        // A note left over would be matched with the next marker, and from then on messages would
        // act for the wrong player.
        EXPECT_FALSE(server->takeReceivedBlock(left)) << "every note taken with its block";
        EXPECT_TRUE(session().getIncoming().empty());
    }

    // A marker no block was noted for comes from nobody the server knows.
    CWarningRecorder warnings;
    CRecordingState state;
    receive(state, CBytes().raw(marker).raw(chat(kHost)).bytes);
    EXPECT_TRUE(state.calls.empty());
    // Without a note the sender becomes the smallest 32-bit number, which belongs to no player. It
    // is not taken for the server's own message, and the chat line behind the marker has no
    // effect.
    EXPECT_TRUE(warnings.any("about unknown player -2147483648 ignored"));
}

TEST_F(PeerMessagesTest, UnitRequestsRefuseUnitsOutsideTheTableAndUnitsTaken)
{
    // Gives unit 2 a side different from the default, so that the player's side can be seen to
    // follow his new unit.
    units[2].setSide(1);
    struct TCase {
        int requested;
        int unitAfter;
        const char* warning;
        const char* network;
    };
    // The rows with the largest and smallest numbers guard the check against ids that do not fit
    // the table or a narrower type. A unit already taken, his own included, is reported on the
    // network log instead of as a warning. -2 leads from unit 3 past the taken 7 to 2, and -1
    // gives the unit up.
    const std::vector<TCase> cases = {
        {-3, 3, "Player 4 refused unknown unit -3", ""},
        {-32768, 3, "Player 4 refused unknown unit -32768", ""},
        {kUnknownUnit, 3, "Player 4 refused unknown unit 40", ""},
        {std::numeric_limits<int32_t>::min(), 3, "Player 4 refused unknown unit -2147483648", ""},
        {std::numeric_limits<int32_t>::max(), 3, "Player 4 refused unknown unit 2147483647", ""},
        {0, 3, "Player 4 refused unknown unit 0", ""},
        {7, 3, "", "El player con user_id < 4 > esta pidiendo la unidad < 7 > ya asignada al user_id 5"},
        {3, 3, "", "El player con user_id < 4 > esta pidiendo la unidad < 3 > ya asignada al user_id 4"},
        {2, 2, "", ""},
        {-2, 2, "", ""},
        {-1, -1, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.requested);
        resetServer();
        // Unit 3 serves in all rows, so its list is emptied first and can be compared as a whole.
        units[3].directors.clear();
        CWarningRecorder warnings;
        std::vector<std::string> network;
        setNetworkLogHandler(
            [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
            &network);
        CRecordingState state;
        receiveFrom(kPeer, state, CBytes().u8(0x31).i32(kPeer).i32(c.requested).bytes);
        setNetworkLogHandler(nullptr, nullptr);
        EXPECT_EQ(server->getPlayer(kPeer)->unitId, c.unitAfter);
        EXPECT_EQ(server->getPlayer(kOtherPeer)->unitId, 7);
        EXPECT_EQ(warnings.warnings(), *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_EQ(network, *c.network ? std::vector<std::string>{c.network} : std::vector<std::string>{});
        const bool moved = c.unitAfter != 3;
        // The unit left behind goes back to the idle director, but only when the player really
        // moved; after a refusal nothing is installed.
        EXPECT_EQ(units[3].directors, moved ? std::vector<int>{CNetSession::kIdleDirector} : std::vector<int>{});
        if (c.unitAfter == 2) {
            // Unit 2 is given out in two rows and its list is not cleared, so just the latest
            // entry is looked at.
            EXPECT_EQ(units[2].directors.back(), CNetSession::kHumanDirector);
            EXPECT_EQ(server->getPlayer(kPeer)->side, 1) << "the side of the new unit";
        }
    }
}

TEST_F(PeerMessagesTest, TheNextFreeUnitGoesRoundTheTableFromThePlayersOwnPastTheDeadAndTheVehicles)
{
    // Makes unit 5 a vehicle and adds it with 6, so the table holds 2, 3, 5, 6 and 7. Units 3 and
    // 7 have players, which leaves 2 and 6 to be found.
    units[5].vehicleKind = true;
    for (int id : {5, 6})
        army->setUnit(id, &units[id]);
    struct TCase {
        const char* name;
        int start;
        std::vector<int> dead;
        int next;
    };
    // The search starts behind the given unit and wraps round. From 3 it passes the vehicle 5 and
    // finds 6; with 6 dead it passes 7, which is taken, and comes round to 2. With both dead it
    // answers -1.
    const std::vector<TCase> cases = {
        {"from the first", -1, {}, 2},
        {"after his own, past the vehicle", 3, {}, 6},
        {"round the end", 7, {}, 2},
        {"past the dead", 3, {6}, 2},
        {"none left", 3, {2, 6}, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (CNetUnit& unit : units)
            unit.dead = false;
        for (int id : c.dead)
            units[id].dead = true;
        EXPECT_EQ(CSessionMessages::nextFreeUnit(*server, c.start), c.next);
    }
    // With none free the player keeps his unit.
    CRecordingState state;
    // Units 2 and 6 are still dead from the last row, so the request for the next free unit finds
    // none.
    receiveFrom(kPeer, state, CBytes().u8(0x31).i32(kPeer).i32(-2).bytes);
    EXPECT_EQ(server->getPlayer(kPeer)->unitId, 3);
    EXPECT_TRUE(units[3].directors.empty());
}

// Lua from a peer runs on the server for the peer's player; a text that
// goes beyond the game's own statements is refused whole, with one line of
// the network log, and writes no file there.
TEST_F(PeerMessagesTest, APeersScriptRunsForHisPlayerAndWritesNoFile)
{
    CScripter& scripter = *game->getScripter();
    register_lua_bindings(scripter.getState());
    // Stands for a function that clients are allowed to call. It notes the player it runs for,
    // which shows later whether the script acted for the peer.
    scripter.execute("function on_click_ui_domination_point() who = get_player_id() end", "test");
    CBareState state;
    CWarningRecorder warnings;
    std::vector<std::string> networkLog;
    setNetworkLogHandler([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &networkLog);
    // The first statement is allowed, the second is not. The text has to be judged before it runs:
    // judged line by line, the first half would already have taken effect.
    receiveFrom(kPeer, state, CBytes().u8(0x50).i32(-1).str("on_click_ui_domination_point() "
                                                                   "file_write('peer_wrote.txt', VStrings())").bytes);
    EXPECT_EQ(scripter.evaluate("return who", "test"), "");
    EXPECT_EQ(server->refusedSenders, std::vector<int>{kPeer}) << "counted against him";
    receiveFrom(kPeer, state, CBytes().u8(0x50).i32(-1).str("on_click_ui_domination_point()").bytes);
    // The same permitted call by itself runs, and for player 4, although the message was addressed
    // to everybody.
    EXPECT_EQ(scripter.evaluate("return who", "test"), "4");
    EXPECT_EQ(server->refusedSenders.size(), 1u);
    setNetworkLogHandler(nullptr, nullptr);
    EXPECT_TRUE(warnings.warnings().empty()) << warnings.warnings()[0];
    ASSERT_EQ(networkLog.size(), 1u);
    EXPECT_NE(networkLog[0].find("player 4 refused: 'file_write' is out of reach"), std::string::npos)
        << networkLog[0];
    EXPECT_FALSE(fileExists("peer_wrote.txt"));
    // Removes the file in case the check above failed, so that a leftover does not spoil the next
    // run.
    std::remove("peer_wrote.txt");
    EXPECT_EQ(server->getOwnUserId(), kHost) << "the server acts for itself again";
}

// A run-Lua message runs in the sandbox of where it came from: a peer's on
// the server reaches what clients send, the server's on a client what
// servers send, and the server's own text, looped back, is the game's own.
// Nothing a peer sends is passed on or runs as another player.
TEST_F(PeerMessagesTest, RunLuaMessagesRunInTheSandboxOfTheirSender)
{
    CScripter& scripter = *game->getScripter();
    register_lua_bindings(scripter.getState());
    scripter.execute("function on_click_ui_domination_point() ran = (ran or '') .. 'click;' end "
                     "function on_update_local_ui() ran = (ran or '') .. 'ui;' end",
                     "test");
    // The same text can have different results depending on where it came from: the click runs
    // from a peer but not from the server, and the UI update the other way round. The expected
    // "nil" is what tostring() makes of a variable that was not set.
    const struct {
        const char* name;
        bool client;
        int sender; // -1: this machine's own text
        const char* code;
        const char* ran;
    } cases[] = {
        {"a peer's click", false, kPeer, "on_click_ui_domination_point()", "click;"},
        {"a peer's UI update", false, kPeer, "on_update_local_ui()", "nil"},
        {"a peer acting as the host", false, kPeer, "run_as_player(1, 'ran = 1')", "nil"},
        {"a peer passing code on", false, kPeer, "run_on_all_clients('ran = 1')", "nil"},
        {"the server's own text", false, -1, "run_as_player(1, 'ran = 1')", "1"},
        {"the server's UI update", true, -1, "on_update_local_ui()", "ui;"},
        {"the server's click", true, -1, "on_click_ui_domination_point()", "nil"},
        {"the server writing a file", true, -1, "file_write('peer_wrote.txt', VStrings())", "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a client the text comes without a block, which there means that it is the server's.
        // On the server the same arrival means its own text looped back.
        if (c.client) {
            auto* client = new CGameMessagesRecordingSession(true);
            client->setOwnUserId(kPeer);
            game->setSession(client);
        } else {
            resetServer();
        }
        // Cleared first, as the variable outlives a case and the functions append to it.
        scripter.execute("ran = nil", "test");
        CBareState state;
        const std::vector<uint8_t> message = CBytes().u8(0x50).i32(-1).str(c.code).bytes;
        if (c.sender == -1)
            receive(state, message);
        else
            receiveFrom(c.sender, state, message);
        EXPECT_EQ(scripter.evaluate("return tostring(ran)", "test"), c.ran);
        // A text that asks to run on other machines must not leave this one: a peer could
        // otherwise use the server to reach all players.
        EXPECT_TRUE(session().getOutput(CNetSession::kStreamChannel).empty()) << "nothing is passed on";
        EXPECT_EQ(session().getOwnUserId(), session().getLocalUserId()) << "no acting user is left behind";
    }
    EXPECT_FALSE(fileExists("peer_wrote.txt"));
    std::remove("peer_wrote.txt");
}

// What a client's scripts write for its server, byte for byte: each message
// on the stream channel, for the client's own user.
TEST_F(GameMessagesTest, AClientsScriptsWriteTheirMessagesForItsOwnUser)
{
    CScripter& scripter = *game->getScripter();
    register_lua_bindings(scripter.getState());
    auto* client = new CGameMessagesRecordingSession(true);
    client->setOwnUserId(kPeer);
    game->setSession(client);
    // A script gives no user id, yet each message carries the client's own. The special numbers
    // are -2 for the next free unit, and in chat -1 for everybody and -2 for the sender's side.
    const struct {
        const char* code;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"run_on_server('x = 1')", CBytes().u8(0x50).i32(kPeer).str("x = 1").bytes},
        {"change_player_to_unit(2)", CBytes().u8(0x31).i32(kPeer).i32(2).bytes},
        {"change_player_to_next_unit()", CBytes().u8(0x31).i32(kPeer).i32(-2).bytes},
        {"request_game_status()", CBytes().u8(0x45).i32(kPeer).bytes},
        {"send_chat_message_to_all('hi')", CBytes().u8(0xA0).i32(kPeer).i32(-1).str("hi").bytes},
        {"send_chat_message_to_my_side('')", CBytes().u8(0xA0).i32(kPeer).i32(-2).i32(0).bytes},
    };
    for (const auto& c : cases) {
        // A flush leaves the buffer it sent last current.
        client->flush();
        // The datagram channel is chosen on purpose: the functions have to switch to the stream by
        // themselves and then go back, or the input written next would go out on the wrong
        // channel.
        client->selectChannel(CNetSession::kDatagramChannel);
        EXPECT_TRUE(scripter.execute(c.code, "test")) << c.code;
        // The whole buffer is compared, so stray bytes before or after the message fail too.
        EXPECT_EQ(client->getOutput(CNetSession::kStreamChannel), c.bytes) << c.code;
        EXPECT_TRUE(client->getOutput(CNetSession::kDatagramChannel).empty()) << c.code;
        EXPECT_EQ(client->getChannel(), CNetSession::kDatagramChannel) << c.code << ": the choice is restored";
        EXPECT_TRUE(client->getIncoming().empty()) << c.code << ": nothing comes back to a client";
    }
}

// The server passes every chat line on once, for the player who sent it; a
// client passes nothing on.
TEST_F(PeerMessagesTest, TheServerForwardsEveryChatLineOnceForItsSender)
{
    CPlayingState playing("data/Levels/demo/", "");
    const std::vector<uint8_t> forged = CBytes().u8(0xA0).i32(kOtherPeer).i32(-1).str("hi").bytes;
    receiveFrom(kPeer, playing, forged);
    // The line passed on names player 4, the real sender, and not the 5 he wrote. Since the
    // complete output is compared, a second copy would fail the test.
    EXPECT_EQ(server->getOutput(CNetSession::kStreamChannel), CBytes().u8(0xA0).i32(kPeer).i32(-1).str("hi").bytes);
    ASSERT_EQ(playing.getChatLines().size(), 1u);

    auto* client = new CGameMessagesRecordingSession(true);
    TNetPlayer sender;
    sender.userId = kOtherPeer;
    // The sender has to be a known player on the client, or the line would be ignored before the
    // question of passing it on arises.
    client->addPlayer(sender);
    client->setOwnUserId(kOtherPeer);
    game->setSession(client);
    receive(playing, forged);
    EXPECT_TRUE(client->getOutput(CNetSession::kStreamChannel).empty());
    EXPECT_TRUE(client->getOutput(CNetSession::kDatagramChannel).empty());
    // The client shows the line although it passes nothing on: one line from the server part and
    // one from here.
    EXPECT_EQ(playing.getChatLines().size(), 2u);
}

// Lua for one user runs on his machine only, and on the server for him; Lua
// for everybody runs everywhere, for the machine's own user.
TEST_F(GameMessagesTest, ScriptMessagesRunOnTheirTargetsMachineAndOnTheServerForHim)
{
    CScripter& scripter = *game->getScripter();
    register_lua_bindings(scripter.getState());
    // Returns a maker and not a session, so that a session comes into being when its case is
    // reached and not for the whole table in advance.
    auto client = [](int ownUser) {
        return [ownUser]() -> CNetSession* {
            auto* session = new CGameMessagesRecordingSession(true);
            session->setOwnUserId(ownUser);
            return session;
        };
    };
    auto server = []() -> CNetSession* {
        auto* session = new CPeerServer();
        session->setOwnUserId(kHost);
        return session;
    };
    // The results are the ids that get_player_id() gave while the text ran. On the server a text
    // for user 3 runs as user 3, one for everybody as the host himself, and a client leaves alone
    // what is meant for another user.
    const struct {
        const char* name;
        std::function<CNetSession*()> make;
        int target;
        const char* ranFor;
    } cases[] = {
        {"client 3, for 3", client(3), 3, "3"},
        {"client 4, for 3", client(4), 3, "nil"},
        {"client 4, for everybody", client(4), -1, "4"},
        {"server, for 3", server, 3, "3"},
        {"server, for everybody", server, -1, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->setSession(c.make());
        scripter.execute("ran_for = nil", "test");
        CBareState state;
        // Calls the handler directly with the game's own origin, so neither the sandbox nor the
        // sender of a block has a part in the result.
        state.onScript(c.target, "ran_for = get_player_id()", ECodeOrigin::GAME);
        EXPECT_EQ(scripter.evaluate("return tostring(ran_for)", "test"), c.ranFor);
        EXPECT_EQ(session().getOwnUserId(), session().getLocalUserId()) << "no acting user is left behind";
    }
}

// A client's blob whose "COMP" content does not inflate is refused with his
// name, as one warning (which the game makes a line of the network log) and
// not one about the blob's bytes, and is a refused block of his: at the
// eighth the server lets him go.
TEST_F(LoopbackGameTest, AClientsBlobThatDoesNotUncompressIsARefusalNamingHim)
{
    const int guest = client->getOwnUserId();
    server->onPlayerJoined(guest);
    // The four bytes after the mark contain zeros, so they are given with their length; built from
    // the literal alone the string would stop at the first zero. The 20 letters behind them are no
    // compressed data.
    const VBytes blob(std::string("COMP") + std::string("\x64\x00\x00\x00", 4) + std::string(20, 'U'));
    CWarningRecorder warnings;
    CRecordingState state;
    const std::string refusal =
        format("Network message 0x60 from player %d is refused: its blob does not uncompress", guest);
    for (int sent = 1; sent <= CNetServer::kMaxRefusedBlocks; ++sent) {
        SCOPED_TRACE(sent);
        // A second apart: the same warning is reported once a second.
        clock.advance(1.0);
        client->sendBlob(CDataFileServer::kFileListMessage, guest, blob);
        // Waits on the number of all warnings, not just of the matching ones, and the check below
        // wants it equal to the blobs sent: a second warning for the same blob would fail it.
        for (int i = 0; i < kDatagramPolls && warnings.warnings().size() < size_t(sent); ++i) {
            state.processNetworkMessages(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(warnings.warnings().size(), size_t(sent));
        // rfind with position 0 matches only at the very start, so it asks whether the warning
        // begins with the refusal; what follows, such as the bytes dropped, is left open.
        EXPECT_EQ(warnings.warnings().back().rfind(refusal, 0), 0u) << warnings.warnings().back();
    }
    for (int frame = 0; frame < 3; ++frame)
        state.processNetworkMessages(0);
    EXPECT_TRUE(server->getPlayer(guest) == nullptr || server->getPlayer(guest)->state == TNetPlayer::EXITING);
}
