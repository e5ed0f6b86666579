// The unit's network state: the record's bytes for every kind, the angle
// coding, what a server's unit sends and when, what a client's unit does
// with each kind, and records a peer got wrong.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FlatWorld.h"
#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Angles.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/NetStatus.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/states/MessageReader.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"

namespace {

// Both values reach the code under test from three sides: the angle coding, the table of records
// without sane values, and the messages of a peer at the end. NaN compares false with everything,
// so a check of the form "below the minimum or above the maximum" lets it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Turns the listed fields into one text, so that two records compare with a single EXPECT_EQ and a
// mismatch prints both. A field missing from the format is not compared. %g prints six significant
// digits, so floats that differ only beyond those look equal; the values in the table below are
// short enough.
std::string describe(const CNetStatus& s)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "kind %d unit %d anim %d flags %d at %g %g yaw %d dest %d type %d target %d vehicle %d slot %d "
                  "progress %g fade %g",
                  s.kind, s.unitId, s.animation, s.flags, s.x, s.z, s.yaw, s.destinationYaw, s.yawType, s.targetId,
                  s.vehicleId, s.linkSlot, s.actionProgress, s.fadeOut);
    return text;
}

// The bytes begin with the unit id: the message byte that goes before a record on the stream is
// not part of the payload. write() returns how many bytes of the buffer it used, and only those
// are kept.
std::vector<uint8_t> payloadOf(const CNetStatus& record)
{
    uint8_t bytes[CNetStatus::kMaxPayload];
    const int size = record.write(bytes);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The expected bytes are spelled out by hand beside the record. If they came from write(), a
// mistake made alike in writing and reading would go unnoticed.
struct TRecordCase {
    const char* name;
    CNetStatus record;
    std::vector<uint8_t> bytes;
};

// Narrows to the widths used in the record: an id outside the signed sixteen-bit range, or an
// animation or flags value above 255, would be cut by the casts without a word.
CNetStatus recordOf(int kind, int unitId, int animation, int flags)
{
    CNetStatus record;
    record.kind = kind;
    record.unitId = int16_t(unitId);
    record.animation = uint8_t(animation);
    record.flags = uint8_t(flags);
    return record;
}

// Each case sets only fields that its kind carries and leaves the rest at their defaults. The test
// reads the bytes into a new record and compares all the described fields, so a value the kind
// does not send, such as a fade-out on a standing record, would be lost on the way and fail the
// comparison.
std::vector<TRecordCase> recordCases()
{
    std::vector<TRecordCase> cases;
    CNetStatus standing = recordOf(CNetStatus::STANDING, 12, 3, 1);
    // The target id is left alone here and is expected in the bytes as -1, so the default means no
    // target.
    standing.x = 1.5f, standing.z = -2.0f, standing.yaw = 16383, standing.yawType = 4;
    cases.push_back({"1 standing", standing,
                     CBytes().i16(12).u8(3).u8(1).f32(1.5f).f32(-2.0f).i16(16383).i16(4).i16(-1).bytes});
    // An id of 300 needs both of its bytes, unlike the small ids in the other cases. A walking
    // record also has its destination yaw at the place where a standing one has its present yaw,
    // which is why only destinationYaw is set.
    CNetStatus walking = recordOf(CNetStatus::WALKING, 300, 2, 0);
    walking.x = 40.0f, walking.z = 0.25f, walking.destinationYaw = -100, walking.yawType = 1, walking.targetId = 7;
    cases.push_back({"2 walking", walking,
                     CBytes().i16(300).u8(2).u8(0).f32(40.0f).f32(0.25f).i16(-100).i16(1).i16(7).bytes});
    // The vehicle id and a one-byte seat take the place of the position, so a rider's record is
    // half as long as a standing one: 2 + 1 + 1 + 2 + 1 + 2 = 9 bytes.
    CNetStatus riding = recordOf(CNetStatus::RIDING, 4, 30, 0);
    riding.vehicleId = 9, riding.linkSlot = 2, riding.destinationYaw = 500;
    cases.push_back({"3 riding", riding, CBytes().i16(4).u8(30).u8(0).i16(9).u8(2).i16(500).bytes});
    // The longest of the seven: 4 bytes of id, animation and flags, 8 of position, 2 of yaw, 2 of
    // target, 4 of progress and 2 of destination yaw make 22. The payload buffer must hold at
    // least this much.
    CNetStatus acting = recordOf(CNetStatus::ACTING, 5, 23, 1);
    acting.x = -3.0f, acting.z = 8.0f, acting.yaw = -32766, acting.targetId = 5, acting.actionProgress = 0.25f,
    acting.destinationYaw = -7;
    cases.push_back({"4 acting", acting,
                     CBytes().i16(5).u8(23).u8(1).f32(-3.0f).f32(8.0f).i16(-32766).i16(5).f32(0.25f).i16(-7).bytes});
    CNetStatus running = recordOf(CNetStatus::FREE_RUNNING, 6, 4, 0);
    running.x = 2.0f, running.z = 3.0f, running.yaw = 100, running.destinationYaw = 200;
    cases.push_back({"5 free running", running,
                     CBytes().i16(6).u8(4).u8(0).f32(2.0f).f32(3.0f).i16(100).i16(200).bytes});
    CNetStatus ridingActing = recordOf(CNetStatus::RIDING_ACTING, 7, 28, 1);
    ridingActing.yaw = -5, ridingActing.targetId = -1, ridingActing.actionProgress = 0.75f;
    cases.push_back({"6 riding and acting", ridingActing,
                     CBytes().i16(7).u8(28).u8(1).i16(-5).i16(-1).f32(0.75f).bytes});
    CNetStatus fading = recordOf(CNetStatus::ACTION_FADING, 8, 23, 0);
    fading.fadeOut = 0.3f;
    cases.push_back({"7 action fading", fading, CBytes().i16(8).u8(23).u8(0).f32(0.3f).bytes});
    return cases;
}

TEST(NetStatusRecord, EachKindIsWrittenInItsLayoutAndReadBackFromTheSameBytes)
{
    // Indexed by kind minus one, so the order of the cases does not matter. The numbers are
    // written out a second time, apart from the byte tables, so that a wrong table entry shows as
    // well.
    const int sizes[] = {18, 18, 9, 22, 16, 12, 8};
    for (const TRecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloadOf(c.record), c.bytes);
        EXPECT_EQ(int(c.bytes.size()), sizes[c.record.kind - 1]);
        EXPECT_EQ(CNetStatus::getPayloadSize(c.record.kind), int(c.bytes.size()));
        // Kinds 1 to 7 map to message bytes 33 to 39, that is 0x21 to 0x27, the values seen in the
        // raw messages of the later tests.
        EXPECT_EQ(CNetStatus::messageOf(c.record.kind), 32 + c.record.kind);
        EXPECT_EQ(CNetStatus::kindOfMessage(CNetStatus::messageOf(c.record.kind)), c.record.kind);

        // The reader has to end exactly at the last byte. One left over would be taken for the
        // start of the next message in a stream.
        CNetStatus read;
        CMessageReader reader(c.bytes);
        ASSERT_TRUE(read.read(reader, c.record.kind));
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(describe(read), describe(c.record));

        // One byte short, nothing is read.
        const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.end() - 1);
        CMessageReader cutReader(cut);
        CNetStatus untouched;
        // The refusal must come before the first byte is taken: the reader still stands at 0 and
        // the record keeps its defaults, so a caller is not left with half a record.
        EXPECT_FALSE(untouched.read(cutReader, c.record.kind));
        EXPECT_EQ(cutReader.getPosition(), 0u);
        EXPECT_EQ(describe(untouched), describe(CNetStatus()));
    }
    // 32 bytes are more than the longest payload of 22, so a refusal in this loop can only come
    // from the kind and not from a lack of data. 0 and 8 lie just outside the valid range of 1 to
    // 7.
    const std::vector<uint8_t> plenty(32, 0);
    for (int kind : {0, 8, -1, 32}) {
        CMessageReader reader(plenty);
        CNetStatus record;
        EXPECT_FALSE(record.read(reader, kind)) << kind;
        EXPECT_EQ(reader.getPosition(), 0u);
    }
    // 0x20 and 0x28 are the direct neighbours of the seven record messages, 0x21 to 0x27.
    for (int message : {0x20, 0x28, 0x10, 0x15})
        EXPECT_EQ(CNetStatus::kindOfMessage(uint8_t(message)), CNetStatus::NONE) << message;
}

TEST(NetStatusRecord, AnglesTravelAsTruncatedSixteenBitFractionsOfPi)
{
    // Half a turn scales to just under 32767, and dropping the fraction leaves 32766. Rounding
    // would give 32767 here, and 16384 instead of 16383 for the quarter turn below.
    EXPECT_EQ(CNetStatus::angleToWire(PI_F), 32766) << "32766.9994 truncated";
    EXPECT_NEAR(CNetStatus::angleFromWire(32766), 3.14150f, 1e-5f);
    EXPECT_EQ(CNetStatus::angleToWire(-PI_F), -32766) << "toward zero";
    EXPECT_EQ(CNetStatus::angleToWire(0.0f), 0);
    EXPECT_EQ(CNetStatus::angleToWire(PI_F / 2), 16383);
    // One step of the coding is pi / 32767, about 0.000096 radians. Truncation loses less than one
    // step, so a tolerance of 0.0001 is just wide enough.
    EXPECT_NEAR(CNetStatus::angleFromWire(CNetStatus::angleToWire(1.0f)), 1.0f, 1e-4f);
    // An angle outside half a turn either way is brought back by whole turns before it is scaled:
    // 4.0 becomes about -2.283, and -20.0 needs three turns to become about -1.150. Without that
    // the scaled value would not fit sixteen bits.
    EXPECT_NEAR(CNetStatus::angleFromWire(CNetStatus::angleToWire(4.0f)), 4.0f - TWO_PI_F, 1e-4f) << "wrapped";
    EXPECT_NEAR(CNetStatus::angleFromWire(CNetStatus::angleToWire(-20.0f)), -20.0f + 3 * TWO_PI_F, 1e-4f);
    // Converting NaN or infinity to an integer is undefined in C++, so they have to be caught
    // before the cast. Both become the angle 0.
    EXPECT_EQ(CNetStatus::angleToWire(kNaN), 0);
    EXPECT_EQ(CNetStatus::angleToWire(kInfinity), 0);
}

TEST(NetStatusRecord, RecordsWithValuesTheGameCannotUseAreTold)
{
    // Each row changes one float, chosen by a pointer to member, and the yaw type; everything else
    // stays at its default. The kind decides what is looked at: a yaw type of 99 is fine on a
    // riding record, which does not carry one, while 8 fails a walking record. The limits
    // themselves, -10000 and 7, are still accepted.
    const struct {
        const char* name;
        int kind;
        float CNetStatus::*field;
        float value;
        int yawType;
        bool sane;
    } cases[] = {
        {"plain", CNetStatus::STANDING, &CNetStatus::x, 1.0f, 4, true},
        {"x not a number", CNetStatus::STANDING, &CNetStatus::x, kNaN, 4, false},
        {"z infinite", CNetStatus::FREE_RUNNING, &CNetStatus::z, -kInfinity, 0, false},
        {"x outside the world", CNetStatus::STANDING, &CNetStatus::x, 1e30f, 4, false},
        {"z at the world's edge", CNetStatus::WALKING, &CNetStatus::z, -10000.0f, 4, true},
        {"progress not a number", CNetStatus::ACTING, &CNetStatus::actionProgress, kNaN, 0, false},
        {"fade-out infinite", CNetStatus::ACTION_FADING, &CNetStatus::fadeOut, kInfinity, 0, false},
        {"highest yaw type", CNetStatus::WALKING, &CNetStatus::x, 0.0f, 7, true},
        {"yaw type past the last", CNetStatus::WALKING, &CNetStatus::x, 0.0f, 8, false},
        {"negative yaw type", CNetStatus::STANDING, &CNetStatus::x, 0.0f, -1, false},
        {"yaw type of a kind without one", CNetStatus::RIDING, &CNetStatus::x, 0.0f, 99, true},
    };
    for (const auto& c : cases) {
        CNetStatus record;
        record.kind = c.kind;
        // Writes the field the row names, for example z in the row for the world's edge, so one
        // loop serves floats of different names.
        record.*c.field = c.value;
        record.yawType = int16_t(c.yawType);
        EXPECT_EQ(record.hasSaneValues(), c.sane) << c.name;
    }
}

// A session with other machines that says whether it is a client's.
class CRoleSession : public CNetSession {
public:
    explicit CRoleSession(bool client) : client(client) {}
    bool isClient() const override { return client; }
    // True in both roles. Having somebody to read the records is a condition for writing them, as
    // the test with the local session shows, so the server tests need it as much as the client
    // ones.
    bool hasRemotePeers() const override { return true; }

private:
    bool client;
};

// The director of every unit on a network client.
class CNetClientDirector : public CUnitDirector {
public:
    // Decides nothing, so whatever a unit with this director does must come from outside. The
    // tests need only its type, by which a unit knows that it is driven from the network.
    void think(CUnitInstance&) override {}
    CType getType() const override { return CUnitDirector::NET_DETAILED; }
    const char* getName() const override { return "NetDetailed"; }
};

class CClientSquadron : public CSquadron {
public:
    CClientSquadron() : CSquadron("client") {}
    // Hands out its own director for the one type and leaves the others to the base class, so a
    // unit in this squadron can still ask for the ordinary ones.
    CUnitDirector* getDirector(int type) const override
    {
        return type == CUnitDirector::NET_DETAILED ? &netDirector : CSquadron::getDirector(type);
    }

private:
    // Mutable because getDirector() is const yet returns a pointer that can be changed. The
    // director lives inside the squadron, so a unit that uses it must be gone before the squadron
    // is.
    mutable CNetClientDirector netDirector;
};

// Militia soldiers of the game's characters, listed in the army manager by
// their ids, and the session of a server or a client.
class UnitNetTest : public ::testing::Test {
protected:
    // The harness has to run before the game and engine instances are used, and the character
    // models must be loaded before a unit is given its core. The grid spans 0 to 100 on x and z,
    // and the tests place their units inside it. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army().getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        militia.name = "spearman";
        militia.meshName = "militia";
    }
    void TearDown() override
    {
        // The army manager was given plain pointers, while the fixture owns the units and destroys
        // them only after this. The entries are cleared first so that none outlives its unit.
        for (int id = 0; id < kUnits; ++id)
            army().setUnit(id, nullptr);
    }

    CArmyManager& army() { return *game->getArmyManager(); }
    // A second call puts a new session in place, and sent() then reads the new one's output. A
    // test that switches from server to client must therefore have copied or decoded the server's
    // bytes before the switch.
    CNetSession& useSession(bool client)
    {
        game->setSession(new CRoleSession(client));
        return *game->getSession();
    }
    // Refers to the session's live output, which grows with each record while a test runs: 19
    // bytes after one standing record, 38 after two. Copy it to keep a state from before a later
    // update.
    const std::vector<uint8_t>& sent() { return game->getSession()->getOutput(CNetSession::kStreamChannel); }

    // The id is also the index into units, so it must be from 0 to 3. Using an id again destroys
    // the unit made under it before, and references to that one become invalid. The default height
    // of 2 differs from the ground's 0, which lets the client tests see that a unit keeps its own
    // height.
    CUnitInstance& unit(int id, const TPoint& at = TPoint(10, 2, 10))
    {
        units[id] = std::make_unique<CUnitInstance>();
        CUnitInstance& made = *units[id];
        EXPECT_TRUE(made.setCore(militia));
        made.setNetId(id);
        made.set_position(at);
        army().setUnit(id, &made);
        return made;
    }
    // Looks the animation up by the name of its type, since the ids depend on the loaded model.
    // at() throws when the type has fewer animations than the index asks for, so the caller that
    // passes 1 needs a second attack.
    int animationOfType(const CUnitInstance& of, const char* type, int index = 0)
    {
        const CCoreModel& model = of.getModel()->getCoreModel();
        return model.getAnimationType(model.getAnimationTypeId(type)).animationIds.at(size_t(index));
    }
    // The records in the bytes a session sent: message kind and payload.
    std::vector<std::pair<int, CNetStatus>> recordsIn(const std::vector<uint8_t>& bytes)
    {
        std::vector<std::pair<int, CNetStatus>> records;
        CMessageReader reader(bytes);
        // A message byte, then the payload of its kind, until no byte is left. A message that is
        // not a state record fails the expectation, and since a refused read takes nothing, the
        // loop goes on with the next byte and still ends.
        uint8_t kind = 0;
        while (reader.readByte(kind)) {
            CNetStatus record;
            EXPECT_TRUE(record.read(reader, CNetStatus::kindOfMessage(kind))) << "message " << int(kind);
            records.emplace_back(kind, record);
        }
        return records;
    }

    static constexpr int kUnits = 4;
    // Declared first and so destroyed last: the units and their core go while the engine that the
    // harness started is still there.
    CAppHarness harness;
    CGame* game = nullptr;
    CCoreUnit militia;
    std::unique_ptr<CUnitInstance> units[kUnits];
};

TEST_F(UnitNetTest, AStandingUnitSendsItsPlaceOnceWhenItsStateChanged)
{
    useSession(false);
    CUnitInstance& soldier = unit(1, TPoint(12, 2, 30));
    soldier.set_yaw(PI_F / 2);
    // It stands where it is, facing as it faces: its movement turns it nowhere.
    soldier.stopAtCurrentPosition(10.0f);
    soldier.update(0.05f);
    EXPECT_TRUE(sent().empty()) << "nothing changed";

    soldier.setStateChanged();
    soldier.update(0.05f);
    const std::vector<uint8_t> bytes = sent();
    // One message byte and the 18 bytes of a standing payload. The height of 2 is not among them,
    // as the record has only x and z.
    ASSERT_EQ(bytes.size(), 19u);
    EXPECT_EQ(bytes[0], 33) << "kind 1, standing";
    const CUnitInstance& idle = soldier;
    const std::vector<uint8_t> expected = CBytes()
                                              .u8(33)
                                              .i16(1)
                                              .u8(idle.getModel()->getTargetCycle())
                                              .u8(0)
                                              .f32(12.0f)
                                              .f32(30.0f)
                                              .i16(16383)
                                              .i16(soldier.getCurrentDestination().yaw_type)
                                              .i16(-1)
                                              .bytes;
    EXPECT_EQ(bytes, expected) << "no target: -1 at offset 16";
    EXPECT_FALSE(soldier.hasStateChanged());
    EXPECT_FALSE(game->getSession()->isFlushRequested()) << "standing waits for the send rate";
    EXPECT_EQ(soldier.getNetStatus().kind, CNetStatus::STANDING);

    soldier.update(0.05f);
    EXPECT_EQ(sent().size(), 19u) << "sent once";

    // A change within one send period of the last record waits for its end.
    ASSERT_FLOAT_EQ(game->getSession()->getSendPeriod(), 0.1f);
    soldier.set_position(TPoint(13, 2, 30));
    soldier.setStateChanged();
    // The update after the first record already counted 0.05 seconds. With 0.04 more it is 0.09,
    // still inside the period of 0.1, so the change stays marked and unsent. The next 0.02 make
    // 0.11 and the record goes out with the position of that moment.
    soldier.update(0.04f);
    EXPECT_EQ(sent().size(), 19u);
    EXPECT_TRUE(soldier.hasStateChanged());
    soldier.update(0.02f);
    ASSERT_EQ(sent().size(), 38u) << "0.11 seconds after the last";
    EXPECT_EQ(recordsIn(sent())[1].second.x, 13.0f) << "the state as it is when sent";
}

TEST_F(UnitNetTest, AGameOnOneMachineWritesNoStateRecords)
{
    game->setSession(new CLocalSession());
    CUnitInstance& soldier = unit(1);
    // The change is marked anew in each frame and each frame lasts 0.2 seconds, twice the send
    // period, so the send rate cannot be what keeps the output empty.
    for (int frame = 0; frame < 3; ++frame) {
        soldier.setStateChanged();
        soldier.update(0.2f);
    }
    EXPECT_TRUE(sent().empty()) << "nobody would ever read them";
}

TEST_F(UnitNetTest, AUnitDrivenByANetworkClientsDirectorSendsNothing)
{
    useSession(false);
    CClientSquadron squadron;
    CUnitInstance& soldier = unit(1);
    // The squadron comes before the director, because the director of a type is looked up in the
    // unit's squadron. The assertion after it makes sure that the unit really took the network
    // one.
    soldier.setSquadron(&squadron);
    soldier.set_director(CUnitDirector::NET_DETAILED);
    ASSERT_EQ(soldier.getDirectorType(), CUnitDirector::NET_DETAILED);
    soldier.setStateChanged();
    soldier.update(0.05f);
    EXPECT_TRUE(sent().empty());
    // The mark stays set: a unit that does not send does not count its change as sent either.
    EXPECT_TRUE(soldier.hasStateChanged());
    units[1].reset(); // before its squadron's director
}

TEST_F(UnitNetTest, EachThinkOfTheIdleDirectorIsSentToTheClients)
{
    useSession(false);
    // A local that ends with the test body, while the fixture's units last longer. That is why the
    // unit is destroyed by hand at the end.
    CSquadron squadron("walkers");
    CUnitInstance& soldier = unit(1);
    soldier.setSquadron(&squadron);
    ASSERT_EQ(soldier.getDirectorType(), CUnitDirector::IDLE);
    // The test does not mark a change itself. The idle director's think in this update does so,
    // and the same update sends the record and clears the mark.
    soldier.update(0.05f);
    const std::vector<std::pair<int, CNetStatus>> records = recordsIn(sent());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second.unitId, 1);
    EXPECT_FALSE(soldier.hasStateChanged());
    units[1].reset(); // before its squadron's director
}

TEST_F(UnitNetTest, TheKindFollowsWhatTheUnitIsDoing)
{
    useSession(false);
    CUnitInstance& soldier = unit(1, TPoint(5, 0, 6));
    CUnitInstance& enemy = unit(2);
    TDestination next;
    next.enabled = true;
    next.loc = TPoint(20, 0, 25);
    next.yaw = -PI_F / 2;
    next.yaw_type = TDestination::FACE_ENEMY;
    next.target = &enemy;
    soldier.setCurrentDestination(next);
    soldier.change_to_behaviour(CBehaviour::LONG_DISTANCE);
    // makeNetStatus() builds the record without sending it, so the choice of kind can be checked
    // step by step on one unit. Its yaw of minus a quarter turn is -16383.5 on the wire scale and
    // is cut toward zero to -16383.
    CNetStatus walking = soldier.makeNetStatus();
    EXPECT_EQ(walking.kind, CNetStatus::WALKING);
    EXPECT_EQ(std::vector<float>({walking.x, walking.z}), std::vector<float>({20, 25})) << "where it goes";
    EXPECT_EQ(walking.destinationYaw, -16383);
    EXPECT_EQ(walking.yawType, TDestination::FACE_ENEMY);
    EXPECT_EQ(walking.targetId, 2);
    EXPECT_EQ(walking.animation, soldier.getModel()->getTargetCycle());

    // Only the yaw type changes, and the same walk becomes free running. The position then means
    // something else: the unit's own place (5, 6) instead of the point (20, 25) it heads for.
    next.yaw_type = TDestination::ROT_VEH;
    soldier.setCurrentDestination(next);
    CNetStatus running = soldier.makeNetStatus();
    EXPECT_EQ(running.kind, CNetStatus::FREE_RUNNING);
    EXPECT_EQ(std::vector<float>({running.x, running.z}), std::vector<float>({5, 6})) << "where it is";

    // The destination still has the yaw type that made it free running a moment ago, so the
    // behaviour is looked at before the yaw type.
    soldier.change_to_behaviour(CBehaviour::ON_DESTINATION);
    EXPECT_EQ(soldier.makeNetStatus().kind, CNetStatus::STANDING) << "standing, whatever the yaw type";
}

TEST_F(UnitNetTest, AnActionStartIsSentAtOnceAndAClientFurtherIntoItDoesNotRestartIt)
{
    useSession(false);
    CUnitInstance& attacker = unit(1, TPoint(10, 0, 10));
    const int cut = animationOfType(attacker, "attack");
    attacker.change_to_behaviour(CBehaviour::FIGHT);
    // Entering the fight starts an action of its own. It is cleared so that the action played
    // next, with a known id, is the one that gets sent.
    attacker.getBody()->clearActions();
    attacker.playAnimation(cut, true);
    // This update moves the action on, which makes the progress in the record greater than zero,
    // and sends it at the end of the same frame.
    attacker.update(0.1f);
    const std::vector<std::pair<int, CNetStatus>> records = recordsIn(sent());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 36) << "kind 4, acting";
    const CNetStatus& acting = records[0].second;
    EXPECT_EQ(acting.animation, cut);
    EXPECT_EQ(acting.flags, CNetStatus::kAttackingFlag);
    EXPECT_NEAR(acting.actionProgress, attacker.getModel()->getActionProgress(), 1e-6f);
    EXPECT_GT(acting.actionProgress, 0.0f);
    EXPECT_TRUE(game->getSession()->isFlushRequested()) << "actions do not wait for the send rate";

    // The client starts the action where the server's unit stands.
    useSession(true);
    // The record names unit 1 but is applied to unit 3: applyNetStatus() works on the unit it is
    // called on, and finding the unit by its id happens before that. The height of 1 differs from
    // the attacker's 0 to show which of them is kept.
    CUnitInstance& copy = unit(3, TPoint(14, 1, 14));
    copy.applyNetStatus(acting);
    ASSERT_TRUE(copy.getModel()->isActionPlaying());
    EXPECT_EQ(copy.getModel()->getCurrentActionId(), cut);
    EXPECT_EQ(std::vector<float>({copy.get_position().x, copy.get_position().y, copy.get_position().z}),
              std::vector<float>({10, 1, 10}))
        << "the server's place at its own height";
    EXPECT_TRUE(copy.isAttacking());

    // Further into the action, the same record changes nothing of it.
    copy.getBody()->update(0.3f);
    copy.set_position(TPoint(11, 1, 11));
    const float time = copy.getModel()->getActionTime();
    ASSERT_GT(time, 0.25f);
    copy.applyNetStatus(acting);
    EXPECT_FLOAT_EQ(copy.getModel()->getActionTime(), time) << "not restarted";
    EXPECT_FLOAT_EQ(copy.get_position().x, 11.0f) << "not put back";

    // Another action starts over.
    CNetStatus other = acting;
    other.animation = uint8_t(animationOfType(attacker, "attack", 1));
    copy.applyNetStatus(other);
    EXPECT_EQ(copy.getModel()->getCurrentActionId(), other.animation);
    EXPECT_FLOAT_EQ(copy.get_position().x, 10.0f);
}

TEST_F(UnitNetTest, AFadingActionIsSentAsKindSevenFollowedByTheStateWithoutIt)
{
    useSession(false);
    CUnitInstance& soldier = unit(1);
    soldier.change_to_behaviour(CBehaviour::FIGHT);
    ASSERT_TRUE(soldier.getModel()->isActionPlaying());
    // Entering the fight has started an action, and this begins its fade-out. One update must then
    // give two records: the first tells the client to fade, the second describes the unit as if
    // the action were already over.
    soldier.getBody()->stopAction(0.4f);
    soldier.update(0.05f);
    const std::vector<std::pair<int, CNetStatus>> records = recordsIn(sent());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, 39);
    // The record has the 0.4 seconds given to stopAction(), although the update lasted 0.05. The
    // client runs the fade-out over the same full time.
    EXPECT_FLOAT_EQ(records[0].second.fadeOut, 0.4f);
    EXPECT_EQ(records[0].second.flags, 0) << "even while attacking";
    EXPECT_EQ(records[0].second.unitId, 1);
    EXPECT_EQ(records[1].first, 34) << "no action: walking toward its hold";
    EXPECT_EQ(records[1].second.flags, CNetStatus::kAttackingFlag);
    EXPECT_EQ(records[1].second.animation, soldier.getModel()->getTargetCycle()) << "the looping animation";
    EXPECT_FALSE(game->getSession()->isFlushRequested());
}

// A client's soldier at (10, 2, 10) facing 0, with a record of the kind
// from the server's unit 1; unit 2 is known, unit 40 is not.
class UnitNetClientTest : public UnitNetTest {
protected:
    void SetUp() override
    {
        // The base comes first, because it creates the game that the session is set on and loads
        // the models the units need.
        UnitNetTest::SetUp();
        useSession(true);
        known = &unit(2, TPoint(30, 0, 30));
        freshSoldier();
    }
    // A new soldier 1 in the old one's place.
    void freshSoldier()
    {
        soldier = &unit(1);
        // The idle time and the enabled destination are set so that their change can be seen: an
        // applied record must draw the idle time again and turn the destination off.
        soldier->setIdleTime(-1.0f);
        TDestination wanted;
        wanted.enabled = true;
        soldier->setDestination(wanted);
    }
    // The place (4, 6) differs from the soldier's (10, 10), and the yaw of 1.0 from the
    // destination yaw of -0.5, so a test can tell which value was used. The animation is the one
    // already looping, so by itself it asks for no change. The fields are filled whatever the
    // kind, and the kind decides which count.
    CNetStatus record(int kind, int targetId = CNetStatus::kNoTarget)
    {
        CNetStatus made = recordOf(kind, 1, soldier->getModel()->getTargetCycle(), 0);
        made.x = 4.0f;
        made.z = 6.0f;
        made.yaw = CNetStatus::angleToWire(1.0f);
        made.destinationYaw = CNetStatus::angleToWire(-0.5f);
        made.yawType = TDestination::USE_DEST_YAW;
        made.targetId = int16_t(targetId);
        return made;
    }
    std::vector<float> position() const
    {
        const TPoint at = soldier->get_position();
        return {at.x, at.y, at.z};
    }
    // What every kind but 7 leaves behind; the kinds that place the unit
    // also give it a current destination.
    void expectApplied(bool placed = true)
    {
        // This value marks a record as applied. Kind 7 does not set it, which is how its own test
        // tells the difference.
        EXPECT_EQ(soldier->getNetStatus().animation, CNetStatus::kAppliedAnimation);
        EXPECT_FALSE(soldier->getDestination().isEnabled()) << "the server steers";
        EXPECT_GE(soldier->getIdleTime(), soldier->getModel()->getCoreModel().getMinIdleTime()) << "drawn again";
        EXPECT_EQ(soldier->getCurrentDestination().isEnabled(), placed);
    }

    CUnitInstance* soldier = nullptr;
    CUnitInstance* known = nullptr;
    // Above the ids the fixture uses, 0 to 3, so the army manager holds no unit under it.
    static constexpr int kUnknown = 40;
};

TEST_F(UnitNetClientTest, StandingAndWalkingRecordsSetTheCurrentDestinationWithTheTargetRules)
{
    // A target id of -1 clears the target and keeps the record's yaw type. An id that finds no
    // unit clears the target as well but replaces the yaw type, 1 becoming 4, since there is
    // nobody to turn to. The yaw is the record's present one for standing and its destination yaw
    // for walking.
    const struct {
        const char* name;
        int kind;
        int targetId;
        CUnitInstance* target;
        int yawType;
        std::vector<float> position;
        float yaw;
    } cases[] = {
        {"standing, no target", CNetStatus::STANDING, -1, nullptr, 1, {4, 2, 6}, 1.0f},
        {"standing, a known target", CNetStatus::STANDING, 2, known, 1, {4, 2, 6}, 1.0f},
        {"standing, an unknown target", CNetStatus::STANDING, kUnknown, nullptr, 4, {4, 2, 6}, 1.0f},
        {"walking, no target", CNetStatus::WALKING, -1, nullptr, 1, {10, 2, 10}, -0.5f},
        {"walking, a known target", CNetStatus::WALKING, 2, known, 1, {10, 2, 10}, -0.5f},
        {"walking, an unknown target", CNetStatus::WALKING, kUnknown, nullptr, 4, {10, 2, 10}, -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshSoldier();
        // Starts with a target, so that the rows expecting none prove that the record cleared it.
        TDestination old;
        old.target = known;
        soldier->setCurrentDestination(old);
        CNetStatus sentRecord = record(c.kind, c.targetId);
        sentRecord.flags = CNetStatus::kAttackingFlag;
        soldier->applyNetStatus(sentRecord);
        const TDestination& current = soldier->getCurrentDestination();
        EXPECT_EQ(std::vector<float>({current.loc.x, current.loc.y, current.loc.z}), std::vector<float>({4, 2, 6}))
            << "at its own height";
        EXPECT_EQ(current.target, c.target);
        EXPECT_EQ(current.yaw_type, c.yawType);
        EXPECT_NEAR(current.yaw, c.yaw, 1e-4f);
        EXPECT_EQ(position(), c.position) << "only a standing unit is moved";
        EXPECT_NEAR(soldier->get_yaw(), c.kind == CNetStatus::STANDING ? 1.0f : 0.0f, 1e-4f);
        EXPECT_TRUE(soldier->isAttacking());
        expectApplied();
    }
}

TEST_F(UnitNetClientTest, AWalkingRecordCollectsTheUnitsAlongTheWayToItsPoint)
{
    // (7, 8) is the middle of the way from (10, 10) to the record's (4, 6), while the known unit
    // at (30, 30) lies behind the soldier. Both are enabled, so the second is left out because of
    // its place alone.
    CUnitInstance& onTheWay = unit(3, TPoint(7, 2, 8));
    for (CUnitInstance* placed : {&onTheWay, known})
        placed->set_enabled(true);
    soldier->applyNetStatus(record(CNetStatus::WALKING));
    EXPECT_EQ(soldier->getContactCandidates(), std::vector<CUnitInstance*>{&onTheWay});
}

// The client already plays the action: the record neither restarts it nor
// moves the unit, and its target rules show.
TEST_F(UnitNetClientTest, ActingRecordsKeepOrSetTheTargetAndFaceIt)
{
    // Unlike for standing and walking, -1 here keeps the old target and its yaw type. A known
    // target also switches the yaw type to FACE_ENEMY, and one that is not found clears the target
    // and leaves the yaw unchanged.
    const struct {
        const char* name;
        int kind;
        int targetId;
        CUnitInstance* target;
        int yawType;
    } cases[] = {
        {"acting, no target: the old one stays", CNetStatus::ACTING, -1, known, TDestination::USE_DEST_YAW},
        {"acting, a known target", CNetStatus::ACTING, 2, known, TDestination::FACE_ENEMY},
        {"acting, an unknown target", CNetStatus::ACTING, kUnknown, nullptr, TDestination::NO_CHANGE_YAW},
        {"riding and acting, no target", CNetStatus::RIDING_ACTING, -1, known, TDestination::USE_DEST_YAW},
        {"riding and acting, a known target", CNetStatus::RIDING_ACTING, 2, known, TDestination::FACE_ENEMY},
        {"riding and acting, an unknown target", CNetStatus::RIDING_ACTING, kUnknown, nullptr,
         TDestination::NO_CHANGE_YAW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshSoldier();
        const int attack = animationOfType(*soldier, "attack");
        // The same attack is playing already, at time 0. The record's progress of 0.5 is ahead of
        // it, yet the client's action is not moved forward.
        soldier->playAnimation(attack, true);
        TDestination old;
        old.yaw_type = TDestination::USE_DEST_YAW;
        old.target = known;
        old.yaw = 2.0f;
        soldier->setCurrentDestination(old);
        CNetStatus sentRecord = record(c.kind, c.targetId);
        sentRecord.animation = uint8_t(attack);
        sentRecord.actionProgress = 0.5f;
        soldier->applyNetStatus(sentRecord);
        const TDestination& current = soldier->getCurrentDestination();
        EXPECT_EQ(current.target, c.target);
        EXPECT_EQ(current.yaw_type, c.yawType);
        EXPECT_EQ(soldier->getModel()->getCurrentActionId(), attack);
        EXPECT_FLOAT_EQ(soldier->getModel()->getActionTime(), 0.0f) << "not restarted";
        EXPECT_EQ(position(), std::vector<float>({10, 2, 10}));
        EXPECT_FLOAT_EQ(soldier->get_yaw(), 0.0f);
        // Only kind 4 has a place and a destination yaw on the wire. The location becomes the
        // unit's own (10, 2, 10) and not the record's (4, 6), so a client in the middle of its
        // action is not pulled away. For kind 6 the old yaw of 2.0 must stay.
        if (c.kind == CNetStatus::ACTING) {
            EXPECT_EQ(std::vector<float>({current.loc.x, current.loc.y, current.loc.z}),
                      std::vector<float>({10, 2, 10}))
                << "where the unit stands";
            EXPECT_NEAR(current.yaw, -0.5f, 1e-4f);
        } else {
            EXPECT_FLOAT_EQ(current.yaw, 2.0f) << "a rider's record has no destination yaw";
        }
        expectApplied();
    }
}

TEST_F(UnitNetClientTest, AFreeRunningRecordLeavesTheCatchingUpToTheMovement)
{
    // A yaw other than 0 shows that the correction is a difference and not just the record's yaw.
    soldier->set_yaw(0.25f);
    soldier->applyNetStatus(record(CNetStatus::FREE_RUNNING));
    EXPECT_EQ(position(), std::vector<float>({10, 2, 10})) << "not moved at once";
    // The correction is the record's place minus the unit's: 4 - 10 = -6 and 6 - 10 = -4, with no
    // height. The yaw is treated differently: the unit faces 1.0 at once, and the difference of
    // 0.75 is kept beside it.
    const TPoint correction = soldier->getNetCorrection();
    EXPECT_EQ(std::vector<float>({correction.x, correction.y, correction.z}), std::vector<float>({-6, 0, -4}));
    EXPECT_NEAR(soldier->getYawCorrection(), 1.0f - 0.25f, 1e-4f);
    EXPECT_NEAR(soldier->get_yaw(), 1.0f, 1e-4f);
    EXPECT_EQ(soldier->getCurrentDestination().yaw_type, TDestination::ROT_VEH_RUN);
    EXPECT_NEAR(soldier->getCurrentDestination().yaw, -0.5f, 1e-4f);
    expectApplied();
}

TEST_F(UnitNetClientTest, ARecordWithoutActionStopsTheClientsActionAndBlendsToItsAnimation)
{
    const int walk = animationOfType(*soldier, "walk");
    const int idle = soldier->getModel()->getTargetCycle();
    soldier->playAnimation(animationOfType(*soldier, "attack"), true);
    // The attack plays on top of the looping animation and does not replace it. The fade-out time
    // checked below is therefore the blend from idle to walk, not one that starts from the attack.
    ASSERT_EQ(soldier->getModel()->getTargetCycle(), idle);
    CNetStatus walking = record(CNetStatus::WALKING);
    walking.animation = uint8_t(walk);
    soldier->applyNetStatus(walking);
    EXPECT_TRUE(soldier->getModel()->isActionFadingOut());
    EXPECT_FLOAT_EQ(soldier->getModel()->getActionFadeOut(), 0.25f) << "the blend time from idle to walk";
    EXPECT_EQ(soldier->getModel()->getTargetCycle(), walk);
}

// The server sends a walking unit's record at every think, a send period
// apart, for as long as it walks: each record stops the action the client
// still plays, and the stop must not start over at every record. An action
// that never ends would carry the unit by its animation's own stride, past
// the point the server sends.
TEST_F(UnitNetClientTest, AnActionStoppedByRecordsThatKeepComingEndsWithinItsFadeOutAndTheUnitWalksToThePoint)
{
    CFlatWorld ground;
    game->setTrackerWorld(&ground);
    // Removes the world on every way out, including the return of a failed ASSERT. It is declared
    // after the ground and so runs before the ground is destroyed, which keeps the game from
    // holding a dead pointer.
    struct TUninstall {
        CGame* game;
        ~TUninstall() { game->setTrackerWorld(nullptr); }
    } uninstall{game};
    soldier->set_enabled(true);
    soldier->playAnimation(animationOfType(*soldier, "attack"), true);
    CNetStatus walking = record(CNetStatus::WALKING);
    walking.animation = uint8_t(animationOfType(*soldier, "walk"));
    soldier->applyNetStatus(walking);
    const float fadeOut = soldier->getModel()->getActionFadeOut();
    // With a fade-out shorter than the send period the action would end between two records, and a
    // fade-out that started over each time could not be noticed.
    ASSERT_GT(fadeOut, 0.1f) << "longer than the send period";

    // Ten frames a send period, the record at the start of each period.
    constexpr float kFrame = 0.01f;
    const float sendPeriod = game->getSession()->getSendPeriod();
    float played = 0.0f;
    // 1000 frames of 0.01 seconds are 10 seconds, with a record at frames 0, 10, 20 and so on.
    // That leaves time for the way from (10, 10) to (4, 6), about 7.2 long.
    for (int frame = 0; frame < 1000; ++frame) {
        if (frame % 10 == 0)
            soldier->applyNetStatus(walking);
        soldier->update(kFrame);
        played += kFrame;
        // With a fade-out of 0.25 and a period of 0.1, the action must be over after 0.35 seconds.
        // From then on each frame is checked, so an action that came back with a later record
        // would fail too.
        if (played > fadeOut + sendPeriod) {
            ASSERT_FALSE(soldier->getModel()->isActionPlaying()) << "still playing after " << played << " s";
        }
    }
    const TPoint at = soldier->get_position();
    EXPECT_LE(std::hypot(at.x - walking.x, at.z - walking.z), 0.01f)
        << "at " << at.x << " " << at.z << ", sent " << walking.x << " " << walking.z;
}

TEST_F(UnitNetClientTest, KindSevenOnlyFadesOutTheActionOfALivingUnit)
{
    soldier->playAnimation(animationOfType(*soldier, "attack"), true);
    // Sent with animation 0 and no flags. If they were used like those of the other kinds, the
    // unit would change its looping animation, but this kind may touch only the action.
    CNetStatus fading = recordOf(CNetStatus::ACTION_FADING, 1, 0, 0);
    fading.fadeOut = 0.6f;
    soldier->applyNetStatus(fading);
    EXPECT_TRUE(soldier->getModel()->isActionFadingOut());
    EXPECT_FLOAT_EQ(soldier->getModel()->getActionFadeOut(), 0.6f);
    EXPECT_TRUE(soldier->getDestination().isEnabled()) << "nothing else";
    EXPECT_EQ(soldier->getNetStatus().animation, 0);

    CUnitInstance& corpse = unit(3);
    // Dying is an action as well. A late record must not fade it out, or the fall would be broken
    // off.
    corpse.die(true);
    ASSERT_TRUE(corpse.getModel()->isActionPlaying()) << "dying";
    corpse.applyNetStatus(fading);
    EXPECT_FALSE(corpse.getModel()->isActionFadingOut());
}

TEST_F(UnitNetClientTest, ARidingRecordSeatsTheUnitWhereTheServerSaysAndOtherKindsUnseatIt)
{
    ASSERT_TRUE(army().getVehicleManager().load());
    CCoreUnit horseCore;
    horseCore.name = "horse";
    horseCore.meshName = "horse";
    horseCore.vehicleDefName = "horse";
    // Built by hand, as unit() makes plain units only. It is still owned by the units array, so
    // the static_cast is valid for the object created on this line.
    units[3] = std::make_unique<CVehicleInstance>();
    auto& horse = static_cast<CVehicleInstance&>(*units[3]);
    ASSERT_TRUE(horse.setCore(horseCore));
    horse.setNetId(3);
    horse.set_position(TPoint(20, 0, 20));
    army().setUnit(3, &horse);
    ASSERT_EQ(horse.get_links_count(), 2);

    std::vector<std::string> network;
    // Each install starts afresh: a text repeated within a second is logged once.
    auto recordNetworkLog = [&network] {
        network.clear();
        // The handler is a plain function without captures, so the vector travels through the user
        // pointer. The vector is a local, which is why the handler has to be taken out before the
        // test ends.
        setNetworkLogHandler(
            [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
            &network);
    };
    recordNetworkLog();
    CNetStatus riding = recordOf(CNetStatus::RIDING, 1, 0, 0);
    riding.vehicleId = 3;
    // The second of two free seats. A unit that simply took the first free one would end up in
    // seat 0 and fail.
    riding.linkSlot = 1;
    riding.destinationYaw = CNetStatus::angleToWire(0.75f);
    soldier->applyNetStatus(riding);
    ASSERT_NE(soldier->getVehicleLink(), nullptr);
    EXPECT_EQ(soldier->get_vehicle(), &horse);
    EXPECT_EQ(soldier->getVehicleLink()->id, 1) << "the seat the server named";
    EXPECT_EQ(horse.get_unit_in_link(1), soldier);
    EXPECT_NEAR(soldier->getCurrentDestination().yaw, 0.75f, 1e-4f);
    // A riding record has no place on the ground, so the current destination is not enabled,
    // though its yaw was set.
    expectApplied(false);

    // The server's own rider sends where it sits.
    const CNetStatus seated = soldier->makeNetStatus();
    EXPECT_EQ(seated.kind, CNetStatus::RIDING);
    EXPECT_EQ(seated.vehicleId, 3);
    EXPECT_EQ(seated.linkSlot, 1);

    // Changing seats must also leave the old one. A seat 1 that still named the soldier would
    // count as taken.
    riding.linkSlot = 0;
    soldier->applyNetStatus(riding);
    EXPECT_EQ(soldier->getVehicleLink()->id, 0) << "changed seats";
    EXPECT_EQ(horse.get_unit_in_link(1), nullptr);

    // Kind 6 names no vehicle. It relies on the seat given by an earlier riding record, whereas a
    // standing record takes the unit off the horse.
    CNetStatus ridingActing = record(CNetStatus::RIDING_ACTING);
    soldier->applyNetStatus(ridingActing);
    EXPECT_EQ(soldier->get_vehicle(), &horse) << "acting on horseback";
    soldier->applyNetStatus(record(CNetStatus::STANDING));
    EXPECT_EQ(soldier->getVehicleLink(), nullptr) << "on foot again";
    EXPECT_EQ(horse.get_unit_in_link(0), nullptr);
    EXPECT_TRUE(network.empty());

    // Only a vehicle the army manager holds seats the unit.
    for (int vehicleId : {2, kUnknown, -1}) {
        recordNetworkLog();
        // Unit 2 exists but is no vehicle, 40 is not held at all and -1 is no valid id. Each has
        // to end with the soldier on foot and one line in the log.
        riding.vehicleId = int16_t(vehicleId);
        soldier->applyNetStatus(riding);
        EXPECT_EQ(soldier->getVehicleLink(), nullptr) << vehicleId;
        EXPECT_EQ(network, std::vector<std::string>{"Unit 1 can't attach the vehicle as said by the server"})
            << vehicleId;
    }
    setNetworkLogHandler(nullptr, nullptr);
    // Array elements are destroyed from the last to the first, which would take the horse in
    // units[3] before its rider in units[1].
    units[1].reset(); // the rider before its vehicle
}

// Records and messages a peer got wrong reach the playing state: each is
// dropped with one line and nothing moves.
TEST_F(UnitNetClientTest, RecordsAPeerGotWrongAreDroppedWithOneLine)
{
    CPlayingState playing("data/Levels/demo/", "");
    // A correct message placed behind the wrong one. It is counted only if the wrong one was
    // consumed to its exact length.
    const std::vector<uint8_t> serverTime = CBytes().u8(0x44).f32(1.0f).bytes;
    // readsOn tells whether reading can go on. A record with bad values still has a known length
    // and is skipped as a whole, but behind an unknown kind or a record cut short the next message
    // cannot be found. The cut riding record has 8 of its 9 payload bytes.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
        bool readsOn;
    } cases[] = {
        {"x not a number", CBytes().u8(0x21).i16(1).u8(0).u8(0).f32(kNaN).f32(6).i16(0).i16(1).i16(-1).bytes,
         "out of range", true},
        {"z infinite", CBytes().u8(0x25).i16(1).u8(0).u8(0).f32(4).f32(kInfinity).i16(0).i16(0).bytes,
         "out of range", true},
        {"progress not a number",
         CBytes().u8(0x24).i16(1).u8(23).u8(0).f32(4).f32(6).i16(0).i16(-1).f32(kNaN).i16(0).bytes, "out of range",
         true},
        {"fade-out infinite", CBytes().u8(0x27).i16(1).u8(0).u8(0).f32(kInfinity).bytes, "out of range", true},
        {"unknown yaw type", CBytes().u8(0x22).i16(1).u8(0).u8(0).f32(4).f32(6).i16(0).i16(12).i16(-1).bytes,
         "out of range", true},
        {"unit id out of range", CBytes().u8(0x21).i16(kUnknown).u8(0).u8(0).f32(4).f32(6).i16(0).i16(1).i16(-1).bytes,
         "unknown unit", true},
        {"negative unit id", CBytes().u8(0x25).i16(-3).u8(0).u8(0).f32(4).f32(6).i16(0).i16(0).bytes, "unknown unit",
         true},
        {"cut short", CBytes().u8(0x23).i16(1).u8(0).u8(0).i16(2).u8(0).u8(0).bytes, "cut short", false},
        {"unknown kind", CBytes().u8(0x20).i16(1).u8(0).u8(0).bytes, "unknown kind", false},
        {"position not a number", CBytes().u8(0x10).i16(1).f32(kNaN).f32(0).bytes, "out of range", true},
        {"life not a number", CBytes().u8(0x14).i16(1).f32(kNaN).f32(3).u8(0).bytes, "out of range", true},
        {"hit point infinite", CBytes().u8(0x12).i16(2).i16(1).u8(0).f32(0).f32(kInfinity).f32(0).f32(5).bytes,
         "out of range", true},
    };
    // The soldier is shared by all the cases and not renewed, so a value that slipped in with one
    // of them also fails those after it.
    const float life = soldier->getLife();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count of exactly one warning does not include earlier
        // ones.
        CWarningRecorder warnings;
        // A message is cut short only where the data ends.
        game->getSession()->getIncoming() = c.readsOn ? CBytes().raw(c.bytes).raw(serverTime).bytes : c.bytes;
        // A dropped message still counts as processed, which makes two with the server time behind
        // it. Where reading stops, the count is 0.
        EXPECT_EQ(playing.processNetworkMessages(0), c.readsOn ? 2 : 0);
        ASSERT_EQ(warnings.warnings().size(), 1u);
        EXPECT_TRUE(warnings.any(c.warning)) << warnings.warnings()[0];
        EXPECT_EQ(position(), std::vector<float>({10, 2, 10}));
        EXPECT_EQ(soldier->getNetStatus().kind, CNetStatus::NONE);
        EXPECT_FLOAT_EQ(soldier->getLife(), life);
        EXPECT_TRUE(std::isfinite(soldier->getNetCorrection().x));
    }

    // A good record goes through the same way.
    game->getSession()->getIncoming() = CBytes().u8(0x21).i16(1).u8(0).u8(0).f32(4).f32(6).i16(0).i16(1).i16(2).bytes;
    // Shows that the drops above came from the values and not from the way the messages take: the
    // same kind of record with usable numbers moves the soldier to (4, 6) at its own height and
    // finds unit 2 as the target.
    EXPECT_EQ(playing.processNetworkMessages(0), 1);
    EXPECT_EQ(position(), std::vector<float>({4, 2, 6}));
    EXPECT_EQ(soldier->getCurrentDestination().target, known);
}

} // namespace
