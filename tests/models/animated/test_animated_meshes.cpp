// Animated meshes read from their files, placed, run through their states
// with their Lua code, saved as status lines, boxed and registered in the
// collision grid; and the faults of their files.
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/math/Random.h"
#include "game/waypoints/PolygonShape.h"
#include "models/animated/KeyframeAnimation.h"
#include "models/animated/test_animated_mesh_support.h"

namespace {

// Tells whether the grid cell at a point lists this very shape, compared by pointer. A cell
// without a bucket counts as not registered.
bool registered(const CCollisionGrid& grid, const CCollisionShape* shape, const TPoint& at)
{
    const CCollisionGrid::VShapes* bucket = grid.bucketAt(at);
    return bucket && std::find(bucket->begin(), bucket->end(), shape) != bucket->end();
}

} // namespace

// A looping state without successor, a state that plays once into a third,
// looping one; on-enter code logs each entry with the instance it ran for.
class AnimatedStatesTest : public AnimatedMeshTest {
protected:
    // The animation files have to exist before the load, which reads them and would otherwise
    // leave warnings behind.
    void SetUp() override
    {
        AnimatedMeshTest::SetUp();
        writeAnimation("still.xml", 1.0f, 0.0f);
        writeAnimation("swing.xml", 2.0f, 4.0f);
        ASSERT_TRUE(load(core("gate",
                              "<state name=\"A\" animation=\"still.xml\" loops=\"1\"/>"
                              "<state name=\"B\" animation=\"swing.xml\" next_state=\"C\">"
                              "<on_enter>log[#log+1] = 'B' .. mesh</on_enter></state>"
                              "<state name=\"C\" animation=\"swing.xml\" start=\"0.5\" loops=\"1\">"
                              "<on_enter>log[#log+1] = 'C' .. mesh</on_enter></state>")));
        ASSERT_TRUE(warnings.all().empty()) << warnings.all().front();
        // This first gate takes index 0 and is not kept. With the tested gate at index 1, code
        // that ran for the wrong instance would log a 0.
        manager.createInstanceAt(TPoint(), "gate");
        gate = manager.createInstanceAt(TPoint(), "gate");
        ASSERT_NE(gate, nullptr);
    }
    // Owned by the manager, which deletes it when the base class clears it in TearDown.
    CAnimatedMeshInstance* gate = nullptr;
};

TEST_F(AnimatedStatesTest, ALoopingStateWithoutSuccessorStaysAndAOnceStateLeadsToItsSuccessor)
{
    EXPECT_EQ(gate->getCurrentState(), 0);
    // Five seconds are several passes of the one-second animation, so looping alone must not
    // change the state. The direct call to advanceState then shows that a missing successor is
    // harmless too.
    gate->update(5.0f);
    gate->advanceState();
    EXPECT_EQ(gate->getCurrentState(), 0) << "A has no successor";
    EXPECT_EQ(logged(), "");

    gate->setStateNow("B");
    EXPECT_EQ(gate->getCurrentState(), 1);
    EXPECT_EQ(logged(), "B1") << "the code ran for the instance at index 1";
    // The swing lasts two seconds, so B is still running after the first. The next step of 1.5 s
    // would reach 2.5 s and ends it.
    gate->update(1.0f);
    EXPECT_EQ(gate->getCurrentState(), 1);
    gate->update(1.5f);
    EXPECT_EQ(gate->getCurrentState(), 2) << "B ended and C followed by itself";
    // What is left of the step is not carried over: half a second remained after B's end, yet C
    // stands just 0.01 s past its start at 0.5.
    EXPECT_NEAR(gate->getCurrentPlayer()->getTime(), 0.51f, 1e-4f) << "C entered at its start and played 0.01 s";
    // Ten more seconds take C through several passes, and starting a new pass is not an entry into
    // the state.
    gate->update(10.0f);
    EXPECT_EQ(logged(), "B1 C1") << "C's on-enter code ran once";
}

TEST_F(AnimatedStatesTest, OnlyTheCurrentStatesPartsAreShownAndRegistered)
{
    // The parts are registered while the gate is in A, so the change of state itself has to take
    // A's shapes out of the grid and put C's in.
    manager.registerCollisions();
    manager.rebuildAll();
    gate->setStateNow("C");
    for (int state = 0; state < 3; ++state) {
        SCOPED_TRACE(state);
        const CMeshAnimationPlayer& player = *gate->getPlayers()[size_t(state)];
        ASSERT_EQ(player.getMeshes().size(), 2u);
        for (const auto& part : player.getMeshes()) {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->isEnabled(), state == 2);
        }
        ASSERT_FALSE(player.getCollisionObjects().empty());
        ASSERT_FALSE(player.getObstacleShapes().empty());
        // Both gates stand at the origin and share its bucket. The other one stays in A, so the
        // bucket may hold shapes of that state, and comparing pointers keeps the two instances
        // apart.
        EXPECT_EQ(registered(grid, player.getCollisionObjects()[0], TPoint()), state == 2);
        EXPECT_EQ(registered(grid, player.getObstacleShapes()[0].get(), TPoint()), state == 2);
    }
}

TEST_F(AnimatedStatesTest, EveryPartsCollisionObjectLeadsBackToItsPartAndMesh)
{
    manager.registerCollisions();
    EXPECT_EQ(manager.getEntryCount(), 12) << "two instances, three states, two parts";
    for (const auto& player : gate->getPlayers()) {
        for (const auto& part : player->getMeshes()) {
            // The id of a collision object is the key to its entry, which names both the part and
            // the animated mesh it belongs to. A hit in the collision code can be traced back this
            // way.
            const TAnimatedMeshEntry* entry = manager.getEntry(part->getCollisionInstance()->getId());
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->meshInstance, part.get());
            EXPECT_EQ(entry->animatedMesh, gate);
        }
    }
    // The twelve entries have ids 0 to 11, so 12 is the first id without one and gives null.
    EXPECT_EQ(manager.getEntry(12), nullptr);
}

TEST_F(AnimatedStatesTest, AStatusLineRestoresStateTimeAndDirection)
{
    // The start lies after the end, which makes the state run backwards although its velocity is
    // given as a positive number.
    ASSERT_TRUE(load(core("lift", "<state name=\"down\" animation=\"swing.xml\" start=\"5\" end=\"1\" velocity=\"0.5\">"
                                  "<on_enter>log[#log+1] = 'down' .. mesh</on_enter></state>")));
    CAnimatedMeshInstance* lift = place("lift", "down");
    // From 5, four seconds at a speed of 0.5 lead down to 3.
    lift->update(4.0f);
    EXPECT_FLOAT_EQ(lift->getCurrentPlayer()->getTime(), 3.0f);
    std::ostringstream status;
    manager.writeStatus(status);
    // The lift is at index 2, behind the two gates, and in state 0. The velocity is written
    // without its sign; the direction comes from the state's start and end when the line is read
    // back.
    EXPECT_NE(status.str().find("set_animated_mesh_status( 2, 0, 3, 0.5);\n"), std::string::npos) << status.str();
    EXPECT_EQ(status.str().find("<animated_meshes_status><lua_code>\n"), 0u);

    // Entering the state again puts the time back to its start, so the 3 checked below can only
    // come from the restored status. The entry also writes to the log, which is why the log is
    // emptied next.
    lift->setStateNow("down");
    run("log = {}");
    manager.setInstanceStatus(2, 0, 3.0f, 0.5f);
    EXPECT_FLOAT_EQ(lift->getCurrentPlayer()->getTime(), 3.0f);
    EXPECT_FLOAT_EQ(lift->getCurrentPlayer()->getVelocity(), -0.5f) << "still running backwards";
    EXPECT_EQ(logged(), "down2") << "loading a status runs the on-enter code again";
    // The lift has one state and the list three instances. A status naming state 7 or instance 9
    // is ignored, and the time stays at 3.
    manager.setInstanceStatus(2, 7, 1.0f, 1.0f);
    manager.setInstanceStatus(9, 0, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(lift->getCurrentPlayer()->getTime(), 3.0f) << "no such state or instance";
}

TEST_F(AnimatedStatesTest, EventsFireTheEarliestTimeOfAStepOncePerPass)
{
    // The four events are not in order of time, and two share 0.5. The later one in the file takes
    // the place of the earlier.
    ASSERT_TRUE(load(core("bell",
                          "<state name=\"ring\" animation=\"swing.xml\" loops=\"1\">"
                          "<event time=\"1.0\">log[#log+1] = 'one'</event>"
                          "<event time=\"1.05\">log[#log+1] = 'late'</event>"
                          "<event time=\"0.5\">log[#log+1] = 'lost'</event>"
                          "<event time=\"0.5\">log[#log+1] = 'half'</event>"
                          "</state>")));
    CAnimatedMeshInstance* bell = place("bell", "ring");
    // The step runs from 0.98 to 1.10 and passes the events at 1.0 and 1.05. The earlier one fires
    // and the other is dropped for this pass.
    bell->getCurrentPlayer()->setTime(0.98f);
    bell->update(0.12f);
    EXPECT_EQ(logged(), "one");
    // One step over several passes fires one event.
    run("log = {}");
    // From 1.02 the first event ahead is the one at 1.05. Nine seconds cover four and a half
    // passes of the two-second animation, yet nothing else fires.
    bell->getCurrentPlayer()->setTime(1.02f);
    bell->update(9.0f);
    EXPECT_EQ(logged(), "late");
    run("log = {}");
    // 120 frames of 1/60 s make one full pass from the start. The events at 1.0 and 1.05 lie three
    // frames apart, so no step swallows one of them.
    bell->getCurrentPlayer()->setTime(0.0f);
    for (int frame = 0; frame < 120; ++frame)
        bell->update(1.0f / 60.0f);
    EXPECT_EQ(logged(), "half one late") << "the second event at 0.5 replaced the first";
}

// An instance outside the list (a viewport's) must never drive the level's
// first animated mesh with its code.
TEST_F(AnimatedStatesTest, AnInstanceOutsideTheListRunsNoCode)
{
    // createInstance makes an instance without entering it in the manager's list, so it has no
    // index that its code could be given.
    CAnimatedMeshInstance* viewport = manager.createInstance("gate");
    ASSERT_NE(viewport, nullptr);
    viewport->setStateNow("B");
    // The states still advance: B lasts two seconds, so this step ends it and C follows. The code
    // of both is skipped.
    viewport->update(3.0f);
    EXPECT_EQ(viewport->getCurrentState(), 2);
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(viewport->to_net_code(), "nil");
    EXPECT_EQ(gate->to_net_code(), "get_animated_mesh_by_id( 1)");
    // Joining the list gives the instance the next free index, 2, and from then on its net code
    // names it.
    manager.addInstance(viewport);
    EXPECT_EQ(viewport->to_net_code(), "get_animated_mesh_by_id( 2)");
    // Removing takes the instance out of the list without destroying it. Ownership returns to the
    // test, which deletes it at the end.
    manager.removeInstances({viewport});
    EXPECT_EQ(viewport->to_net_code(), "nil");
    delete viewport;
}

TEST_F(AnimatedStatesTest, InstancesAreWrittenAsTheyAreReadBack)
{
    // Each attribute gets a value of its own, so one that is lost or exchanged in writing or
    // reading changes the text. The equal scale on three axes is written as one number.
    gate->setName("east gate");
    gate->set_position(TPoint(1.5f, 2, -3));
    gate->set_yaw(0.5f);
    gate->setScale(TPoint(2, 2, 2));
    gate->setHeightOffset(0.25f);
    gate->setStateNow("C");
    std::ostringstream first;
    manager.write(first);
    EXPECT_NE(first.str().find("\t<animated_mesh_instance core=\"gate\" name=\"east gate\" position=\"1.5 2 -3\" "
                               "yaw=\"0.5\" scale=\"2\" offset=\"0.25\" state=\"C\" />\n"),
              std::string::npos)
        << first.str();
    manager.deleteInstances();
    ASSERT_TRUE(manager.loadFile(writeText("written.xml", first.str())));
    manager.registerCollisions();
    std::ostringstream second;
    manager.write(second);
    // Comparing the two texts covers all written attributes at once, including the state, which
    // must be current again before the second write.
    EXPECT_EQ(second.str(), first.str());
    EXPECT_EQ(manager.findInstanceByName("east gate")->getCurrentState(), 2);
}

TEST_F(AnimatedMeshTest, WorldBoxesFollowYawScaleAndOffset)
{
    writeAnimation("flat.xml", 1.0f, 0.0f, "<box min_loc=\"0 0 0\" max_loc=\"2 1 1\"/>");
    writeAnimation("tall.xml", 1.0f, 0.0f);
    writeAnimation("none.xml", 1.0f, 0.0f, "");
    ASSERT_TRUE(load(core("tall", "<state name=\"s\" animation=\"tall.xml\"/>") +
                     core("flat", "<state name=\"s\" animation=\"flat.xml\"/>") +
                     core("none", "<state name=\"s\" animation=\"none.xml\"/>")));
    // Turning the flat box by a quarter takes a point (x, z) to (z, -x): its 0..2 along x becomes
    // -2..0 along z, and its 0..1 along z becomes 0..1 along x. Scale 2 doubles the tall box. A
    // mesh whose animation has no box is expected to reach 20000 to all sides.
    const struct {
        const char* core;
        float yaw, scale, offset;
        TPoint low, high;
    } cases[] = {
        {"tall", 0.0f, 2.0f, 1.0f, {-2, 0, -2}, {2, 4, 2}},
        {"flat", 1.5707964f, 1.0f, 0.0f, {0, 0, -2}, {1, 1, 0}},
        {"none", 0.0f, 2.0f, 0.0f, {-20000, -20000, -20000}, {20000, 20000, 20000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.core);
        CAnimatedMeshInstance* instance = place(c.core, "", TPoint(10, 5, -10));
        instance->set_yaw(c.yaw);
        instance->setScale(TPoint(c.scale, c.scale, c.scale));
        instance->setHeightOffset(c.offset);
        instance->updateBox();
        // The corners are relative to the box's position, so the instance's place at (10, 5, -10)
        // does not appear in them. The height offset moves the position alone: 5 + 1 = 6 for the
        // tall mesh.
        const CVolAABBox& box = instance->getWorldBox();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR((&box.min.x)[axis], (&c.low.x)[axis], 1e-3f);
            EXPECT_NEAR((&box.max.x)[axis], (&c.high.x)[axis], 1e-3f);
        }
        EXPECT_NEAR(box.position.y, 5.0f + c.offset, 1e-5f);
    }
}

TEST_F(AnimatedMeshTest, PartsArePosedInTheInstancesTurnAndScale)
{
    // Both keys hold the same pose, so the part sits at (2, 0, 0) whatever time the update
    // reaches.
    writeText("reach.xml", "<animation><object id=\"door\"><key time=\"0\" position=\"2 0 0\" scale=\"1 1 1\"/>"
                           "<key time=\"1\" position=\"2 0 0\" scale=\"1 1 1\"/></object></animation>");
    ASSERT_TRUE(load(core("arm", "<state name=\"s\" animation=\"reach.xml\"/>")));
    CAnimatedMeshInstance* arm = place("arm", "", TPoint(10, 5, -10));
    arm->set_yaw(1.5707964f);
    arm->setHeightOffset(1.0f);
    arm->update(0.5f);
    // The quarter turn takes the part's (2, 0, 0) to (0, 0, -2). Added to the instance at (10, 5,
    // -10) with a height offset of 1, this gives (10, 6, -12).
    const TMatrix& world = arm->getMeshInstance(0)->getWorldMatrix();
    EXPECT_NEAR(world.m[3][0], 10.0f, 1e-4f);
    EXPECT_NEAR(world.m[3][1], 6.0f, 1e-4f);
    EXPECT_NEAR(world.m[3][2], -12.0f, 1e-4f);
    // The animation moves a single object, so there is no second part, and an index past the end
    // gives null.
    EXPECT_EQ(arm->getMeshInstance(1), nullptr);
}

TEST_F(AnimatedMeshTest, FaultsOfTheFileAreReportedAndSkipped)
{
    writeAnimation("a.xml", 1.0f, 1.0f);
    // Here the name of a part, not the path of an animation, leads out of the game folder. It is
    // checked when the parts are loaded and reported in the same words.
    writeText("escape.xml", "<animation><object id=\"../../../../../../etc/hostname\"><key time=\"0\"/></object>"
                            "</animation>");
    // An include names a folder whose index.xml is read. This one includes its own folder; the
    // repeated include is refused, and the mesh defined after it is still loaded.
    std::filesystem::create_directories(relative + "loop");
    writeText("loop/index.xml", "<animated_meshes><include path=\"" + relative + "loop/\"/>" +
                                    core("looped", "<state name=\"s\" animation=\"a.xml\"/>") + "</animated_meshes>");
    // The two counts tell what survives a fault. A core whose animation fails to load stays
    // defined. An instance with an unknown state is still placed, but one with an absurd position
    // or an unknown core is not.
    const struct {
        std::string body;
        const char* warning;
        int cores, instances;
    } cases[] = {
        {"<animated_mesh_instance core=\"nothing\"/>", "AnimatedCoreMesh 'nothing' is not defined", 0, 0},
        {core("", "<state name=\"s\" animation=\"a.xml\"/>"), "has an empty name", 0, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\" next_state=\"gone\"/>"), "names no state 'gone'", 1, 0},
        {core("m", "<state name=\"s\" animation=\"missing.xml\"/>"), "not found", 1, 0},
        {core("m", "<state name=\"s\" animation=\"../../../../etc/passwd\"/>"), "outside the game folder", 1, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\" end=\"nan\"/>"), "out of range", 1, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\"/>") + core("m", ""), "< m > already exists", 1, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\"/><state name=\"s\" animation=\"b.xml\"/>"),
         "State 's' is already defined", 1, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\"/>") +
             "<animated_mesh_instance core=\"m\" position=\"1e30 0 0\"/>",
         "absurd placement", 1, 0},
        {core("m", "<state name=\"s\" animation=\"a.xml\"/>") + "<animated_mesh_instance core=\"m\" state=\"x\"/>",
         "state x not defined for animated mesh m", 1, 1},
        {"<include path=\"" + relative + "loop/\"/>", "includes itself", 1, 0},
        {"<include path=\"/etc/\"/>", "outside the game folder", 0, 0},
        {core("m", "<state name=\"s\" animation=\"escape.xml\"/>") + "<animated_mesh_instance core=\"m\" state=\"s\"/>",
         "outside the game folder", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Manager and warnings carry over from case to case. Without clearing, the name m would
        // already be taken and an old warning could satisfy the check.
        manager.clear();
        warnings.clear();
        load(c.body);
        EXPECT_TRUE(warnings.any(c.warning)) << (warnings.all().empty() ? "" : warnings.all().front());
        EXPECT_EQ(manager.getCoreNames().size(), size_t(c.cores));
        EXPECT_EQ(manager.getInstanceCount(), c.instances);
    }
}

// A file of thousands of meshes: the counts are capped and a warning that
// many elements share comes once with its count, not once for each.
TEST_F(AnimatedMeshTest, ManyElementsAreCappedAndTheirWarningsComeOnceWithTheirCount)
{
    // The three instances with the unknown state x are placed despite their warning, so they count
    // towards the limit. The three of the undefined core do not.
    writeAnimation("a.xml", 1.0f, 1.0f);
    std::string body = core("m", "<state name=\"s\" animation=\"a.xml\"/>");
    for (int index = 0; index < 3; ++index)
        body += "<animated_mesh_instance core=\"ghost\"/><animated_mesh_instance core=\"m\" state=\"x\"/>";
    for (int index = 0; index < 5000; ++index)
        body += "<animated_mesh_instance core=\"m\" state=\"s\"/>";
    for (int index = 0; index < 1100; ++index)
        body += core("c" + std::to_string(index), "<state name=\"s\" animation=\"a.xml\"/>");
    load(body);
    // 3 + 5000 instances exceed 4096 by 907, and 1 + 1100 cores exceed 1024 by 77. These are the
    // counts in the last two warnings.
    EXPECT_EQ(manager.getInstanceCount(), 4096);
    EXPECT_EQ(manager.getCoreNames().size(), 1024u);
    // The whole list is compared, so the order matters as well: warnings stand in the order in
    // which their first cause appears in the file.
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{
                                  "AnimatedCoreMesh 'ghost' is not defined (3 times)",
                                  "state x not defined for animated mesh m (3 times)",
                                  "AnimatedMeshManager: more than 4096 animated meshes are placed; the rest are left "
                                  "out (907 times)",
                                  "AnimatedMeshManager: more than 1024 animated meshes are defined; the rest are left "
                                  "out (77 times)",
                              }));
}

// States that end as soon as they start and name each other: one frame
// must come to an end.
TEST_F(AnimatedMeshTest, StatesThatPlayNothingStopTheirChainWithinAFrame)
{
    // The animation is one second long and both states start at 1, so each is over on entry and
    // leads straight to the other.
    writeAnimation("a.xml", 1.0f, 1.0f);
    ASSERT_TRUE(load(core("blink", "<state name=\"on\" animation=\"a.xml\" start=\"1\" next_state=\"off\"/>"
                                   "<state name=\"off\" animation=\"a.xml\" start=\"1\" next_state=\"on\">"
                                   "<on_enter>log[#log+1] = 'off'</on_enter></state>")));
    // The loop is already reported when the file is loaded, but the load succeeds and the mesh can
    // be placed.
    EXPECT_TRUE(warnings.any("loop of states that play nothing"));
    CAnimatedMeshInstance* blink = place("blink", "on");
    // Clearing removes the warning of the load, so the count below covers the two updates alone.
    // The chain is cut in both frames but reported once.
    warnings.clear();
    blink->update(0.1f);
    blink->update(0.1f);
    EXPECT_EQ(warnings.all().size(), 1u);
    EXPECT_TRUE(warnings.any("end as soon as they start"));
    // The log grows by one with each entry into the second state, so its length shows that the
    // chain was cut after a few steps.
    EXPECT_LT(std::atoi(eval("#log").c_str()), 10);
}

TEST_F(AnimatedMeshTest, LuaCodeOfTheFileRunsInTheSandbox)
{
    // The first variable proves that the code ran at all. The second is false only if neither io
    // nor os can be reached from it.
    ASSERT_TRUE(load("<lua_code>loaded_here = 1; escaped = (io ~= nil) or (os ~= nil)</lua_code>"));
    EXPECT_EQ(eval("loaded_here"), "1");
    EXPECT_EQ(eval("escaped"), "false");
}

TEST_F(AnimatedMeshTest, TheEditorsOperationsKeepCoresAndInstancesInStep)
{
    writeAnimation("a.xml", 1.0f, 1.0f, "<box min_loc=\"-1 0 -1\" max_loc=\"1 2 1\"/>");
    ASSERT_TRUE(load(core("glass", "<state name=\"s\" animation=\"a.xml\"/><state name=\"t\" animation=\"a.xml\"/>",
                          "category=\"windows\" alpha_options=\"blend\"") +
                     core("stone", "<state name=\"s\" animation=\"a.xml\"/>", "category=\"walls\"") +
                     core("spare", "<state name=\"s\" animation=\"a.xml\"/>", "category=\"walls\"")));
    // The two meshes stand 20 apart, which lets a ray or a region below meet one without touching
    // the other.
    CAnimatedMeshInstance* first = place("glass", "t", TPoint(10, 0, 0));
    CAnimatedMeshInstance* second = place("stone", "", TPoint(-10, 0, 0));
    // The first instance was never given a name and is still found as "glass", so it bears the
    // name of its core. The second now has the same name.
    second->setName("glass");
    EXPECT_EQ(manager.findInstanceByName("glass"), first) << "the earlier of two of one name";

    // Both arrays follow the same order. Allowed are turning about y, uniform scale, renaming, a
    // height offset and cloning.
    const bool flags[] = {manager.canRotateX(), manager.canRotateY(), manager.canRotateZ(), manager.canScaleX(),
                          manager.canScaleY(), manager.canScaleZ(), manager.canScaleUniform(), manager.canRename(),
                          manager.canFlipX(), manager.canFlipZ(), manager.canOffsetY(), manager.canClone()};
    const bool answers[] = {false, true, false, false, false, false, true, true, false, false, true, true};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(flags[i], answers[i]) << "capability " << i;

    // The ray along z at x = 10 passes through the first box, which spans 9 to 11. At x = 0 it
    // runs between the two meshes and hits nothing.
    EXPECT_EQ(manager.pick(TPoint(10, 1, -5), TPoint(0, 0, 10)), first);
    EXPECT_EQ(manager.pick(TPoint(0, 1, -5), TPoint(0, 0, 10)), nullptr);
    EXPECT_EQ(manager.instancesInRegion(CVolAABBox(TPoint(-12, 0, -2), TPoint(-8, 1, 2))),
              CEditableManager::VInstances{second});

    manager.registerCollisions();
    EXPECT_TRUE(first->getMeshInstance(0)->getCore()->use_alpha_blend) << "the parts of a blended core blend";
    EXPECT_EQ(first->getCurrentState(), 1) << "started again in the state its element named";

    manager.setCoreOfInstances("nothing", {second});
    EXPECT_EQ(second->get_core_name(), "stone") << "a name of no core changes nothing";
    manager.setCoreOfInstances("spare", {first});
    EXPECT_EQ(first->get_core_name(), "spare");
    // The new core has a single state, with index 0. An index kept from the old core would point
    // past its list, so the pending state is reset to -1, which stands for none.
    EXPECT_EQ(first->getPendingState(), -1) << "state 1 of the old core is no state of the new one";
    // After the change nobody uses "glass" any more, while "stone" and "spare" have one instance
    // each and stay.
    manager.removeUnusedCores();
    EXPECT_EQ(manager.getCoreNames(), (std::vector<std::string>{"stone", "spare"}));
    // Removing a core takes its instances along, since they could not exist without it. Both
    // remaining cores are walls, so nothing is left.
    manager.removeCoresOfCategory("walls");
    EXPECT_EQ(manager.getInstanceCount(), 0);
    EXPECT_TRUE(manager.getCoreCategories().empty());
}

TEST_F(AnimatedMeshTest, AnInstanceStartsAtARandomTimeOnlyInAStateThatAsksForIt)
{
    writeAnimation("sway.xml", 2.0f, 1.0f);
    ASSERT_TRUE(load(core("flag", "<state name=\"calm\" animation=\"sway.xml\" start=\"0.5\" loops=\"1\"/>"
                                  "<state name=\"wind\" animation=\"sway.xml\" loops=\"1\" initial_random=\"1\"/>")));
    seedRandom(5);
    // Predicts the start time: the factor is about 1/32767 and brings the number into 0..1, and 2
    // is the length of the animation in seconds.
    const float draw = float(randomNumber()) * 3.05185e-05f * 2.0f;
    // Seeding again makes the manager's code draw the same first number. Placing the mesh in the
    // calm state must not use it up, or the comparison at the end would fail.
    seedRandom(5);
    CAnimatedMeshInstance* calm = place("flag", "");
    EXPECT_EQ(calm->getCurrentPlayer()->getTime(), 0.5f);
    // The pending state is entered by initState, which is also where the random time is chosen.
    calm->setPendingState("wind");
    calm->initState();
    EXPECT_EQ(calm->getCurrentState(), 1);
    EXPECT_FLOAT_EQ(calm->getCurrentPlayer()->getTime(), draw);
}
