// Waypoint flags and the manager's list: ordering, numbering, re-aiming,
// the editor's operations and the bad input a section may hold.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/BoundingVol.h"
#include "game/waypoints/WaypointFlag.h"
#include "game/waypoints/WaypointManager.h"

namespace {

void expectPoint(const TPoint& actual, const TPoint& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// True means only that the text was parsed: a section whose bad elements were skipped also answers
// true, so callers check warnings and counts too.
bool read(CWaypointManager& waypoints, const std::string& text)
{
    std::istringstream stream(text);
    return waypoints.parse(stream, "test");
}

std::string written(const CWaypointManager& waypoints)
{
    std::ostringstream stream;
    waypoints.write(stream);
    return stream.str();
}

CWaypoint* makeWaypoint(CWaypointManager& waypoints, const std::string& name, const std::string& category = "")
{
    return waypoints.createWaypoint(name, category, 0xFFFFFFFFu, false, false, false, false);
}

// The list as "name:id" texts.
std::vector<std::string> listed(const CWaypointManager& waypoints)
{
    std::vector<std::string> names;
    for (const auto& flag : waypoints.getFlags())
        names.push_back(flag->get_core_name() + ":" + std::to_string(flag->getId()));
    return names;
}

} // namespace

TEST(WaypointFlags, BoxFollowsPositionAndOffset)
{
    WaypointFlag flag;
    // The box is kept relative to the flag: centred on x and z, but standing on the flag's own
    // height, from 0 to 20.
    expectPoint(flag.getBox().min, TPoint(-10, 0, -10));
    expectPoint(flag.getBox().max, TPoint(10, 20, 10));
    flag.set_position(TPoint(5, 2, 5));
    flag.setOffset(3.0f);
    // The offset lifts y only. The lower corner is -10 + 5 = -5 on x and z and 0 + 2 + 3 = 5 on y;
    // the upper one is 15 and 20 + 5 = 25.
    expectPoint(flag.getBox().worldMin(), TPoint(-5, 5, -5));
    expectPoint(flag.getBox().worldMax(), TPoint(15, 25, 15));
    EXPECT_TRUE(flag.intersectsSegment(TPoint(5, 10, -100), TPoint(0, 0, 200)));
    EXPECT_FALSE(flag.intersectsSegment(TPoint(50, 10, -100), TPoint(0, 0, 200)));
    EXPECT_TRUE(flag.get_core_name().empty()) << "a flag without a waypoint has no name";
    EXPECT_FALSE(flag.isWall());
}

TEST(WaypointFlags, ScaleFollowsTheCameraDistanceWithinBounds)
{
    // The rows fit distance / 400 held between 0.125 and 1: 20 gives 0.05 and is raised to 0.125,
    // 200 gives 0.5, 1000 gives 2.5 and is cut to 1.
    const struct {
        float distance;
        float scale;
    } cases[] = {{20, 0.125f}, {50, 0.125f}, {200, 0.5f}, {400, 1.0f}, {1000, 1.0f}};
    for (const auto& c : cases) {
        WaypointFlag flag;
        EXPECT_FLOAT_EQ(flag.scaleToCamera(TPoint(c.distance, 0, 0)), c.scale) << c.distance;
        EXPECT_FLOAT_EQ(flag.getBox().max.y, 20.0f * c.scale) << "the box shrinks with the drawing";
    }
}

TEST(WaypointFlags, MovingAFlagReaimsItsPathNeighboursOnly)
{
    CWaypointManager waypoints;
    makeWaypoint(waypoints, "road");
    makeWaypoint(waypoints, "other");
    // The yaw of 0.5 matches none of the directions computed below, so a flag that still has it
    // was not re-aimed.
    WaypointFlag* first = waypoints.addFlag(TPoint(0, 0, 0), 0.5f, "road");
    WaypointFlag* middle = waypoints.addFlag(TPoint(10, 0, 0), 0.5f, "road");
    WaypointFlag* last = waypoints.addFlag(TPoint(10, 0, 10), 0.5f, "road");
    WaypointFlag* alone = waypoints.addFlag(TPoint(50, 0, 0), 0.5f, "other");
    EXPECT_FLOAT_EQ(first->get_yaw(), 0.5f) << "created flags are not re-aimed";

    middle->set_position(TPoint(0, 0, 10));
    // Yaw is 0 along +z and grows towards +x. From (0,0,0) to (0,0,10) it is 0; from (0,0,10) to
    // (10,0,10) it is a quarter turn. The last flag has no next one to face and keeps its yaw.
    EXPECT_NEAR(first->get_yaw(), 0.0f, 1e-6f) << "the flag before turns towards the moved one (+z)";
    EXPECT_NEAR(middle->get_yaw(), float(M_PI) / 2.0f, 1e-6f) << "the moved one turns towards the next (+x)";
    EXPECT_FLOAT_EQ(last->get_yaw(), 0.5f);
    alone->set_position(TPoint(60, 0, 0));
    EXPECT_FLOAT_EQ(alone->get_yaw(), 0.5f) << "neighbours of other waypoints are left alone";
    EXPECT_FLOAT_EQ(last->get_yaw(), 0.5f);
}

TEST(Waypoints, ListOrderAndPointsByExactName)
{
    CWaypointManager waypoints;
    for (const char* name : {"Beta", "alpha2", "gate", "Gate"})
        makeWaypoint(waypoints, name);
    const struct {
        const char* name;
        TPoint at;
    } placed[] = {{"Beta", {0, 0, 0}}, {"gate", {1, 0, 0}}, {"alpha2", {2, 0, 0}}, {"Gate", {3, 0, 0}},
                  {"gate", {4, 0, 0}}, {"Gate", {5, 0, 0}}};
    for (const auto& p : placed)
        waypoints.createFlag(p.at, p.name);
    // Ids count per exact name, so gate and Gate both reach 2, while the sort ignores case and
    // interleaves them by id.
    EXPECT_EQ(listed(waypoints),
              (std::vector<std::string>{"alpha2:1", "Beta:1", "gate:1", "Gate:1", "gate:2", "Gate:2"}))
        << "names without case, then ids";
    const std::vector<TWaypointPoint> gate = waypoints.collectPoints("Gate");
    ASSERT_EQ(gate.size(), 2u);
    EXPECT_FLOAT_EQ(gate[0].x, 3.0f);
    EXPECT_FLOAT_EQ(gate[1].x, 5.0f);

    CWarningRecorder warnings;
    EXPECT_EQ(waypoints.createFlag(TPoint(), "nowhere"), nullptr);
    EXPECT_TRUE(warnings.any("Waypoint named 'nowhere' not found!"));
}

TEST(Waypoints, PathIsCachedOnceItHasALength)
{
    CWaypointManager waypoints;
    makeWaypoint(waypoints, "single");
    makeWaypoint(waypoints, "pair");
    // One flag gives a path of length 0, which does not count as cached, so the points follow the
    // flag's move from x 1 to 2.
    WaypointFlag* lone = waypoints.createFlag(TPoint(1, 0, 0), "single");
    EXPECT_FLOAT_EQ(waypoints.getWaypoint("single")->getLength(), 0.0f);
    lone->set_position(TPoint(2, 0, 0));
    EXPECT_FLOAT_EQ(waypoints.getWaypoint("single")->getPoints()[0].x, 2.0f) << "no length: gathered again";

    WaypointFlag* start = waypoints.createFlag(TPoint(0, 0, 0), "pair");
    waypoints.createFlag(TPoint(3, 0, 4), "pair");
    // Asking for the length here, before the move, is what fixes the path: sqrt(9 + 16) = 5.
    // Gathered anew after the move it would be about 103, so code that moves flags later must
    // expect the old path.
    EXPECT_FLOAT_EQ(waypoints.getWaypoint("pair")->getLength(), 5.0f);
    start->set_position(TPoint(-100, 0, 0));
    EXPECT_FLOAT_EQ(waypoints.getWaypoint("pair")->getLength(), 5.0f) << "a path with a length stays";

    CWarningRecorder warnings;
    makeWaypoint(waypoints, "empty");
    EXPECT_TRUE(waypoints.getWaypoint("empty")->getPoints().empty());
    EXPECT_TRUE(warnings.any("There is not instance of the waypoint 'empty'"));
}

TEST(Waypoints, EditorOperationsKeepTheListOrderedAndNumbered)
{
    CWaypointManager waypoints;
    makeWaypoint(waypoints, "wall", "walls");
    makeWaypoint(waypoints, "Gate", "gates");
    makeWaypoint(waypoints, "road", "roads");
    for (float x : {0.0f, 1.0f, 2.0f})
        waypoints.createFlag(TPoint(x, 0, 0), "road");
    WaypointFlag* gateFlag = waypoints.createFlag(TPoint(9, 0, 0), "Gate");

    // Taken out for the undo, then put back.
    const CWaypointManager::VFlags roads = waypoints.getFlagsOf("road");
    // The flag is unlisted but not deleted, and roads is a copy of the list, so its pointer stays
    // good. The caller owns the flag until addInstance takes it back.
    waypoints.removeFlags({roads[1]});
    std::unique_ptr<WaypointFlag> held(roads[1]);
    EXPECT_EQ(waypoints.collectPoints("road").size(), 2u);
    ASSERT_TRUE(waypoints.addInstance(held.release()));
    EXPECT_EQ(listed(waypoints), (std::vector<std::string>{"Gate:1", "road:1", "road:2", "road:3"}));

    // Moved to another waypoint: renumbered from its counter.
    waypoints.setFlagsWaypoint({gateFlag}, "road");
    EXPECT_EQ(listed(waypoints), (std::vector<std::string>{"road:1", "road:2", "road:3", "road:4"}));

    // A second definition of a name takes over its flags and renumbers them.
    makeWaypoint(waypoints, "road");
    EXPECT_EQ(listed(waypoints), (std::vector<std::string>{"road:1", "road:2", "road:3", "road:4"}));
    // New definitions go to the end of the list, so the last one is the second road, and the flags
    // now point at it instead of the first.
    EXPECT_EQ(waypoints.getFlags()[0]->getWaypoint(), waypoints.getWaypoints().back().get());

    // The region covers x -9.6 to -8.6 in the world. The boxes of the flags at x 0, 1, 2 and 9
    // begin at -10, -9, -8 and -1, so two overlap it. The region is flat at y 0, so touching a
    // box's bottom face counts.
    CVolAABBox region(TPoint(-0.5f, 0, -0.5f), TPoint(0.5f, 0, 0.5f));
    region.position = TPoint(-9.1f, 0, 0);
    EXPECT_EQ(waypoints.selectInBox(region).size(), 2u) << "the boxes of the flags at x 0 and 1 reach it";
    // Only the flag at x 9 reaches x 15, with a box from -1 to 19; the others end at 10, 11 and
    // 12.
    EXPECT_EQ(waypoints.pick(TPoint(15, 5, -50), TPoint(0, 0, 100)), waypoints.getFlagsOf("road").back());

    // Moved to a name without a waypoint, a flag has no path and is not written.
    WaypointFlag* stray = waypoints.getFlagsOf("road").front();
    waypoints.setFlagsWaypoint({stray}, "nowhere");
    EXPECT_EQ(waypoints.collectPoints("road").size(), 3u);
    EXPECT_EQ(written(waypoints).find("position=\"0 0 0\""), std::string::npos);
    waypoints.setFlagsWaypoint({stray}, "road");

    // Both road definitions stay: use is judged by name, so a definition whose flags were taken
    // over still counts as used.
    waypoints.deleteUnusedWaypoints();
    EXPECT_EQ(waypoints.getWaypointNames(), (std::vector<std::string>{"road", "road"}))
        << "names are compared exactly: Gate and wall have no flags";
    // The second road was made without naming this category, yet it goes with the first, and so do
    // the flags.
    waypoints.deleteCategory("roads");
    EXPECT_TRUE(waypoints.getWaypoints().empty());
    EXPECT_TRUE(waypoints.getFlags().empty());
}

TEST(Waypoints, BadSectionElementsAreSkippedWithAWarning)
{
    // A bad element costs only itself. The repeated definition is dropped and the flag still
    // lands; the nan flag is dropped and the next one read; an infinite yaw drops a flag whose
    // position is fine, under the same warning; a flag without a definition adds nothing.
    const struct {
        const char* section;
        const char* warning;
        size_t waypoints;
        size_t flags;
    } cases[] = {
        {"<waypoint_def name=\"a\" category=\"x\"/><waypoint_def name=\"a\" category=\"y\"/>"
         "<waypoint name=\"a\" position=\"1 2 3\"/>",
         "waypoint 'a' defined twice", 1, 1},
        {"<waypoint_def name=\"a\"/><waypoint name=\"a\" position=\"nan 0 0\"/><waypoint name=\"a\" position=\"1 0 1\"/>",
         "a flag of waypoint 'a' has no usable position", 1, 1},
        {"<waypoint_def name=\"a\"/><waypoint name=\"a\" position=\"1 0 1\" yaw=\"inf\"/>",
         "a flag of waypoint 'a' has no usable position", 1, 0},
        {"<waypoint name=\"b\" position=\"1 0 1\"/>", "Waypoint named 'b' not found!", 0, 0},
    };
    for (const auto& c : cases) {
        CWaypointManager waypoints;
        CWarningRecorder warnings;
        ASSERT_TRUE(read(waypoints, std::string("<waypoints>") + c.section + "</waypoints>")) << c.section;
        EXPECT_TRUE(warnings.any(c.warning)) << c.section;
        EXPECT_EQ(waypoints.getWaypoints().size(), c.waypoints) << c.section;
        EXPECT_EQ(waypoints.getFlags().size(), c.flags) << c.section;
    }
    // Reading differs from createWaypoint here: a repeated name in a section is dropped, while a
    // repeated call adds a definition that takes over the flags.
    CWaypointManager waypoints;
    ASSERT_TRUE(read(waypoints, "<waypoints><waypoint_def name=\"a\" category=\"x\"/>"
                                "<waypoint_def name=\"a\" category=\"y\"/></waypoints>"));
    EXPECT_EQ(waypoints.getWaypoints()[0]->category, "x") << "the first definition is kept";
}

TEST(Waypoints, AWaypointTakesAtMostItsShareOfFlags)
{
    std::string section = "<waypoints><waypoint_def name=\"long\"/>";
    // The <= writes 4097 elements, one over the limit, so one must be refused.
    for (size_t i = 0; i <= CWaypointManager::MAX_FLAGS_PER_WAYPOINT; ++i)
        section += "<waypoint name=\"long\" position=\"" + std::to_string(i) + " 0 0\"/>";
    CWaypointManager waypoints;
    CWarningRecorder warnings;
    ASSERT_TRUE(read(waypoints, section + "</waypoints>"));
    EXPECT_EQ(waypoints.getFlags().size(), CWaypointManager::MAX_FLAGS_PER_WAYPOINT);
    EXPECT_TRUE(warnings.any("waypoint 'long' has more than 4096 flags"));
}

TEST(Waypoints, NamesAreEscapedInTheSection)
{
    CWaypointManager waypoints;
    makeWaypoint(waypoints, "a \"quoted\" <road> & more");
    waypoints.createFlag(TPoint(1, 0, 0), "a \"quoted\" <road> & more");
    CWaypointManager again;
    // Written raw, the quote would end the attribute early and the name would not come back the
    // same.
    ASSERT_TRUE(read(again, written(waypoints)));
    ASSERT_EQ(again.getFlags().size(), 1u);
    EXPECT_EQ(again.getFlags()[0]->get_core_name(), "a \"quoted\" <road> & more");
}

TEST(Waypoints, TheEditorLoadsFilesOfTheGameFolderOnly)
{
    CWaypointManager waypoints;
    EXPECT_TRUE(waypoints.load("data/Levels/demo/logic.xml"));
    EXPECT_TRUE(waypoints.existsWaypoint("village_road"));
    // Made after the good load, so the warning can only come from the refused one.
    CWarningRecorder warnings;
    CWaypointManager outside;
    EXPECT_FALSE(outside.load("../../../etc/passwd"));
    EXPECT_TRUE(warnings.any("CWaypointManager"));
    EXPECT_TRUE(outside.getWaypoints().empty());
}
