/*
 * Writes a game's state to a status document, reads it back and compares the two, on a small game
 * made by a fixture instead of a loaded level. SetUp brings up the engine, the game, the Lua
 * bindings and the core library in that order, then pushes a state that owns a sequencer, where
 * timed actions are held. Tests take text from write(), often edit it by string search, and give
 * it to read(), whose result tells whether the game accepted it. What changed is then seen in the
 * sequencer's action count, in Lua expressions, in recorded warnings or in a second write(). A
 * refused document must leave the game as it was.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedLua.h"
#include "models/particles/KillingParticleSystem.h"
#include "net/NetSession.h"
#include "scripting/LuaBindings.h"

namespace {

// Put into the engine's config by SetUp and expected back in the document's root. The expected
// texts and the CRC cases below repeat it as a literal, so they have to change along with it.
const char kVersion[] = "1.0.3.7";

// Stands where the playing state would. Its update and render do nothing, so a test that wants
// time to pass calls the sequencer's own update.
class CGameStatusSequencerState : public CGameState {
public:
    CGameStatusSequencerState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    // One entry for each call, oldest first, so a test can tell a resume (false) from a change of
    // kind.
    void enter(bool kindChanged) override { enters.push_back(kindChanged); }
    int getKind() const override { return 3; }
    const char* getName() const override { return "status_test"; }
    std::vector<bool> enters;
};

// A unit that stays alive whatever a status says: has_died is constant and setDied drops its
// argument. installDirector only notes the kind, so a test sees which directors were asked for
// without real ones being built.
class CStatusUnit : public CUnitInstance {
public:
    explicit CStatusUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void installDirector(int kind) override { directors.push_back(kind); }
    void setDied(bool) override {}
    std::vector<int> directors;
};

// A game with an engine (for the program version), the Lua bindings and the
// base Lua library, and a state that runs a sequencer, as while playing.
class GameStatusTest : public GameFixture {
protected:
    // The order matters. The version is in the config before the game is set up, the scripter
    // exists only once GameFixture::SetUp has made the game, and the core library runs after the
    // bindings so that it finds what they register.
    void SetUp() override
    {
        CEngine::create();
        CEngine::instance()->getConfig()->version = kVersion;
        GameFixture::SetUp();
        lua_State* L = game->getScripter()->getState();
        register_lua_bindings(L);
        game->getScripter()->runFile("data/base/core_lib.lua");
        // The test never deletes this state after the push; the pointer is kept to look at its
        // enters.
        state = new CGameStatusSequencerState();
        game->getStateStack().push(state);
    }
    // The reverse of SetUp: the game goes while the engine it was built on still exists.
    void TearDown() override
    {
        GameFixture::TearDown();
        CEngine::destroy();
    }

    // With compress the result is binary and may hold zero bytes, so it is handled by its size and
    // not as a C string.
    std::string write(bool compress = false)
    {
        std::ostringstream out;
        game->writeGameStatus(out, compress);
        return out.str();
    }
    // False means the document was refused. Reading works on the running game itself, so a test
    // that needs the earlier state has to write it first.
    bool read(const std::string& text)
    {
        std::istringstream in(text);
        return game->loadGameStatus(in);
    }
    // An assertion in a helper returns from the helper alone: a failing script marks the test as
    // failed, but the test's body goes on.
    void run(const std::string& code) { ASSERT_TRUE(game->getScripter()->runString(code, "test")) << code; }
    // Takes an expression and not a statement, because "return " is put before it. The result is
    // text, so a count is compared with "2" and not with 2.
    std::string eval(const std::string& code) { return game->getScripter()->evaluate("return " + code, "test"); }
    CSequencer& sequencer() { return *game->getSequencer(); }
    // The sequencer takes over the action. The tests that call this never update the sequencer
    // afterwards, so the statement stays pending and counts as one action.
    void addTimedLua(const std::string& statement, float delay)
    {
        sequencer().addAction(std::make_unique<CTimedLua>(statement), 0.0f, delay);
    }
    // The document written now with its root's attributes replaced.
    std::string withRoot(const std::string& attributes)
    {
        std::string text = write();
        const size_t start = text.find("<game_status ");
        const size_t end = text.find(">\n", start);
        // The replaced range ends before the closing bracket, which stays. An attribute left out
        // of the argument is gone from the document, which is how the cases without a CRC or a
        // version are made.
        return text.replace(start, end - start, "<game_status " + attributes);
    }
    // A level CRC other than 0: the sum over one used file.
    int useLevelFile()
    {
        const std::string path = scratch.write("used.txt", "a level file");
        // Registered before the sum is computed, since the CRC covers the files registered so far.
        game->registerFile(path);
        game->computeLevelCrc();
        return game->getLevelCrc();
    }

    CGameStatusSequencerState* state = nullptr;
    // Shards of this suite run side by side: each process has its own folder.
    DataScratchFolder scratch{"game_status_test_" + std::to_string(::getpid())};
};

TEST_F(GameStatusTest, SectionsComeInTheirOrderInsideTheEnvelope)
{
    const std::string text = write();
    const char* const order[] = {
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<game_status current_time=\"0\" level_crc=\"0\" "
        "version=\"1.0.3.7\" >\n",
        "<waypoints>", "<armies units_count=\"0\" >", "<units_status>", "<squadron_status>", "<missions>",
        "<sequencer_status>", "<killing_particles_container last_id=\"0\" />\n", "<projectiles_status>",
        "<items_status>", "<named_effects_status>", "<ambient_sounds_status>", "<animated_meshes_status>",
        "<compass_status>", "<camera_status>", "<player net_id=\"-1\" />\n",
        "<unit_orders_status><lua_code>",
        "<game_status_variables><lua_code>\ngame=",
        "; recreate_proxies( game, 'game' );</lua_code></game_status_variables>\n",
        "<dictionary_status>", "</game_status>\n"};
    // Each search starts one past the start of the previous hit, so a part that occurs only
    // earlier in the text is not found and fails the test. What lies between two parts is not
    // checked.
    size_t at = 0;
    for (const char* part : order) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " after " << at << " in\n" << text;
        at = found + 1;
    }
    // The closing tag has 14 characters and the line feed makes 15, so nothing may follow the
    // root.
    EXPECT_EQ(text.substr(text.size() - 15), "</game_status>\n");
}

TEST_F(GameStatusTest, ADocumentReadBackIsWrittenAgainByteForByte)
{
    // The title holds quotes, angle brackets and an ampersand, which have to survive both Lua
    // quoting and XML escaping. The second timed action does the same with its less-than sign.
    run("game = { title = 'Ford <of> \"Ashes\" & more', score = 12, flags = { true, false } }");
    addTimedLua("print('later')", 4.0f);
    addTimedLua("x = 1 < 2", 9.0f);
    std::istringstream missions("<missions><timeout name=\"hold\" time_to_complete=\"20\"/></missions>");
    game->getMissionManager()->readFromStream(missions);

    // The game table's keys come in the order of Lua's hash, which depends on
    // how the table grew: the reference is a table rebuilt from a status.
    ASSERT_TRUE(read(write()));
    const std::string first = write();
    // With the table gone, the title checked below can come only from the document.
    run("game = nil");
    ASSERT_TRUE(read(first)) << first;
    EXPECT_EQ(eval("game.title"), "Ford <of> \"Ashes\" & more");
    EXPECT_EQ(sequencer().getActionCount(), 2u);
    EXPECT_EQ(write(), first);

    ASSERT_TRUE(read(first));
    EXPECT_EQ(sequencer().getActionCount(), 2u) << "reading twice recreates, never adds";
    EXPECT_EQ(write(), first);
}

TEST_F(GameStatusTest, CompressedDocumentsAreOneBlobAndReadBackTheSame)
{
    addTimedLua("print('later')", 4.0f);
    const std::string plain = write();
    const std::string blob = write(true);
    // read() gets the blob without being told it is compressed, so the reader has to tell the two
    // forms apart by the bytes themselves.
    EXPECT_EQ(blob.substr(0, 4), "COMP");
    EXPECT_LT(blob.size(), plain.size());
    ASSERT_TRUE(read(blob));
    EXPECT_EQ(write(), plain);
}

TEST_F(GameStatusTest, TheLevelCrcDecidesOnlyForTheSameProgramVersion)
{
    const int levelCrc = useLevelFile();
    ASSERT_NE(levelCrc, 0);
    const std::string crc = std::to_string(levelCrc);
    const struct {
        std::string attributes;
        bool accepted;
    } cases[] = {
        {"level_crc=\"" + crc + "\" version=\"1.0.3.7\" ", true},
        {"level_crc=\"-1\" version=\"1.0.3.7\" ", true},
        {"level_crc=\"12345\" ", true},
        {"level_crc=\"12345\" version=\"0.9.0.0\" ", true},
        {"level_crc=\"12345\" version=\"1.0.3.7\" ", false},
        {"version=\"1.0.3.7\" ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string text = withRoot(c.attributes);
        // Added after the text was written, so this action is missing from it: accepting the text
        // removes the action, refusing keeps it. The first case writes none, adds one and ends
        // with none. The fifth is refused and leaves one, so the sixth writes one, adds one and
        // must still have two.
        addTimedLua("print('before')", 1.0f);
        const size_t actionsBefore = sequencer().getActionCount();
        // Made anew for each case, so that an earlier refusal cannot stand in for this one.
        WarningRecorder warnings;
        EXPECT_EQ(read(text), c.accepted);
        const std::string refusal = "Game CRC is not correct. Aborting ( LevelCRC: " + crc + " GameStatusCRC: ";
        EXPECT_EQ(warnings.any(refusal), !c.accepted);
        // A refused status changes nothing; an accepted one replaces the actions.
        EXPECT_EQ(sequencer().getActionCount(), c.accepted ? actionsBefore - 1 : actionsBefore);
    }
}

TEST_F(GameStatusTest, AStatusWithoutCrcFitsOnlyALevelWhoseCrcIsZero)
{
    // No file was registered in this test, so the sum is still 0, which is what a missing
    // attribute is compared as.
    ASSERT_EQ(game->getLevelCrc(), 0);
    EXPECT_TRUE(read(withRoot("version=\"1.0.3.7\" ")));
}

TEST_F(GameStatusTest, KillingParticleSystemsTakeIdsInTurnAndComeBackFromTheStatus)
{
    // Without an argument a system takes the next id from a counter that starts at 0, and enters
    // the game's registry under it.
    auto first = std::make_unique<CKillingParticleSystem>();
    auto second = std::make_unique<CKillingParticleSystem>();
    EXPECT_EQ(first->getId(), 0);
    EXPECT_EQ(second->getId(), 1);
    EXPECT_EQ(game->getKillingParticleSystem(1), second.get());
    // The Lua text a system gives for itself must find that same system again when it is run,
    // because saved scripts refer to it in this way.
    EXPECT_EQ(eval("get_kps_by_id(1):to_net_code()"), "get_kps_by_id(1)");
    EXPECT_EQ(eval("tostring(get_kps_by_id(7))"), "nil");
    second.reset();
    EXPECT_EQ(game->getKillingParticleSystem(1), nullptr) << "a destroyed system leaves the registry";

    CKillingParticle particle;
    particle.damage_radius = 2.5f;
    particle.set_position(TPoint(1.0f, 2.0f, 3.0f));
    first->add_particle(particle);
    first->add_particle(CKillingParticle());
    first->add_particle_system("fire<ring>");
    const std::string saved = write();
    // Two ids were handed out, 0 and 1, so the counter is written as 2 although system 1 is
    // already destroyed.
    EXPECT_NE(saved.find("<killing_particles_container last_id=\"2\" />"), std::string::npos);

    // Reading finds the systems the sequencer's code recreated, empty.
    first = std::make_unique<CKillingParticleSystem>(0);
    ASSERT_TRUE(read(saved));
    ASSERT_EQ(first->getParticles().size(), 2u);
    EXPECT_FLOAT_EQ(first->getParticles()[0].damage_radius, 2.5f);
    EXPECT_FLOAT_EQ(first->getParticles()[0].get_position().z, 3.0f);
    EXPECT_EQ(first->getVisualNames(), std::vector<std::string>{"fire<ring>"});
    EXPECT_EQ(game->getNextKillingParticleId(), 2);

    std::string relabelled = saved;
    // The attribute with its quotes is 11 characters long. A counter of 12 can come only from the
    // document, as the game's own would give 2 to the next system.
    relabelled.replace(relabelled.find("last_id=\"2\""), 11, "last_id=\"12\"");
    // The new system 0 is built before the assignment destroys the old one, so for a moment two
    // share the id. The old one's leaving must not take the new one out of the registry, or the
    // reading would find nothing to fill.
    first = std::make_unique<CKillingParticleSystem>(0);
    ASSERT_TRUE(read(relabelled));
    EXPECT_EQ(CKillingParticleSystem().getId(), 12);
}

TEST_F(GameStatusTest, ParticlesOfASystemNobodyHoldsAreSkipped)
{
    CKillingParticleSystem held(3);
    std::string withOrphan = write();
    // Two kinds of strays are put in: a system with id 9 that nobody holds, and a particle outside
    // any system. Neither may land in system 3, and the document is still accepted.
    withOrphan.insert(withOrphan.find("<killing_particles_container"),
                      "<killing_particle_system id=\"9\">\n<killing_particle/>\n"
                      "<killing_particle_visual name=\"smoke\"/>\n</killing_particle_system>\n"
                      "<killing_particle/>\n");
    ASSERT_TRUE(read(withOrphan));
    EXPECT_TRUE(held.getParticles().empty());
    EXPECT_TRUE(held.getVisualNames().empty());
}

TEST_F(GameStatusTest, ThePlayerTakesHisUnitBackAfterReading)
{
    CStatusUnit mine(5), other(6), foe(7);
    game->getArmyManager()->setUnit(5, &mine);
    game->getArmyManager()->setUnit(6, &other);
    other.setSide(0);
    foe.setSide(1);
    other.setEnemy(&foe);
    ASSERT_EQ(other.getEnemy(), &foe);
    CNetSession& session = *game->getSession();
    session.setOwnUserId(2);
    TNetPlayer me, friendPlayer;
    me.userId = 2;
    me.unitId = 5;
    friendPlayer.userId = 3;
    friendPlayer.unitId = 6;
    session.addPlayer(me);
    session.addPlayer(friendPlayer);
    // An empty hook is enough, since the test looks at the queued call and not at what it does.
    run("function on_player_starts_controlling_unit(unit) end");
    std::string saved = write();
    EXPECT_NE(saved.find("<player net_id=\"5\" />"), std::string::npos);
    // The stand-ins belong to no squadron, so the armies section cannot bring
    // them back, nor their status section restore them; without both the
    // unit table stays as it is.
    const size_t armies = saved.find("<armies ");
    ASSERT_NE(armies, std::string::npos);
    // The closing tag with its line feed is 16 characters long, so the cut ends exactly at the
    // start of the next line.
    saved.erase(armies, saved.find("</units_status>\n") + 16 - armies);

    // The session forgets which unit is the player's, so unit 5 can come back only from the player
    // element of the document.
    session.assignUnit(2, -1);
    game->getScripter()->queueScript("print('stale')");
    ASSERT_TRUE(read(saved));
    EXPECT_EQ(game->getPlayerUnit(), &mine);
    EXPECT_EQ(mine.directors, std::vector<int>{10});
    EXPECT_EQ(other.directors, std::vector<int>{10}) << "every player's unit gets a player director";
    EXPECT_EQ(other.getEnemy(), nullptr) << "a player's unit starts without a target";
    ASSERT_EQ(game->getScripter()->getQueue().size(), 1u) << "the stale queue is dropped";
    // The call names the unit by its id and looks it up when it runs, so the queue holds no
    // pointer to a unit.
    EXPECT_EQ(game->getScripter()->getQueue().front().code, "on_player_starts_controlling_unit(get_unit_by_id(5))");
    EXPECT_EQ(game->getUnitOrders()->getCommanderUnit(), &mine);
    EXPECT_EQ(state->enters.back(), false) << "the top state resumes";
}

// A local session that differs only in calling itself a client, which is what the reader asks
// about.
class CGameStatusClientSession : public CLocalSession {
public:
    bool isClient() const override { return true; }
};

TEST_F(GameStatusTest, AClientKeepsItsOwnPlayerUnit)
{
    auto* client = new CGameStatusClientSession();
    game->setSession(client);
    client->setOwnUserId(1);
    TNetPlayer me;
    me.userId = 1;
    me.unitId = 4;
    client->addPlayer(me);
    std::string text = write();
    // The replaced text is 19 characters long. The document now names unit 8 while the session has
    // 4. On a host the document's unit is taken, as the test before shows; here the session's must
    // stay.
    text.replace(text.find("<player net_id=\"-1\""), 19, "<player net_id=\"8\"");
    ASSERT_TRUE(read(text));
    EXPECT_EQ(client->getPlayer(1)->unitId, 4);
}

TEST_F(GameStatusTest, BadDocumentsAreRefusedWithoutTouchingTheGame)
{
    addTimedLua("print('kept')", 3.0f);
    const std::string good = write();
    std::string damagedBlob = write(true);
    // One byte in the middle is changed, so the marker and the size are still right and the damage
    // shows only in the compressed data.
    damagedBlob[damagedBlob.size() / 2] ^= 0x5A;
    // The two bad blobs still begin with their marker, so they are refused as damaged compressed
    // data. The other three are taken for plain text and fail as documents.
    const struct {
        const char* what;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "game_status"},
        {"damaged blob", damagedBlob, "Game status: the compressed status is damaged"},
        {"cut blob", write(true).substr(0, 20), "Game status: the compressed status is damaged"},
        {"not XML", "<game_status><<", "game_status"},
        {"empty", "", "game_status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WarningRecorder warnings;
        EXPECT_FALSE(read(c.bytes));
        EXPECT_TRUE(warnings.any(c.warning));
        EXPECT_EQ(sequencer().getActionCount(), 1u);
    }
    // Stronger than the count above: a section half read by one of the attempts would show up as a
    // difference here.
    EXPECT_EQ(write(), good);
}

TEST_F(GameStatusTest, FilesAreReadInBinaryAndAMissingOneIsReported)
{
    addTimedLua("print('from file')", 3.0f);
    const std::string blob = write(true);
    const std::string path = scratch.write("status.xml", blob);
    ASSERT_TRUE(game->openGameStatus(path));
    EXPECT_EQ(sequencer().getActionCount(), 1u);

    WarningRecorder warnings;
    EXPECT_FALSE(game->openGameStatus(scratch.path + "missing.xml"));
    EXPECT_TRUE(warnings.any("Cannot open game status '" + scratch.path + "missing.xml'"));
    EXPECT_EQ(sequencer().getActionCount(), 1u);
    // A pipe would wait for a writer for ever.
    ASSERT_EQ(mkfifo((scratch.path + "pipe.xml").c_str(), 0600), 0);
    // Refused with the same warning as a missing file, so a caller needs no case of its own for
    // it.
    EXPECT_FALSE(game->openGameStatus(scratch.path + "pipe.xml"));
    EXPECT_TRUE(warnings.any("Cannot open game status '" + scratch.path + "pipe.xml'"));
}

TEST_F(GameStatusTest, SectionsGoToTheirReadersInDocumentOrder)
{
    EXPECT_EQ(game->findStatusSectionReader("missions"), game->getMissionManager());
    EXPECT_EQ(game->findStatusSectionReader("compass_status"), game->getArmyManager());
    EXPECT_EQ(game->findStatusSectionReader("valhalla_status"), game->getArmyManager());
    EXPECT_NE(game->findStatusSectionReader("game_state"), nullptr);
    // Lua code is read by the section around it and has no reader of its own at the top level.
    EXPECT_EQ(game->findStatusSectionReader("lua_code"), nullptr);

    run("order = ''");
    std::string text = write();
    text.insert(text.find("<killing_particles_container"),
                "<valhalla_status><lua_code>order = order .. 'a'</lua_code></valhalla_status>\n");
    text.insert(text.find("<player "), "<game_state><lua_code>order = order .. 'c'</lua_code></game_state>\n");
    // This goes in after the game_state line, right before the player element, so the document
    // holds a, c, b. Still c runs last, because its code is queued while the other two run during
    // the reading.
    text.insert(text.find("<player "), "<compass_status><lua_code>order = order .. 'b'</lua_code></compass_status>\n");
    ASSERT_TRUE(read(text));
    EXPECT_EQ(eval("order"), "ab");
    // The game screen's code waits for the playing state, which no level
    // here has on top: it runs with the queue.
    game->getScripter()->runQueuedScripts();
    EXPECT_EQ(eval("order"), "abc");
}

} // namespace

TEST_F(GameStatusTest, AMagicComesBackWithItsSystemsParticlesAndVisuals)
{
    CWarningRecorder warnings;
    // Each particle starts at the magic's centre (1,0,2) with velocity 2, and its yaw is its
    // number in the burst. Every launch is counted in a global, so a second launch after reading
    // would show.
    run("launched = 0\n"
        "function burst( kps )\n"
        "  for i = 1, kps:get_particles_to_launch() do\n"
        "    local p = CKillingParticle()\n"
        "    p:set_position( kps:get_center() )\n"
        "    p:set_yaw( i )\n"
        "    p.velocity = 2\n"
        "    p.damage_radius = 0.5\n"
        "    kps:add_particle( p )\n"
        "    kps:add_particle_system( 'spark' )\n"
        "    launched = launched + 1\n"
        "  end\n"
        "end\n"
        "new_timed_magic( 2, TPoint(1,0,2), 40, nil, 'burst', 'hit' ):attach( 10 )");
    // Half a second launches the burst and moves each particle by 2 * 0.5 = 1. The second has yaw
    // 2, so its x becomes 1 + sin(2), about 1.909.
    sequencer().update(0.5f);
    const std::string saved = write();
    ASSERT_NE(saved.find("<killing_particle_visual name=\"spark\"/>"), std::string::npos) << saved;

    ASSERT_TRUE(read(saved));
    EXPECT_EQ(write(), saved);
    EXPECT_EQ(eval("launched"), "2") << "the particles come from the status, not from a new launch";
    // Looked up only after the reading, because the system found under id 0 is then the one
    // rebuilt with the magic.
    const CKillingParticleSystem* kps = game->getKillingParticleSystem(0);
    ASSERT_NE(kps, nullptr);
    ASSERT_EQ(kps->getParticles().size(), 2u);
    EXPECT_NEAR(kps->getParticles()[1].get_position().x, 1.0f + std::sin(2.0f), 1e-4f) << "moved 1 along its yaw";
    EXPECT_EQ(kps->getVisualNames(), (std::vector<std::string>{"spark", "spark"}));
    EXPECT_FLOAT_EQ(kps->get_current_time(), 0.5f);
}
