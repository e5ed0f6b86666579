// A level's logic read by the real program: the base logic and the level's
// own, every include reaching its manager, the collisions registered over
// the grid, the logic written back, and the Lua functions of the tables.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/saver.h>
#include <gtest/gtest.h>

#include "common/TestSounds.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/GameApplication.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/SkinnedTestCore.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ImpactTable.h"
#include "game/combat/MagicManager.h"
#include "game/waypoints/PolygonShape.h"
#include "media/SoundBufferSet.h"
#include "media/SoundManager.h"
#include "game/orders/UnitOrders.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/states/LevelLoadingState.h"
#include "game/states/PlayingState.h"
#include "game/states/StartServerState.h"
#include "game/timed/test_game_fixtures.h"
#include "harness/AppHarness.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "ui/Compass.h"
#include "ui/ShortcutManager.h"

namespace {

// A skeleton of one bone, enough for a model definition to be read.
void writeSkeleton(const std::string& path)
{
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    auto* bone = new CalCoreBone("Root");
    // A parent of -1 makes this the root bone.
    bone->setParentId(-1);
    bone->setCoreSkeleton(skeleton.get());
    // addCoreBone hands the bone over to the skeleton and returns its index, which the name is
    // then mapped to. The skeleton itself is freed when its counted pointer goes out of scope.
    skeleton->mapCoreBoneName(skeleton->addCoreBone(bone), "Root");
    CalSaver::saveCoreSkeleton(path, skeleton.get());
}

std::string readText(const std::string& path)
{
    // Read in binary so that line feeds arrive unchanged, since whole files are compared. A file
    // that cannot be opened gives an empty text and no error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares addresses and not contents. A null bucket counts as holding nothing, so a point without
// a bucket makes the test fail and not crash.
bool holds(const CCollisionGrid::VShapes* bucket, const CCollisionShape* shape)
{
    return bucket && std::find(bucket->begin(), bucket->end(), shape) != bucket->end();
}

std::string levelLogicJoined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += text + "\n";
    return all;
}

class LevelLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        // Reads the core library but starts no level: each test begins without one and loads what
        // it needs.
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
    }

    // The level loaded as the level-loading state loads it, in a local game
    // of the skirmish rules.
    bool loadLevel(const std::string& folder)
    {
        CGameStateStack& stack = CGame::instance()->getStateStack();
        stack.push(new CStartServerState(folder, 1, "skirmish"));
        // This update is expected to put the loading state on top. If something else is there, the
        // cast gives null and the load counts as failed.
        stack.top()->update(harness.app().getRenderContext());
        auto* loading = dynamic_cast<CLevelLoadingState*>(stack.top());
        if (!loading)
            return false;
        // One update does the whole loading, so the level's data is there on return. No frame has
        // run yet, so a test that wants the level's script to start runs frames itself.
        loading->update(harness.app().getRenderContext());
        return !loading->isAborted();
    }

    CGame& game() { return *CGame::instance(); }

    CAppHarness harness;
};

} // namespace

TEST_F(LevelLogicTest, TheDemoLevelLoadsItsTablesWithoutAWarning)
{
    // Recording starts before the load, so that a complaint from any of the loaders is heard.
    CWarningRecorder warnings;
    ASSERT_TRUE(loadLevel("data/Levels/demo/")) << levelLogicJoined(warnings.all());
    EXPECT_TRUE(warnings.all().empty()) << levelLogicJoined(warnings.all());
    EXPECT_NE(game().getMagicManager()->findTable("druid"), nullptr) << "the base logic's magic";
    EXPECT_EQ(game().getShortcutManager()->getShortcuts().count("CTRL_K-CTRL_W"), 1u) << "the base shortcuts";
    EXPECT_NE(game().getComboManager()->findTable("militia-small_weapon_and_shield"), nullptr);
    EXPECT_EQ(game().getImpactTable()->getLevels(), 3) << "the level script's impact reactions";
    // The level's script starts only when frames run, so the search for Lua errors comes after
    // them and not right after the load.
    harness.runFrames(2);
    EXPECT_FALSE(warnings.any("LUA")) << "the level's script starts cleanly:\n" << levelLogicJoined(warnings.all());
}


TEST_F(LevelLogicTest, TheDemoLevelsObjectsEnterTheCollisionGrid)
{
    ASSERT_TRUE(loadLevel("data/Levels/demo/"));
    CGame& game = this->game();
    EXPECT_EQ(game.getWaypointManager()->getWaypoints().size(), 7u);
    EXPECT_TRUE(game.getMissionManager()->hasMission("hold_the_crossing"));
    const CCollisionGrid& grid = *game.getCollisionGrid();
    EXPECT_EQ(grid.getCellsPerSide(), 16) << "one cell per terrain cell";
    EXPECT_FLOAT_EQ(grid.getMargin(), 0.0f) << "no character model is loaded";

    // Named volumes are told apart by a number as well; this is the first one called village.
    const CVolumeInstance* village = game.getVolumeManager()->getVolume("village", 0);
    ASSERT_NE(village, nullptr);
    EXPECT_TRUE(holds(grid.bucketAt(TPoint(-60.0f, 0.0f, 0.0f)), village));

    // The shape is found by name and then cast. The pointer stays null both when no shape has the
    // name and when the shape is not a polygon, so one assertion covers the two.
    const CPolygonShape* bank = nullptr;
    for (const auto& shape : game.getCollisionShapes())
        if (shape->getName() == "east_bank")
            bank = dynamic_cast<const CPolygonShape*>(shape.get());
    ASSERT_NE(bank, nullptr) << "the bot-limiter waypoint became an obstacle";
    EXPECT_TRUE(bank->isBotLimiter());
    EXPECT_EQ(bank->getEdges().size(), 4u);
    const TPoint corner = bank->getEdges()[0].start;
    // The terrain is asked for its height at the corner's own place: where the ground is at 30,
    // the edge has to be at 35.
    EXPECT_NEAR(corner.y, CEngine::instance()->getTerrainHeight(corner) + 5.0f, 0.01f) << "raised above its flags";
    EXPECT_TRUE(holds(grid.bucketAt(TPoint(170.0f, 0.0f, 0.0f)), bank));
    EXPECT_GT(game.getCollisionShapes().size(), 1u) << "the village's mesh outlines are obstacles too";

    const std::vector<CTreeInstance*>& trees = CEngine::instance()->getForest()->getTreeInstances();
    ASSERT_FALSE(trees.empty());
    // Trees are collision shapes too and share the grid with walls and volumes. The first one is
    // looked up in the bucket at its own position.
    EXPECT_TRUE(holds(grid.bucketAt(trees.front()->get_position()), trees.front()));

    // A status read back replaces the waypoints instead of adding to them.
    std::stringstream status;
    game.writeGameStatus(status, false);
    ASSERT_TRUE(game.loadGameStatus(status));
    // Reading that added to the list would give 14 waypoints here. The flags are counted as well,
    // as the manager lists them apart from the waypoints.
    EXPECT_EQ(game.getWaypointManager()->getWaypoints().size(), 7u);
    EXPECT_EQ(game.getWaypointManager()->getFlags().size(), 33u);

    // Registering again builds the same obstacles anew, never twice. The
    // armies' characters were loaded after the first registration, which
    // widens the margin: the count is taken once they count.
    game.registerCollisions();
    // The grid is still read through the reference taken near the top, so registering has to
    // refill that grid and not put another in its place.
    const size_t entries = grid.getEntryCount();
    game.registerCollisions();
    EXPECT_EQ(grid.getEntryCount(), entries);
}

// The road through the village, walked one step at a time: the level
// script hears the village entered and left once each, then the market.
TEST_F(LevelLogicTest, ABodyWalkedAlongTheDemoRoadRaisesTheVillageHooksOnceEach)
{
    ASSERT_TRUE(loadLevel("data/Levels/demo/"));
    CGame& game = this->game();
    CScripter& scripter = *game.getScripter();
    // The armies' binding that finds a unit again; a stand-in here.
    ASSERT_TRUE(scripter.runString("function get_unit_by_id(id) return id end", "test"));
    const CWaypoint* road = game.getWaypointManager()->getWaypoint("village_road");
    ASSERT_NE(road, nullptr);
    const std::vector<TWaypointPoint>& points = road->getPoints();
    ASSERT_EQ(points.size(), 9u);
    // The terrain is asked at height 0, since only x and z decide the result.
    for (const TWaypointPoint& point : points)
        EXPECT_NEAR(point.y, CEngine::instance()->getTerrainHeight(TPoint(point.x, 0, point.z)), 1e-3f)
            << "a flag stands on the terrain whatever height its file gave";

    CTestUnit body(7);
    // The body is only placed on the first flag. The game hears of its position from the first
    // step on.
    body.set_position(TPoint(points[0].x, points[0].y, points[0].z));
    std::vector<std::string> messages;
    for (size_t i = 1; i < points.size(); ++i) {
        const TPoint from(points[i - 1].x, points[i - 1].y, points[i - 1].z);
        const TPoint to(points[i].x, points[i].y, points[i].z);
        // Rounded up, so that a step is never longer than 1: a stretch of 12.3 is walked in 13
        // steps of about 0.95. A long step could jump over the edge of a volume. Two flags at one
        // place give no steps, and the division below is not reached.
        const int steps = int(std::ceil(from.distancexz(to)));
        for (int step = 1; step <= steps; ++step) {
            // Worked out from the start of the stretch each time, so rounding errors do not add up
            // and the last step lands on the next flag.
            body.set_position(from + (to - from) * (float(step) / float(steps)));
            // The volume the body was in until now is passed along, so that the game can tell
            // entering from leaving.
            game.updateUnitPosition(body, body.getLastVolumeName());
            // The queue is emptied at each step, so a message appears at the step that raised it
            // and not at some later one.
            scripter.runQueuedScripts();
            const std::string message = game.getHintMessage();
            // Only a change is noted. A message that stays for many steps counts once, while
            // entering the village a second time would add an entry and fail the comparison. The
            // first entry is the empty text from before the village.
            if (messages.empty() || messages.back() != message)
                messages.push_back(message);
        }
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"", "You enter the village.", "You leave the village.",
                                                  "The market square: the road runs on east to the ford."}));
    EXPECT_EQ(scripter.evaluate("return demo.village_entries", "test"), "1");
}

// A wall outlined by fewer than three flags would overlap every circle: it
// is left out, with a word in the log.
TEST_F(LevelLogicTest, AWallOfTwoFlagsBuildsNoObstacle)
{
    ASSERT_TRUE(loadLevel("data/Levels/demo/"));
    CGame& game = this->game();
    CWaypointManager& waypoints = *game.getWaypointManager();
    waypoints.createWaypoint("stub", "walls", 0xFFFFFFFFu, true, true, false, false);
    // A flag is tied to its waypoint by name, so the waypoint has to be created first.
    waypoints.createFlag(TPoint(0, 0, 40), "stub");
    waypoints.createFlag(TPoint(10, 0, 40), "stub");
    CWarningRecorder warnings;
    // Waypoints turn into obstacles when collisions are registered and not when they are created,
    // so this is the call that has to complain.
    game.registerCollisions();
    EXPECT_TRUE(warnings.any("wall waypoint 'stub' has fewer than 3 flags"));
    for (const auto& shape : game.getCollisionShapes())
        EXPECT_NE(shape->getName(), "stub");
}

// The playing state draws the waypoints and the volumes under their switches,
// through the whole frame, without a complaint.
TEST_F(LevelLogicTest, TheDemoWaypointsAndVolumesDrawUnderTheirSwitches)
{
    ASSERT_TRUE(loadLevel("data/Levels/demo/"));
    EXPECT_TRUE(CEngine::instance()->getStaticMeshes()->hasMesh("WaypointFlag")) << "the mesh the flags are drawn with";
    TRenderContext& context = harness.app().getRenderContext();
    // The switches belong to the application's own render context, so they take effect in the
    // frames run below. They are set back afterwards.
    context.r_waypoints = true;
    context.r_volumes = true;
    CWarningRecorder warnings;
    // The result is the number of frames that ran; 2 means that drawing did not end the run early.
    EXPECT_EQ(harness.runFrames(2), 2);
    context.r_waypoints = false;
    context.r_volumes = false;
    EXPECT_TRUE(warnings.all().empty()) << levelLogicJoined(warnings.all());
}

// A level saved from the editor reads back to the same files.
// enable_meshes switches a placed mesh and the obstacles the game built under
// the same name, its outlines or a wall of waypoints.
TEST_F(LevelLogicTest, EnableMeshesSwitchesTheObstaclesOfThatNameToo)
{
    ASSERT_TRUE(loadLevel("data/Levels/demo/"));
    CGame& game = this->game();
    // Takes the first placed mesh that shares its name with a collision shape. Many meshes may
    // have no outline, and with one of those the checks below would have nothing to look at.
    const CMeshInstance* mesh = nullptr;
    for (CSpatialElem* element : CEngine::instance()->getStaticMeshes()->getInstances())
        for (const auto& shape : game.getCollisionShapes())
            if (auto* instance = dynamic_cast<const CMeshInstance*>(element))
                if (!mesh && shape->getName() == instance->getName())
                    mesh = instance;
    ASSERT_NE(mesh, nullptr) << "a placed mesh with an outline";
    // Gives every shape of that name, since one mesh may have several outlines and the switch has
    // to reach them all. The shapes are looked up again at each use.
    const auto shapesNamed = [&](const std::string& name) {
        std::vector<const CCollisionShape*> named;
        for (const auto& shape : game.getCollisionShapes())
            if (shape->getName() == name)
                named.push_back(shape.get());
        return named;
    };
    for (const std::string& name : {mesh->getName(), std::string("east_bank")}) {
        SCOPED_TRACE(name);
        // Off comes before on, so both names end switched on. The last check relies on it: it
        // expects east_bank to be still enabled after the mesh alone is switched off.
        for (const bool on : {false, true}) {
            game.getScripter()->runString("enable_meshes( '" + name + "', " + (on ? "true" : "false") + " )", "test");
            for (const CCollisionShape* shape : shapesNamed(name))
                EXPECT_EQ(shape->enabled, on);
        }
    }
    game.getScripter()->runString("enable_meshes( '" + mesh->getName() + "', false )", "test");
    // The placed mesh itself has to follow the switch, not just the outlines checked in the loop.
    EXPECT_FALSE(mesh->isEnabled());
    for (const CCollisionShape* shape : shapesNamed("east_bank"))
        EXPECT_TRUE(shape->enabled) << "other names are left alone";
}

namespace {

// A unit for tests that need only an address or an id. It is always alive, and a director or a
// death asked of it has no effect.
class CCommanderUnit : public CUnitInstance {
public:
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

} // namespace

// A new level's data starts without the last level's commander: the unit
// orders would otherwise hold a unit the army manager has deleted.
TEST_F(LevelLogicTest, ResettingTheLevelDataResetsTheUnitOrders)
{
    // The unit belongs to the test, so it still exists after the reset. What is checked is that
    // the unit orders let go of the pointer.
    CCommanderUnit unit;
    game().getUnitOrders()->setCommanderUnit(&unit);
    game().resetLevelData();
    EXPECT_EQ(game().getUnitOrders()->getCommanderUnit(), nullptr);
}

// The compass of a level that ends points at nothing of the next one.
TEST_F(LevelLogicTest, ResettingTheLevelDataEmptiesTheCompass)
{
    CCompass& compass = *game().getCompass();
    // The two entries are made in different ways, one from a point and one from a number, so the
    // reset has to clear both kinds.
    compass.registerEntry(TCompassEntry(TPoint(10.0f, 0.0f, 10.0f)), 2);
    compass.registerEntry(TCompassEntry(48), 1);
    ASSERT_EQ(compass.getEntries().size(), 2u);
    game().resetLevelData();
    EXPECT_TRUE(compass.getEntries().empty());
}

// The level's voices come with its logic; they and the sounds at its objects
// go when the level's data is reset.
TEST_F(LevelLogicTest, TheVoicesOfALevelComeWithItsLogicAndGoWithItsData)
{
    DataScratchFolder folder("voices_level_test_" + std::to_string(::getpid()));
    // An empty logic is enough: the voices are found in the level's folder and are not named in
    // its logic.
    folder.write("logic.xml", "<logic/>");
    std::filesystem::create_directories(folder.path + "voices");
    writeTestWave(folder.path + "voices/Hello_There.ogg", 2.5);
    // This file lies in the same folder, but the count of one below shows that it is not taken as
    // a voice.
    writeTestWave(folder.path + "voices/readme.wav", 1.0);
    CSoundManager& sounds = *game().getSoundManager();
    const std::string bell = writeTestWave(folder.path + "bell.wav", 5.0);
    sounds.loadSounds(folder.write("sounds.xml", soundElement("ambient3D", "bell", bell)));
    CSpatialElem place;
    // The sound is tied to a place owned by this test. The reset drops the sound while the place
    // still exists.
    ASSERT_NE(sounds.play3D(*sounds.findSound("bell", 0), place), nullptr);

    ASSERT_TRUE(game().loadLevelLogic(folder.path, false));
    ASSERT_EQ(sounds.getVoices().size(), 1u);
    // A voice is asked for by its file name in capitals, with a sign in front and no extension.
    // Its length of 2.5 seconds comes back as the whole number 2.
    EXPECT_EQ(sounds.getVoiceDuration("@HELLO_THERE"), 2.0f);
    game().resetLevelData();
    EXPECT_TRUE(sounds.getVoices().empty());
    EXPECT_TRUE(sounds.get3DSounds().empty());
    // The reset stops the sound but keeps its definition, which is why the bell can still be found
    // and asked.
    EXPECT_FALSE(sounds.findSound("bell", 0)->bufferSet->isPlaying(0)) << "silenced";
    // The definitions outlive the level's data, so the test takes away the one it loaded.
    sounds.clearDefinitions();
}

// A call queued for a unit of the level that ends would find no unit, or
// the next level's unit of that id.
TEST_F(LevelLogicTest, ResettingTheLevelDataDropsTheCallsQueuedForItsObjects)
{
    CScripter& scripter = *game().getScripter();
    // Calls left over from the start would upset the count and the positions checked below.
    scripter.clearQueue();
    scripter.runString("function on_wizard_thinks(unit) end", "test");
    CCommanderUnit unit;
    unit.setNetId(48);
    // This call and the next are given the unit itself, so the queue knows that they depend on an
    // object of the level.
    ASSERT_TRUE(scripter.queueCall("on_wizard_thinks", &unit));
    ASSERT_TRUE(scripter.queueCallUnitItem("on_wizard_thinks", &unit, nullptr));
    // The last two depend on no object: one is a plain script, the other a call whose argument is
    // ready-made text. Both must survive the reset and keep their order.
    ASSERT_TRUE(scripter.queueScript("on_level_start_seen = true;"));
    ASSERT_TRUE(scripter.queueCall("on_wizard_thinks", std::vector<std::string>{"nil"}));
    game().resetLevelData();
    ASSERT_EQ(scripter.getQueue().size(), 2u);
    EXPECT_EQ(scripter.getQueue()[0].code, "on_level_start_seen = true;");
    EXPECT_EQ(scripter.getQueue()[1].code, "on_wizard_thinks(nil)");
    scripter.clearQueue();
}

TEST_F(LevelLogicTest, SavedLogicReadsBackToTheSameFiles)
{
    DataScratchFolder folder("test_saved_logic");
    // The level is copied because saving writes into the folder it is given, and the shipped files
    // must stay as they are.
    for (const char* file : {"logic.xml", "index.xml", "level.xml", "level.lua", "units.xml", "forest.xml",
                             "staticMeshes.xml"})
        std::filesystem::copy_file(std::string("data/Levels/demo/") + file, folder.path + file);
    ASSERT_TRUE(game().loadLevelLogic(folder.path, true));
    game().saveLevelLogic(folder.path);
    const std::string logic = readText(folder.path + "logic.xml");
    const std::string index = readText(folder.path + "index.xml");
    // Found at position 0, so nothing may stand before the declaration, and the includes have to
    // come in exactly this order with the waypoints right after them.
    EXPECT_EQ(logic.find("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<logic>\n"
                         "<include_particles filename=\"data/effects/particle_systems.xml\"/>\n"
                         "<include_props filename=\"data/geometry/items/props.xml\"/>\n"
                         "<include_units filename=\"data/units/templates.xml\"/>\n"
                         "<include_animated_meshes filename=\"data/animated/animated_meshes.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/militia/index.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/archer/index.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/druid/index.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/hedge_witch/index.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/wizard/index.xml\"/>\n"
                         "<register_model filename=\"data/geometry/characters/horse/index.xml\"/>\n"
                         "<waypoints>\n"),
              0u)
        << logic;
    EXPECT_NE(logic.find("<volumes>\n  <volume_def name=\"village\""), std::string::npos);
    EXPECT_NE(logic.find("<timeout name=\"hold_the_crossing\""), std::string::npos);
    EXPECT_NE(logic.find("</missions>\n<items>\n\t<item_def name=\"healing_herb\" category=\"pickups\" "), std::string::npos)
        << logic;
    // The banner's and the windmill's places are part of the expected text, so moving either in
    // the demo level means changing it here as well.
    EXPECT_NE(logic.find("<item core=\"field_banner\" position=\"-64.5 35.2899 42.5\" side=\"-1\" />\n</items>\n"
                         "<animated_meshes>\n\t<animated_mesh_instance core=\"windmill\" "
                         "name=\"windmill\" position=\"-50 34.0215 38\" yaw=\"0.35\" scale=\"1\" offset=\"-0.1\" "
                         "state=\"turning\" />\n"),
              std::string::npos)
        << logic;
    EXPECT_NE(logic.find("state=\"swaying\" />\n</animated_meshes>\n</logic>"), std::string::npos);
    // The closing tag is 8 characters long, so these are the very last ones of the file.
    EXPECT_EQ(logic.substr(logic.size() - 8), "</logic>") << "no line feed after the root";
    EXPECT_EQ(index.find("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<level_description"), 0u);

    // The second round is compared with the first saved files and not with the shipped ones:
    // saving may lay a file out differently once, but must then be stable. A load that added to
    // what is already held would write its sections twice.
    ASSERT_TRUE(game().loadLevelLogic(folder.path, true));
    game().saveLevelLogic(folder.path);
    EXPECT_EQ(readText(folder.path + "logic.xml"), logic);
    EXPECT_EQ(readText(folder.path + "index.xml"), index);
}

TEST_F(LevelLogicTest, IncludesOfAUserInterfaceLogic)
{
    DataScratchFolder folder("test_logic_includes");
    folder.write("index.xml", "<level_description title=\"Includes\" max_players=\"1\" rules=\"skirmish\"/>");
    // The logic names only the folder. Its index is read, and the index's own include leads on to
    // the knight.
    folder.write("models/index.xml", "<models><include filename=\"knight.xml\"/></models>");
    folder.write("models/knight.xml", "<model><skeleton name=\"Knight\" collision_radius=\"1.5\"/></model>");
    // The skeleton lies beside its definition under the same base name, which is how reading the
    // definition finds it.
    writeSkeleton(folder.path + "models/knight.csf");
    folder.write("models/combo_table.xml", "<combo_table><model name=\"knight\" weapon_config=\"sword\"/>"
                                           "</combo_table>");
    folder.write("models/anim_effects.xml", "<anim_effects/>");
    folder.write("ogre/ogre.xml", "<model><skeleton name=\"Ogre\"/><skeleton name=\"Troll\"/></model>");
    folder.write("magic.xml", "<magic><spells model=\"seer\"><spell name=\"sight\"/></spells></magic>");
    // The spells are complete and only the outer tag is left open, so the fault shows at the very
    // end. That the liar's table is missing below proves that nothing is taken over before the
    // whole file has been read.
    folder.write("broken_magic.xml", "<magic><spells model=\"liar\"><spell name=\"lie\"/></spells>");
    folder.write("logic.xml", "<logic is_ui=\"1\">\n"
                              "<include_models path=\"" + folder.path + "models\"/>\n"
                              "<register_model filename=\"level:/ogre/ogre.xml\"/>\n"
                              "<include_magic_table filename=\"level:/magic.xml\"/>\n"
                              "<include_magic_table filename=\"level:/broken_magic.xml\"/>\n"
                              "<include_magic_table filename=\"level:/missing_magic.xml\"/>\n"
                              "<include_props filename=\"/etc/passwd\"/>\n"
                              "<include_ui filename=\"level:/\"/>\n"
                              "<include_sounds/>\n"
                              "<waypoints><include_nothing filename=\"x\"/></waypoints>\n"
                              "</logic>");
    CWarningRecorder warnings;
    ASSERT_TRUE(game().loadLevelLogic(folder.path, false));

    const std::string models = folder.path + "models/";
    // In the order of the logic file, with "level:/" replaced by the level's folder. The broken,
    // missing and refused files are listed too: the list holds what the logic asked for and not
    // what could be loaded.
    std::vector<CGame::TLogicInclude> expected = {
        {"include_models", models + "index.xml"},
        {"register_model", folder.path + "ogre/ogre.xml"},
        {"include_magic_table", folder.path + "magic.xml"},
        {"include_magic_table", folder.path + "broken_magic.xml"},
        {"include_magic_table", folder.path + "missing_magic.xml"},
        {"include_props", "/etc/passwd"},
        {"include_ui", "level:/"},
        {"include_sounds", ""},
    };
    EXPECT_EQ(game().getLogicIncludes(), expected)
        << "auto includes and a section's elements are not includes; \"level:/\" alone is a name; "
           "a models include is kept as the index it reads";

    const CModelManager& modelManager = *CEngine::instance()->getModels();
    ASSERT_NE(modelManager.getCoreModel("knight"), nullptr) << "the index's include was followed";
    // The knight's radius of 1.5 is the largest one, as the ogre's file is only indexed and adds
    // none.
    EXPECT_FLOAT_EQ(modelManager.getLargestCollisionRadius(), 1.5f);
    EXPECT_NE(game().getComboManager()->findTable("knight-sword"), nullptr) << "the index's folder's combos";
    // Registering a model only notes under its name which file defines it; the definition is read
    // when the model is first needed.
    EXPECT_EQ(modelManager.getIndexedFile("ogre"), folder.path + "ogre/ogre.xml");
    EXPECT_EQ(modelManager.getIndexedFile("troll"), "") << "an indexed file names its first model only";
    EXPECT_EQ(modelManager.getCoreModel("ogre"), nullptr) << "indexed, not loaded";

    ASSERT_NE(game().getMagicManager()->findTable("seer"), nullptr);
    EXPECT_EQ(game().getMagicManager()->findTable("liar"), nullptr) << "a broken file adds nothing";
    EXPECT_TRUE(warnings.any("XML File " + folder.path + "missing_magic.xml not found"));
    // A path outside the game's data is not opened. The logic as a whole still loads, with this
    // include left without effect.
    EXPECT_TRUE(warnings.any("include_props: refusing '/etc/passwd'"));
    EXPECT_TRUE(warnings.any("Remove include_sounds tag in logic.xml"));

    // A malformed logic file is reported and leaves the next one unharmed.
    folder.write("logic.xml", "<logic is_ui=\"1\"><waypoints><waypoint_def name=\"w\"");
    // The earlier warnings are dropped, so that only the malformed file can satisfy the check
    // below.
    warnings.clear();
    EXPECT_FALSE(game().loadLevelLogic(folder.path, false));
    EXPECT_FALSE(warnings.all().empty());
    // The file before breaks off inside its waypoints section, while that section's reader is in
    // charge. Had the reader stayed, this include would have gone to it and the list would not
    // hold it. The count of 1 also shows that each load starts a new list.
    folder.write("logic.xml", "<logic is_ui=\"1\"><include_magic_table filename=\"level:/magic.xml\"/></logic>");
    EXPECT_TRUE(game().loadLevelLogic(folder.path, false));
    EXPECT_EQ(game().getLogicIncludes().size(), 1u) << "the broken section's reader was let go";
}

TEST_F(LevelLogicTest, LuaLoadsTheTablesFromFilesAndModelNames)
{
    DataScratchFolder folder("test_lua_tables");
    folder.write("keys.xml", "<shortcuts><F3>x = 3</F3></shortcuts>");
    folder.write("magic.xml", "<magic><spells model=\"seer\"><spell name=\"sight\"/></spells></magic>");
    folder.write("impacts.xml", "<impacts levels=\"4\"/>");
    CScripter& scripter = *game().getScripter();
    scripter.runString("load_shortcuts( '" + folder.path + "keys.xml' )", "test");
    EXPECT_EQ(game().getShortcutManager()->getShortcuts().count("F3"), 1u);
    // The file loaded above has no CTRL_F9, so finding that key shows that the base shortcuts were
    // read again.
    scripter.runString("reload_shortcuts()", "test");
    EXPECT_EQ(game().getShortcutManager()->getShortcuts().count("CTRL_F9"), 1u) << "the base file";

    // Combo tables are read against their model, which a level registers.
    ASSERT_TRUE(CEngine::instance()->getModels()->indexFile("data/geometry/characters/militia/index.xml"));
    scripter.runString("load_combo_table( 'militia' )", "test");
    EXPECT_NE(game().getComboManager()->findTable("militia-small_weapon_and_shield"), nullptr)
        << "a model's name stands for its table";

    scripter.runString("load_magic( '" + folder.path + "magic.xml' )", "test");
    // A second file is loaded on top of the first, and the seer's table has to be there still.
    scripter.runString("load_magic( 'data/base/magic.xml' )", "test");
    EXPECT_NE(game().getMagicManager()->findTable("seer"), nullptr) << "load_magic adds";
    // The seer came only from the scratch file, so its absence afterwards shows that the tables
    // are emptied before the reading.
    scripter.runString("reload_magic( '' )", "test");
    EXPECT_EQ(game().getMagicManager()->findTable("seer"), nullptr) << "reload_magic starts afresh";
    EXPECT_NE(game().getMagicManager()->findTable("druid"), nullptr) << "from the base file";

    // The number of levels comes straight from the file's attribute.
    scripter.runString("load_impact_reactions( '" + folder.path + "impacts.xml' )", "test");
    EXPECT_EQ(game().getImpactTable()->getLevels(), 4);
}

// Skinned models come by name: a built core at once, a registered one after
// its definition file is read, an unknown one never.
TEST_F(LevelLogicTest, ModelInstancesByNameReadRegisteredDefinitionsFirst)
{
    DataScratchFolder folder("test_model_names");
    const std::string definition = folder.write("seer.xml", "<skeleton name=\"Seer\" collision_radius=\"0.7\"/>");
    writeSkeleton(folder.path + "seer.csf");
    CModelManager& models = *CEngine::instance()->getModels();
    ASSERT_TRUE(models.indexFile(definition));
    // Indexing the definition has built nothing yet, so the core found further down must come from
    // asking for an instance.
    ASSERT_EQ(models.getCoreModel("seer"), nullptr);

    CWarningRecorder warnings;
    // The instance is returned as a plain pointer and belongs to the caller, hence the owning
    // pointer around it.
    std::unique_ptr<CModelInstance> seer(game().getNewModelInstance("seer"));
    EXPECT_NE(seer, nullptr) << "registered: its definition is read first";
    ASSERT_NE(models.getCoreModel("seer"), nullptr) << "the definition was read";
    EXPECT_FLOAT_EQ(models.getCoreModel("seer")->getCollisionRadius(), 0.7f);

    // An unknown name gives null and a warning that quotes the name, so a caller has to check the
    // result.
    EXPECT_EQ(game().getNewModelInstance("nobody"), nullptr);
    EXPECT_NE(levelLogicJoined(warnings.texts()).find("Error on getNewModelInstance(nobody): Skeleton not defined"), std::string::npos)
        << levelLogicJoined(warnings.texts());

    // This core is put in ready-made and has no definition file, so the instance can come only
    // from the core itself.
    models.addSkinnedCore(std::make_unique<CTestSkinnedCore>("guard"));
    std::unique_ptr<CModelInstance> guard(game().getNewModelInstance("guard"));
    EXPECT_NE(guard, nullptr);
    // Both instances go before the manager is cleared, since they were made from the cores it
    // holds.
    seer.reset();
    guard.reset();
    models.clear();
}
