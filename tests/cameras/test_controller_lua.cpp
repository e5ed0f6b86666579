/*
 * Checks the Lua text each camera controller writes about itself, which is how a saved camera
 * status can be rebuilt by a script. Controllers are made through the same factories that scripts
 * call, and their text is compared word for word, including missing targets, number format and XML
 * escaping. The later tests cover factories that do more than construct: one falls back to another
 * kind, one moves the camera, and the disabled ones only warn. A recorder in the fixture collects
 * warnings, so a test can also show that none were given.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <sstream>

#include "cameras/test_camera_support.h"
#include "cameras/test_controller_support.h"
#include "engine/cameras/CameraControllerAlignPoints.h"
#include "engine/cameras/CameraControllerFactories.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/cameras/CameraControllerFixedLookAt.h"
#include "engine/cameras/CameraControllerFollow.h"
#include "engine/cameras/CameraControllerFollowActor.h"
#include "engine/cameras/CameraControllerFollowPlayer.h"
#include "engine/cameras/CameraControllerFree.h"
#include "engine/cameras/CameraControllerTracked.h"
#include "engine/cameras/CameraControllerTrajectory.h"
#include "engine/cameras/CameraPath.h"
#include "engine/support/XMLParser.h"
#include "math/MathAssertions.h"

namespace {

// A follow camera that adds nothing, to read what the base writes.
class CBareFollow : public CCameraControllerFollow {
public:
    using CCameraControllerFollow::CCameraControllerFollow;
    // The base leaves update open; this one does nothing, as only the text is read.
    bool update(float, CCamera&) override { return false; }
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A path that fails
// to load is still returned, with the test already marked as failed.
std::unique_ptr<CCameraPath> loadPath(const char* file)
{
    auto path = std::make_unique<CCameraPath>();
    EXPECT_TRUE(path->load(file)) << file;
    return path;
}

// The unit's id 12 appears in the expected texts as get_unit_by_id( 12 ). The camera is there for
// the factories that need a view to start from.
class ControllerLuaText : public ::testing::Test {
protected:
    ControllerLuaText()
    {
        unit.placement.id = 12;
        camera.lookAt(TPoint(0, 5, 10), TPoint(0, 0, 0));
    }

    CFakeWorld world;
    CFakeUnit unit;
    CCamera camera;
    CWarningRecorder warnings;
};

// Each text must be exactly the call a script would make, spaces included. Numbers are written in
// short form: 1 without decimals, 4.5 as it is, and a million as 1e+06.
TEST_F(ControllerLuaText, EveryKindWritesTheCallThatRebuildsIt)
{
    CFakePlacement tower;
    // An element is written by the code that finds it again, not by its position, so it needs such
    // a text to be saved.
    tower.netCode = "get_mesh_instance( \"tower\" )";
    struct TCase {
        const char* kind;
        std::function<std::unique_ptr<CCameraController>()> make;
        const char* text;
    };
    const TCase cases[] = {
        {"free", [&] { return new_camera_controller_free(world); }, "new_camera_controller_free( )"},
        {"fixed", [&] { return new_camera_controller_fixed(TPoint(1, 2, 3), TPoint(4.5f, 0, -6)); },
         "new_camera_controller_fixed( TPoint(1,2,3), TPoint(4.5,0,-6) )"},
        {"fixed look-at", [&] { return new_camera_controller_fixed_lookat_element(TPoint(0, 10, 0.25f), tower); },
         "new_camera_controller_fixed_lookat_element( TPoint(0,10,0.25), get_mesh_instance( \"tower\" ) )"},
        {"follow base", [&] { return std::make_unique<CBareFollow>(world); }, "Follow( )"},
        {"follow unit", [&] { return new_camera_follow_actor(world, unit, camera); },
         "new_camera_follow_actor( get_unit_by_id( 12 ) )"},
        {"follow player", [&] { return new_camera_controller_follow_player(world); },
         "new_camera_controller_follow_player( )"},
        {"align points", [&] { return new_camera_align_points(unit, TPoint(1, 2, 3), 45.0f); },
         "new_camera_align_points( get_unit_by_id( 12 ), TPoint(1,2,3), 45 )"},
        {"align points, slow", [&] { return new_camera_align_points(unit, TPoint(-0.5f, 0, 1e6f), 12.5f); },
         "new_camera_align_points( get_unit_by_id( 12 ), TPoint(-0.5,0,1e+06), 12.5 )"},
        {"tracked",
         [&] {
             // The fake trackers carry their own text, and the controller only places it among its
             // arguments.
             return new_camera_controller_tracked(
                 std::make_unique<CFakeTracker>(TPoint(), 1.0f, "new_fixed_loc_tracker( TPoint(0,0,0) )"),
                 TPoint(0, 2, 0),
                 std::make_unique<CFakeTracker>(TPoint(), 1.0f, "new_unit_tracker( get_unit_by_id( 3 ) )"),
                 TPoint(0, 1.5f, 0), 2.5f, camera);
         },
         "new_camera_controller_tracked( new_fixed_loc_tracker( TPoint(0,0,0) ), TPoint(0,2,0), "
         "new_unit_tracker( get_unit_by_id( 3 ) ), TPoint(0,1.5,0), 2.5 )"},
        {"tracked by heights",
         [&] {
             // The form that takes heights is written as the form with points: a height of 3
             // becomes TPoint(0,3,0), so both read back through one call.
             return new_camera_controller_tracked(std::make_unique<CFakeTracker>(TPoint(), 1.0f, "eye( )"), 3.0f,
                                                  std::make_unique<CFakeTracker>(TPoint(), 1.0f, "aim( )"), 0.5f,
                                                  0.0f, camera);
         },
         "new_camera_controller_tracked( eye( ), TPoint(0,3,0), aim( ), TPoint(0,0.5,0), 0 )"},
        {"trajectory",
         [&] { return std::make_unique<CCameraControllerTrajectory>(world, loadPath("data/cameras/gate_pan.txt")); },
         "Trajectory( 0,5 )"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Controllers are made here rather than in the table, so anything that goes wrong while
        // making one is reported under its own kind.
        std::unique_ptr<CCameraController> controller = c.make();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->getLuaCode(), c.text);
    }
    // Also shows that a tower with network text is accepted without complaint, unlike the crate
    // further down.
    EXPECT_TRUE(warnings.texts().empty());
}

// A null target is written as nil, so the text remains valid Lua. A trajectory without a path
// reports 0 for both its time and its length.
TEST_F(ControllerLuaText, KindsWithoutTheirTargetStillWriteLoadableCode)
{
    EXPECT_EQ(CCameraControllerFollowActor(world, nullptr).getLuaCode(), "new_camera_follow_actor( nil )");
    EXPECT_EQ(CCameraControllerAlignPoints(nullptr, TPoint(1, 0, 0), 90.0f).getLuaCode(),
              "new_camera_align_points( nil, TPoint(1,0,0), 90 )");
    CCameraControllerTracked tracked(nullptr, TPoint(), nullptr, TPoint(0, 1, 0), 1.0f, camera);
    EXPECT_EQ(tracked.getLuaCode(), "new_camera_controller_tracked( nil, TPoint(0,0,0), nil, TPoint(0,1,0), 1 )");
    EXPECT_EQ(CCameraControllerTrajectory(world, nullptr).getLuaCode(), "Trajectory( 0,0 )");
}

TEST_F(ControllerLuaText, TheTrajectoryTextRecordsHowFarThePathHasPlayed)
{
    CCameraControllerTrajectory trajectory(world, loadPath("data/cameras/intro_flyover.txt"));
    // Three updates of 0.75 make 2.25, the first number in the text; the second, 12, is the length
    // of the path.
    for (int frame = 0; frame < 3; ++frame)
        trajectory.update(0.75f, camera);
    EXPECT_EQ(trajectory.getLuaCode(), "Trajectory( 2.25,12 )");
}

// In a German locale 1.5 would print as 1,5, and TPoint(1,5,0,0) would then be four arguments
// instead of three. Both the C locale and the C++ global one are switched, as either could affect
// how numbers are written.
TEST_F(ControllerLuaText, NumbersUseADotUnderACommaDecimalLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string fixed = new_camera_controller_fixed(TPoint(1.5f, 0, 0), TPoint(0, -2.25f, 0))->getLuaCode();
    const std::string align = new_camera_align_points(unit, TPoint(0, 0.5f, 0), 22.5f)->getLuaCode();
    // The locales are put back before the checks, so the comparisons and the tests that run later
    // aren't affected by them.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(fixed, "new_camera_controller_fixed( TPoint(1.5,0,0), TPoint(0,-2.25,0) )");
    EXPECT_EQ(align, "new_camera_align_points( get_unit_by_id( 12 ), TPoint(0,0.5,0), 22.5 )");
}

// The type tells the free and following cameras from the rest, and both following kinds share one
// value. Everything else answers TYPE_OTHER.
TEST_F(ControllerLuaText, OnlyTheFreeAndTheFollowingKindsTellTheirType)
{
    CFakePlacement element;
    element.netCode = "e";
    struct TCase {
        const char* kind;
        std::unique_ptr<CCameraController> controller;
        int type;
    };
    TCase cases[] = {
        {"free", new_camera_controller_free(world), CCameraController::TYPE_FREE},
        {"follow unit", new_camera_follow_actor(world, unit, camera), CCameraController::TYPE_FOLLOW_PLAYER},
        {"follow player", new_camera_controller_follow_player(world), CCameraController::TYPE_FOLLOW_PLAYER},
        {"fixed", new_camera_controller_fixed(TPoint(), TPoint(1, 0, 0)), CCameraController::TYPE_OTHER},
        {"fixed look-at", new_camera_controller_fixed_lookat_element(TPoint(), element), CCameraController::TYPE_OTHER},
        {"align points", new_camera_align_points(unit, TPoint(), 10.0f), CCameraController::TYPE_OTHER},
        {"tracked", new_camera_controller_tracked(nullptr, 0.0f, nullptr, 0.0f, 0.0f, camera),
         CCameraController::TYPE_OTHER},
    };
    // The table below compares by name and would still pass if the numbers changed, so the numbers
    // themselves are fixed here.
    EXPECT_EQ(CCameraControllerFree::TYPE_FREE, 2);
    EXPECT_EQ(CCameraControllerFree::TYPE_FOLLOW_PLAYER, 1);
    for (const TCase& c : cases)
        EXPECT_EQ(c.controller->getType(), c.type) << c.kind;
}

// The controller pushed first is written first, so running the saved lines in order builds the
// same stack again, with the same one on top.
TEST_F(ControllerLuaText, TheCameraStatusSavesEachControllerInStackOrder)
{
    // The factories return owning pointers while pushController takes a plain one, so ownership is
    // released at the call.
    camera.pushController(new_camera_controller_free(world).release());
    camera.pushController(new_camera_follow_actor(world, unit, camera).release());
    std::ostringstream status;
    camera.writeStatus(status);
    const std::string text = status.str();
    const auto free = text.find("push_camera_controller( new_camera_controller_free( ), 0.0 );\n");
    const auto follow = text.find("push_camera_controller( new_camera_follow_actor( get_unit_by_id( 12 ) ), 0.0 );\n");
    ASSERT_NE(free, std::string::npos) << text;
    ASSERT_NE(follow, std::string::npos) << text;
    EXPECT_LT(free, follow);
}

// What a controller watches is named in the scripts' own text, which may
// hold markup: the status still reads back as the code that was written.
TEST_F(ControllerLuaText, TheCameraStatusReadsBackWhateverTheControllersName)
{
    CFakePlacement banner;
    // Written without escaping, the bare ampersand and the unclosed tags would make the status
    // malformed XML and the parse below would fail.
    banner.netCode = "get_mesh_instance( \"<red> & <blue>\" )";
    camera.pushController(new_camera_controller_fixed_lookat_element(TPoint(0, 8, 0), banner).release());
    std::ostringstream status;
    camera.writeStatus(status);

    // Collects the text between tags. It appends, because a parser may deliver one run of text in
    // several pieces, for instance around an escaped character.
    struct CCodeReader : CXMLParser {
        void characterData(const std::string& text) override { code += text; }
        std::string code;
    } reader;
    std::istringstream in(status.str());
    ASSERT_TRUE(reader.parse(in, "camera status")) << status.str();
    EXPECT_NE(reader.code.find("new_camera_controller_fixed_lookat_element( TPoint(0,8,0), "
                               "get_mesh_instance( \"<red> & <blue>\" ) )"),
              std::string::npos)
        << reader.code;
}

// The factories that do more than make their kind.

TEST_F(ControllerLuaText, AnElementWithoutNetworkTextIsWatchedFromAFixedCamera)
{
    // No netCode is set, so the element can't be named in a script. The factory warns and builds a
    // fixed camera aimed at the element's present place, which can be written down.
    CFakePlacement crate;
    crate.set_position(TPoint(3, 0, -4));
    std::unique_ptr<CCameraController> controller = new_camera_controller_fixed_lookat_element(TPoint(0, 8, 0), crate);
    // ASSERT, as the next line reads the first entry and mustn't run on an empty list.
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0],
              "Invalid argument type calling new_camera_controller_fixed_lookat_element. toNetCode is not supported");
    EXPECT_EQ(controller->getLuaCode(), "new_camera_controller_fixed( TPoint(0,8,0), TPoint(3,0,-4) )");

    // The fixed camera keeps the place the element had, wherever it goes.
    crate.set_position(TPoint(-20, 0, 0));
    controller->update(0.1f, camera);
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(3, 0, -4)));
}

// The counterpart of the crate: with a network text the controller keeps the element itself and
// reads its position on each update, while the eye stays where it was put.
TEST_F(ControllerLuaText, ANamedElementIsWatchedWhereverItGoes)
{
    CFakePlacement cart;
    cart.netCode = "cart";
    cart.set_position(TPoint(3, 0, -4));
    std::unique_ptr<CCameraController> controller = new_camera_controller_fixed_lookat_element(TPoint(0, 8, 0), cart);
    for (const TPoint& place : {TPoint(3, 0, -4), TPoint(-20, 1, 0)}) {
        cart.set_position(place);
        EXPECT_FALSE(controller->update(0.1f, camera));
        EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(0, 8, 0)));
        EXPECT_TRUE(pointsNear(camera.getTarget(), place));
    }
    EXPECT_TRUE(warnings.texts().empty());
}

// The factory turns the camera itself; the controller it returns is dropped at once and never
// updated. It keeps the old pitch of -45 degrees, takes the yaw from the unit and sets the
// distance to 1.
TEST_F(ControllerLuaText, FollowingAUnitAimsTheCameraAtItAtOnce)
{
    camera.lookAt(TPoint(0, 0, 0), TPoint(0, -1, 1)); // pitch -45 degrees
    unit.place(TPoint(10, 0, 5), 1.5707964f);         // facing +x
    new_camera_follow_actor(world, unit, camera);
    EXPECT_TRUE(pointsNear(camera.getTarget(), TPoint(10, 0, 5)));
    // One unit back at 45 degrees down splits into 0.7071 behind the unit, along -x as it faces
    // +x, and 0.7071 above it.
    EXPECT_TRUE(pointsNear(camera.getPosition(), TPoint(10 - 0.70710677f, 0.70710677f, 5), 1e-5f));
    EXPECT_NEAR(camera.getYaw(), 1.5707964f, 1e-5f);
    EXPECT_NEAR(camera.getDistance(), 1.0f, 1e-5f);
}

// These names stay callable so that a script using them gets nil and a warning rather than an
// error about an unknown function.
TEST_F(ControllerLuaText, DisabledFactoriesOnlyWarn)
{
    struct TCase {
        std::unique_ptr<CCameraController> (*factory)();
        const char* warning;
    };
    const TCase cases[] = {
        {new_camera_controller_follow_path_lookat_element,
         "new_camera_controller_follow_path_lookat_element has been disabled by KTW"},
        {new_camera_controller_follow_yaw, "new_camera_controller_follow_yaw has been disabled by PBX"},
        {new_camera_follow_actor_yaw, "new_camera_follow_actor_yaw has been disabled by PBX"},
    };
    // One controller is on the stack beforehand, so the count at the end shows that a null one
    // neither joins nor replaces it.
    camera.pushController(new_camera_controller_free(world).release());
    for (const TCase& c : cases) {
        // A new recorder for each case, so its list holds just the two warnings in order: the
        // factory's own, then the one for pushing null.
        CWarningRecorder recorder;
        std::unique_ptr<CCameraController> controller = c.factory();
        EXPECT_EQ(controller, nullptr);
        // What a script does next with the nil it got.
        push_camera_controller(camera, controller.release(), 0.0f);
        EXPECT_EQ(recorder.texts(),
                  (std::vector<std::string>{c.warning, "Trying to activate a null camera controller!!"}));
        EXPECT_EQ(camera.getControllerCount(), 1u);
    }
}

} // namespace
