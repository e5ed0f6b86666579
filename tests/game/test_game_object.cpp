/*
 * Checks the game object: its lifetime, the player's unit, the session's send rate, the level's
 * file list, the option variables and sounds. The first tests create a bare game or use
 * GameFixture. The later ones start the whole application, because they need the engine's variable
 * dictionary, console and configuration. In those, a value is written by its variable's name and
 * read back from the object that owns it, or the other way round.
 */
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/TestSounds.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Console.h"
#include "engine/support/FileEntries.h"
#include "engine/support/VariableDictionary.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "harness/AppHarness.h"
#include "media/SoundBufferSet.h"
#include "media/SoundManager.h"
#include "net/NetSession.h"

namespace {

using GameObjectTest = GameFixture;

TEST(GameLifetime, OneInstanceBetweenCreateAndDestroy)
{
    CGame::destroyInstance(); // without an instance: nothing
    EXPECT_EQ(CGame::instance(), nullptr);
    CGame::createInstance();
    CGame* first = CGame::instance();
    // A second create leaves the existing instance in place, which the pointer comparison below
    // shows.
    CGame::createInstance();
    EXPECT_EQ(CGame::instance(), first);
    EXPECT_EQ(first->getEventDispatcher(), nullptr) << "no manager before init";
    CGame::destroyInstance();
    EXPECT_EQ(CGame::instance(), nullptr);
}

// A unit with nothing but a net id. It never reports itself dead, so its life value can be set to
// zero without has_died() changing.
class TestUnit : public CUnitInstance {
public:
    explicit TestUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

// getPlayerUnit() goes from the own user id to that user's player record, from there to the
// record's unit id and on to the army manager's unit. The test adds one link at a time and expects
// null until the last one fits.
TEST_F(GameObjectTest, PlayerUnitNeedsEveryStepOfTheChain)
{
    CNetSession& session = *game->getSession();
    TestUnit unit(5);
    CUnitInstance* const unitPointer = &unit;
    // Unit 5 is registered from the start, so the null results below come from the earlier links
    // and not from a missing unit.
    game->getArmyManager()->setUnit(5, unitPointer);

    EXPECT_EQ(game->getPlayerUnit(), nullptr) << "no own user id";
    session.setOwnUserId(2);
    EXPECT_EQ(game->getPlayerUnit(), nullptr) << "no player record";
    TNetPlayer player;
    player.userId = 2;
    session.addPlayer(player);
    EXPECT_EQ(game->getPlayerUnit(), nullptr) << "the player controls no unit";
    player.unitId = 6;
    // Adding user 2 again brings the changed unit id into the session; changing the local record
    // alone would not show that.
    session.addPlayer(player);
    EXPECT_EQ(game->getPlayerUnit(), nullptr) << "no unit with that id";
    player.unitId = 5;
    session.addPlayer(player);
    EXPECT_EQ(game->getPlayerUnit(), unitPointer);
    EXPECT_FALSE(game->isClient());
    // Unit 6 is not the one the player controls, so it must be told apart from unit 5. A null unit
    // is no player unit either.
    TestUnit other(6);
    EXPECT_TRUE(game->isPlayerUnit(&unit));
    EXPECT_FALSE(game->isPlayerUnit(&other));
    EXPECT_FALSE(game->isPlayerUnit(nullptr));
}

TEST(GameSession, NetRateSetWithoutSessionArmsTheNextOne)
{
    CGame::createInstance();
    CGame* game = CGame::instance();
    // No session exists yet, so the game has to keep the rate and hand it to the session that
    // init() makes: 20 sends a second give a period of 1 / 20 = 0.05.
    game->setNetRate(20.0f);
    game->init(nullptr);
    EXPECT_FLOAT_EQ(game->getSession()->getSendPeriod(), 0.05f);
    game->setNetRate(4.0f);
    EXPECT_FLOAT_EQ(game->getSession()->getSendPeriod(), 0.25f);
    auto* replacement = new CLocalSession();
    // The new session takes on the rate set last, 1 / 4 = 0.25, although setNetRate() is not
    // called again after the exchange.
    game->setSession(replacement);
    EXPECT_EQ(game->getSession(), replacement);
    EXPECT_FLOAT_EQ(replacement->getSendPeriod(), 0.25f);
    CGame::destroyInstance();
}

TEST_F(GameObjectTest, UsedFilesCountUsesAndSumTheLevelCrc)
{
    game->computeLevelCrc();
    EXPECT_EQ(game->getLevelCrc(), 0) << "empty list";

    DataScratchFolder folder("test_level_crc");
    const std::string a = folder.write("a.xml", "<a/>");
    const std::string b = folder.write("b.lua", "x = 1");
    game->registerFile(a);
    // The same path with the file name in capitals counts as another use of a.xml. Three
    // registrations therefore give two entries, the first with a use count of 2.
    game->registerFile(folder.path + "A.XML");
    game->registerFile(b);
    const std::vector<TFileEntry>& entries = game->getFiles().getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].useCount, 2);

    game->computeLevelCrc();
    // Each entry goes into the sum once, however often it was used. The unsigned addition may wrap
    // round, and the result is compared as an int because getLevelCrc() returns one.
    const uint32_t sum = entries[0].crc + entries[1].crc;
    EXPECT_NE(entries[0].crc, 0u);
    EXPECT_EQ(game->getLevelCrc(), int(sum));

    // The same files registered the other way round give the same CRC.
    game->clear();
    // a.xml is registered just once this time, so the equal sum also shows that use counts play no
    // part in it.
    game->registerFile(b);
    game->registerFile(a);
    game->computeLevelCrc();
    EXPECT_EQ(game->getLevelCrc(), int(sum));
}

TEST_F(GameObjectTest, FilesComeThroughTheSession)
{
    DataScratchFolder folder("test_session_files");
    const std::string present = folder.write("here.txt", "12345");
    // The size is in bytes, five for the text written above. A missing file gives -1, which no
    // real size can be, so it cannot be mistaken for an empty file.
    EXPECT_EQ(game->getFileSize(present), 5);
    EXPECT_EQ(game->getFileSize(folder.path + "missing.txt"), -1);
    // This file exists on Unix systems but lies outside the game's data, and it is answered like a
    // missing one.
    EXPECT_EQ(game->getFileSize("/etc/passwd"), -1);
    // The local session has every file there is: nothing to fetch.
    EXPECT_TRUE(game->requestFile(folder.path + "missing.txt"));
}

// The option variables need the engine's dictionary: the real application.
class GameVariablesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.start()); }
    CVariableDictionary& variables() { return *CEngine::instance()->getVariables(); }
    std::string text(const std::string& name) { return variables().getValueText(name); }

    CAppHarness harness;
};

TEST_F(GameVariablesTest, OptionVariablesStartWithTheirDefaults)
{
    const struct {
        const char* name;
        const char* value;
    } defaults[] = {
        {"l_freeze_units", "0"},
        {"l_can_push_units", "1"},
        {"l_collisions_units", "1"},
        {"l_net_helpers", "0"},
        {"l_god_mode", "0"},
        {"l_stop_game_on_ui_options", "1"},
        {"l_compress_saved_games", "0"},
        {"l_animate_skeletons", "1"},
        {"l_update_data_from_servers", "0"},
        {"l_can_command_troops", "1"},
        {"l_collision_aperture", "130.000000"},
        {"l_camera_height_ratio", "0.650000"},
        {"l_camera_zoom_sensibility", "1.500000"},
        {"l_camera_zoom_keyboard_sensibility", "3.000000"},
        {"l_scan_camera_inertia", "0.800000"},
        {"l_drop_items_percentage", "0"},
        {"l_distance_to_search_riders", "20.000000"},
        {"l_trace_lua_calls", "0"},
        {"l_compress_threshold_data", "100"},
        {"l_front_yaw_offset", "0.000000"},
        {"l_players_max_autoface_distance", "20.000000"},
        {"l_players_rotation_threshold", "0.052359879"},
        {"l_projectile_check_enemies_radius", "4.000000"},
        {"r_saved_game_screenshot_width", "200"},
        {"r_player_lod_bias", "1.000000"},
        {"l_damage_points_per_extra_damage_level", "15.000000"},
        {"l_show_hit_details", "0"},
        {"l_formation_scale_upper_limit", "7.000000"},
        {"l_net_rate", "10.000000"},
        {"l_net_timeout_integrity", "30.000000"},
        {"l_hint_message", "\"\""},
        {"l_stop_time_when_hit_unit", "0.100000"},
        {"l_life_time_of_hit_friction", "0.750000"},
        {"l_can_control_player", "1"},
        {"l_player_life", "0.000000"},
    };
    // Values are compared as the dictionary writes them: flags as 0 or 1, most floats with six
    // decimals, and strings inside quotes, which is why the hint message is expected with its
    // quotes.
    for (const auto& variable : defaults)
        EXPECT_EQ(text(variable.name), variable.value) << variable.name;
    EXPECT_EQ(text("r_color_selected_enemy_unit"), "TColor( 1, 0, 0, 1 )");
    // The name's default comes from the configuration of the machine running the test, so the
    // expected text is built from it.
    EXPECT_EQ(text("l_name"), "\"" + CEngine::instance()->getConfig()->user_name + "\"");
    EXPECT_EQ(CEngine::instance()->getConsole()->complete("l_god", 0), "l_god_mode");
}

TEST_F(GameVariablesTest, AccessorVariablesReachTheirOwners)
{
    CGame* game = CGame::instance();
    // There is no player unit yet, so the life reads as zero, and the attempt to write 55 changes
    // nothing.
    variables().setValueFromText("l_player_life", "55");
    EXPECT_EQ(text("l_player_life"), "0.000000") << "read only";

    // Each scan kind has a height offset of its own. With the bow chosen as the current kind, the
    // settings and the configuration's values must both give the number written by name.
    variables().setValueFromText("l_scan_camera_height_offset_bow", "4.5");
    game->getSettings().scanKind = SCAN_BOW;
    EXPECT_FLOAT_EQ(game->getSettings().currentScanHeightOffset(), 4.5f);
    EXPECT_FLOAT_EQ(game->getConfigLiveValues().scanHeightOffsets[SCAN_BOW], 4.5f) << "saved as bow_scan_height_offset";

    variables().setValueFromText("l_name", "Arvid");
    EXPECT_EQ(CEngine::instance()->getConfig()->user_name, "Arvid");
    variables().setValueFromText("l_can_control_player", "0");
    EXPECT_FALSE(game->getCanControlPlayer());
    variables().setValueFromText("l_hint_message", "Cross the river");
    EXPECT_EQ(game->getHintMessage(), "Cross the river");
    // The variable passes the rate on to the running session: 5 sends a second make a period of 1
    // / 5 = 0.2.
    variables().setValueFromText("l_net_rate", "5");
    EXPECT_FLOAT_EQ(game->getSession()->getSendPeriod(), 0.2f);
}

TEST_F(GameVariablesTest, PlayerLifeIsTheLifeOfThePlayersUnit)
{
    CGame* game = CGame::instance();
    TestUnit unit(5);
    unit.setLifeAndMana(73.5f, 10.0f);
    // The life is found through the same chain as the player's unit: own user 2, his record, unit
    // 5, and the unit stored here under that id.
    game->getArmyManager()->setUnit(5, &unit);
    CNetSession& session = *game->getSession();
    session.setOwnUserId(2);
    TNetPlayer player;
    player.userId = 2;
    player.unitId = 5;
    session.addPlayer(player);

    EXPECT_EQ(text("l_player_life"), "73.500000");
    variables().setValueFromText("l_player_life", "20");
    EXPECT_FLOAT_EQ(unit.getLife(), 73.5f) << "read only";
    unit.setLifeAndMana(0.0f, 10.0f);
    EXPECT_EQ(text("l_player_life"), "0.000000") << "a dead player's unit";
    // The unit lives on this test's stack while the game goes on until the harness is destroyed,
    // so the manager's pointer is cleared first.
    game->getArmyManager()->setUnit(5, nullptr);
}

TEST_F(GameVariablesTest, SoundsPlayOnlyWhileSoundIsEnabled)
{
    CGame* game = CGame::instance();
    CSoundManager& sounds = *game->getSoundManager();
    // The process id in the folder's name keeps test processes running side by side out of each
    // other's files.
    DataScratchFolder scratch("sound_enabled_test_" + std::to_string(::getpid()));
    const std::string horn = writeTestWave(scratch.path + "horn.wav", 5.0);
    // The name horn is defined twice, as a track and as an ambient3D sound, so the calls below
    // pass a number along with the name to say which one is meant.
    sounds.loadSounds(scratch.write("sounds.xml", "<sounds>" + soundElement("track", "horn", horn) +
                                                      soundElement("ambient3D", "horn", horn) + "</sounds>"));
    const CSoundBufferSet& track = *sounds.findSound("horn", 0)->bufferSet;
    CSpatialElem place;
    place.set_position(TPoint(1, 2, 3));
    TRenderContext& context = *CEngine::instance()->getRenderContext();

    // With sound off the two calls differ: the flat one still returns the sound it found, while
    // the 3D one returns null for known and unknown names alike.
    context.s_enable_sounds = false;
    CWarningRecorder warnings;
    EXPECT_NE(game->playSound("horn", 0), nullptr) << "found, not played";
    EXPECT_EQ(game->play3DSound("horn", place, 1), nullptr);
    EXPECT_EQ(game->play3DSound("nothing", place, 1), nullptr);
    EXPECT_FALSE(track.isPlaying(0));
    EXPECT_TRUE(sounds.get3DSounds().empty());
    EXPECT_TRUE(warnings.all().empty()) << "nothing is reported while sound is off";

    context.s_enable_sounds = true;
    EXPECT_NE(game->playSound("horn", 0), nullptr);
    EXPECT_TRUE(track.isPlaying(0));
    CEffect3D* played = game->play3DSound("horn", place, 1);
    ASSERT_NE(played, nullptr);
    // The effect refers to the very object passed in and not to a copy, so place has to outlive
    // it.
    EXPECT_EQ(played->getObject(), &place);
    EXPECT_EQ(game->playSound("nothing", -1), nullptr);
    EXPECT_TRUE(warnings.all().empty()) << "an unknown flat sound is not reported";
    EXPECT_EQ(game->play3DSound("nothing", place, -1), nullptr);
    // Comparing the whole list shows that exactly one warning came, from the last call; the
    // earlier requests for this name left none.
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Warn sound 'nothing' not exist"});
    // The definitions read from the scratch folder are dropped while that folder still exists.
    sounds.clearDefinitions();
}

} // namespace
