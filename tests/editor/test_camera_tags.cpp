// The editor's configuration file and the levels' camera tags: the values a
// file gives or leaves, the exact text of camera_tags.xml and its round trip,
// and tags that never outlive the level they belong to.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "support/test_file_support.h"
#include "editor/EditorFixture.h"
#include "engine/cameras/CameraControllerTrajectory.h"
#include "engine/cameras/CameraPath.h"
#include "game/CameraWorld.h"
#include "engine/support/Log.h"

namespace {

// Keeps the text of each step in the order it arrives. Declaring one is enough to receive them:
// the tests register nothing.
class CRecordedSteps : public CEngine::CProgressObserver {
public:
    void step(const std::string& text) override { steps.push_back(text); }
    void progress(int, int) override {}
    std::vector<std::string> steps;
};

class CameraTagsTest : public ::testing::Test, public EditorFixture {
protected:
    // The window is constructed but not brought up with create(), as these tests need only its
    // settings, its tags and its camera. It goes into the fixture's pointer, so the fixture's
    // destructor shuts it down in the right order.
    void SetUp() override { window = std::make_unique<CMainWnd>(); }

    // Parses the text on top of the values the window already holds. The root may be config or
    // camera_tags; the tests use both.
    void read(const std::string& document)
    {
        std::istringstream stream(document);
        window->parse(stream, "config");
    }
};

std::string readText(const std::string& path)
{
    // Binary mode keeps line endings as they are on disk, which the exact comparison of the tags
    // file depends on.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(CameraTagsTest, BuiltInValuesStandUntilAFileGivesOthers)
{
    EXPECT_FLOAT_EQ(window->getTools().settings.snapScreenStep, 10.0f);
    EXPECT_FLOAT_EQ(window->getTools().settings.snapWorldStep, 100.0f);
    EXPECT_FALSE(window->getTools().settings.snapEnabled);
    // The array follows the index of the modes: translate, rotate, rotate as a group, scale,
    // vertical offset.
    const float sensitivities[] = {1.0f, 0.05f, 0.05f, 0.05f, 0.01f};
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_FLOAT_EQ(window->getTools().settings.sensitivity[mode], sensitivities[mode]) << mode;
}

TEST_F(CameraTagsTest, ElementsWithoutAttributesTakeTheAttributeDefaults)
{
    // An empty element is not the same as a missing one: the snap steps fall from the built-in 10
    // and 100 to 1, the default of the attributes.
    read("<config><snap/><sensibility/></config>");
    EXPECT_FLOAT_EQ(window->getTools().settings.snapScreenStep, 1.0f);
    EXPECT_FLOAT_EQ(window->getTools().settings.snapWorldStep, 1.0f);
    EXPECT_FALSE(window->getTools().settings.snapEnabled);
    EXPECT_FLOAT_EQ(window->getTools().settings.sensitivity[CEditTools::kTranslate], 1.0f);
    EXPECT_FLOAT_EQ(window->getTools().settings.sensitivity[CEditTools::kOffsetY], 0.01f);
}

TEST_F(CameraTagsTest, TheConfigurationSetsSnapSensitivitiesAndTags)
{
    // The attribute names and the fields cross over: rotate_scale sets the screen step and
    // translate the world step. Key 113 appears twice with different points, so the checks can
    // tell which of the two tags was kept.
    read("<config><snap rotate_scale='5' translate='25' enabled='Yes'/>"
         "<sensibility translate='2' rotate='0.1' rotate_group='0.2' scale='0.3' offsetY='0.4'/>"
         "<camera_tags><camera_tag key='113' position='1 2 3' look_at='4 5 6'/>"
         "<camera_tag key='113' position='7 8 9' look_at='1 1 1'/>"
         "<camera_tag position='0 0 0' look_at='1 1 1'/></camera_tags></config>");
    EXPECT_FLOAT_EQ(window->getTools().settings.snapScreenStep, 5.0f);
    EXPECT_FLOAT_EQ(window->getTools().settings.snapWorldStep, 25.0f);
    EXPECT_TRUE(window->getTools().settings.snapEnabled);
    const float sensitivities[] = {2.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_FLOAT_EQ(window->getTools().settings.sensitivity[mode], sensitivities[mode]) << mode;
    ASSERT_EQ(window->cameraTags.size(), 1u) << "the later tag of a key wins, a tag without key is refused";
    // Indexing would add an empty tag for a key that is not there, which is why the size is
    // asserted first.
    EXPECT_FLOAT_EQ(window->cameraTags[113].position.x, 7.0f);
    EXPECT_FLOAT_EQ(window->cameraTags[113].lookAt.z, 1.0f);
}

TEST_F(CameraTagsTest, ATagWithoutKeyIsReportedOnce)
{
    // The recorder has to exist before the parse, since the warning is raised while the tags are
    // read.
    CWarningRecorder recorder;
    const std::vector<std::string>& warnings = recorder.warnings();
    read("<camera_tags><camera_tag position='0 0 0' look_at='1 1 1'/></camera_tags>");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Key invalido en camera_tag");
    EXPECT_TRUE(window->cameraTags.empty());
}

TEST_F(CameraTagsTest, TheTagsFileIsWrittenExactlyAndReadsBack)
{
    TempFolder folder;
    // Key 0 is the view that reading a level's tags moves the camera to; the tag at 113 is only
    // stored. Fractions such as 90.5 and 0.25 are exact in binary, so the text can be compared
    // without rounding.
    window->cameraTags[0] = {TPoint(-150, 90.5f, -120), TPoint(-55, 34, 0)};
    window->cameraTags[113] = {TPoint(0, 260, -260), TPoint(0.25f, 30, 0)};
    ASSERT_TRUE(window->writeCameraTagsFile(folder / "camera_tags.xml"));
    const std::string written = readText(folder / "camera_tags.xml");
    EXPECT_EQ(written, "<camera_tags>\n"
                       "\t<camera_tag key=\"0\" position=\"-150 90.5 -120\" look_at=\"-55 34 0\" />\n"
                       "\t<camera_tag key=\"113\" position=\"0 260 -260\" look_at=\"0.25 30 0\" />\n"
                       "</camera_tags>\n");

    // Emptied so that the tags found afterwards can only have come from the file.
    window->cameraTags.clear();
    // Takes the level's folder, not the path of a file, and finds camera_tags.xml in it.
    window->readCameraTags(folder / "");
    ASSERT_EQ(window->cameraTags.size(), 2u);
    EXPECT_FLOAT_EQ(window->cameraTags[0].position.y, 90.5f);
    EXPECT_FLOAT_EQ(window->cameraTags[113].lookAt.x, 0.25f);
    // Opening jumps to the view of the last save.
    EXPECT_NEAR(window->getCamera().getPosition().x, -150.0f, 1e-3f);

    // Reading has moved the camera since the first save, yet the second file must match the first
    // byte for byte.
    ASSERT_TRUE(window->writeCameraTagsFile(folder / "again.xml"));
    EXPECT_EQ(readText(folder / "again.xml"), written) << "saving twice without moving writes the same file";
}

TEST_F(CameraTagsTest, ALevelWithoutTagsDropsThePreviousLevelsTags)
{
    TempFolder folder;
    window->cameraTags[0] = {TPoint(1, 2, 3), TPoint(4, 5, 6)};
    window->cameraTags[114] = {TPoint(1, 2, 3), TPoint(4, 5, 6)};
    // The folder is new and holds no tags file, so reading must leave nothing behind, neither the
    // start view at key 0 nor the tag at 114.
    window->readCameraTags(folder / "");
    EXPECT_TRUE(window->cameraTags.empty());
}

TEST_F(CameraTagsTest, StoringAndRecallingTagsReportToTheConsoleAndMoveTheCamera)
{
    // Declared after the fixture has created the engine and before the first tag is stored, so
    // that it sees both messages.
    CRecordedSteps steps;
    CCamera& camera = window->getCamera();
    camera.lookAt(TPoint(10, 20, 30), TPoint(10, 20, 40));
    window->insertCameraTag(113);
    ASSERT_EQ(steps.steps.size(), 1u);
    EXPECT_EQ(steps.steps[0], "Inserted camera tag at pos( 10 20 30 ) looking at ( 10 20 40 ) with key 113");

    // Moves away from the stored view, so that a recall shows in the position; the key without a
    // tag must leave the camera here and report nothing.
    camera.lookAt(TPoint(0, 0, 0), TPoint(1, 0, 0));
    window->onKeyDown(114); // F3: no tag
    EXPECT_FLOAT_EQ(camera.getPosition().x, 0.0f);
    EXPECT_EQ(steps.steps.size(), 1u);
    window->onKeyDown(113); // F2
    EXPECT_FLOAT_EQ(camera.getPosition().z, 30.0f);
    ASSERT_EQ(steps.steps.size(), 2u);
    EXPECT_EQ(steps.steps[1], "Selected camera tag at pos( 10 20 30 ) looking at ( 10 20 40 ) with key 113");
}

TEST_F(CameraTagsTest, AFolderThatCannotBeWrittenIsReportedAndNothingIsWritten)
{
    CWarningRecorder recorder;
    const std::vector<std::string>& warnings = recorder.warnings();
    window->cameraTags[0] = {TPoint(1, 2, 3), TPoint(4, 5, 6)};
    // The writer does not create the folder: it returns false and warns once, repeating the path
    // it was given.
    EXPECT_FALSE(window->writeCameraTagsFile("/nonexistent-folder/camera_tags.xml"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Can't save camera tags on file < /nonexistent-folder/camera_tags.xml >");
}

TEST(EditorDataFiles, TheConfigurationAndTheDemoTagsRead)
{
    // Must come before the window: it creates the Qt application, the engine and the game. Being a
    // local declared later, the window is also destroyed first, while they still exist.
    EditorFixture fixture;
    CMainWnd window;
    ASSERT_TRUE(window.parseFile("data/editor/config.xml"));
    EXPECT_FLOAT_EQ(window.getTools().settings.snapScreenStep, 10.0f);
    // The built-in world step is 100, so 1 shows that the file was read; the screen step of 10
    // equals the built-in value and would not tell.
    EXPECT_FLOAT_EQ(window.getTools().settings.snapWorldStep, 1.0f);
    window.readCameraTags("data/Levels/demo/");
    // Uses count because indexing would create the very tag it looks for.
    EXPECT_EQ(window.cameraTags.count(0), 1u);
}

} // namespace

namespace {

// One convention for the views the game's camera paths and the editor's
// camera tags store: each names where the camera looks (a path key its
// viewing direction, a tag the point it looks at), and the camera shown
// looks that way. A tag written from a path key's view shows the same
// picture the trajectory camera shows at that key.
TEST_F(CameraTagsTest, ATagAndACameraPathKeyOfOneViewLookTheSameWay)
{
    TempFolder folder;
    const TPoint eye(10, 50, -20);
    const TPoint direction(0.6f, -0.28f, 0.75f);
    // The last row holds the same eye and direction as the constants above; change them together.
    const std::string path =
        folder.write("path.txt", "SegmentsCount: 1 [0,0,0] [1,0,0] [2,0,1] [3,0,1] SegmentLengths: 1.0\n"
                                 "KeysCount: 3\nDuration: 1\n[ 10, 50, -20 ] [ 0.6, -0.28, 0.75 ] 0\n");
    auto keys = std::make_unique<CCameraPath>();
    ASSERT_TRUE(keys->load(path));
    CCameraWorld flat;
    CCamera played;
    // The trajectory takes over the keys, so the pointer is empty from here on. An update of zero
    // seconds places the camera at the start of the path.
    CCameraControllerTrajectory trajectory(flat, std::move(keys));
    trajectory.update(0.0f, played);

    // The tag stores a point to look at, so the direction is added to the eye.
    window->cameraTags[113] = {eye, eye + direction};
    window->selectCameraTag(113);
    // The direction is slightly longer than one (its squares add up to 1.0009), while the fronts
    // of the cameras are compared as unit vectors.
    TPoint expected = direction;
    expected.normalize();
    for (const CCamera* camera : {&played, &window->getCamera()}) {
        EXPECT_NEAR(camera->getFront().x, expected.x, 1e-4f);
        EXPECT_NEAR(camera->getFront().y, expected.y, 1e-4f);
        EXPECT_NEAR(camera->getFront().z, expected.z, 1e-4f);
        EXPECT_NEAR(camera->getPosition().x, eye.x, 1e-3f);
    }
}

} // namespace
