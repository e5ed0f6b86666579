// The editor on a real display (Xvfb, the xcb platform): the view's OpenGL
// context carries the engine's device, the demo valley shows, a level that
// cannot be read leaves the editor without a level, a right drag turns and
// tilts the camera, the console completes words, and the world properties
// change the fog, and every shipped level stays whole through saves that
// are killed and reopened. Without a display these cases are skipped, saying
// why.

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/WarningRecorder.h"
#include "editor/DlgProgress.h"
#include "editor/EditorFixture.h"
#include "editor/EditorView.h"
#include "editor/WorldPropertiesDlg.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemManager.h"
#include "game/orders/VolumeManager.h"
#include "engine/support/Console.h"
#include "engine/support/StagedReplacement.h"
#include "net/LevelDescription.h"
#include "platform/Direct3DDevice9.h"

namespace {

// Runs one main window on an X display and shares it among all cases, which drive it with
// commands, Qt key and mouse events or direct calls, then check window state or pixels read from
// the device. The cases depend on their order: the first two need a window without a level, the
// third loads the demo, and later ones require a loaded level. Whatever a case changes in the
// window, camera or selection can reach the next, so many of them put back what they touched. The
// closing cases also write levels into scratch folders and remove them.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
// Bounds each polling loop, so a display that never answers cannot hang the run: 2000 turns of 5
// ms give the window about ten seconds to be created, and 2000 turns of 2 ms give a batch of
// frames about four.
constexpr int kMaxTurns = 2000;

class EditorView : public ::testing::Test {
protected:
    // Creates the application first, as the platform name is known only afterwards. Without the
    // xcb platform or a DISPLAY variable the fixture stays null, which SetUp() reads as the reason
    // to skip.
    static void SetUpTestSuite()
    {
        editorQtApp();
        if (QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
            return;
        fixture = new EditorFixture();
        fixture->window = std::make_unique<CMainWnd>();
        CMainWnd& window = *fixture->window;
        window.resize(kViewWidth, kViewHeight + 60);
        window.show();
        // The view creates its device while events are handled, so the loop waits for it. When the
        // turns run out the suite goes on, and SetUp() then looks for the device itself.
        for (int turn = 0; turn < kMaxTurns && !window.isCreated(); ++turn)
            QTest::qWait(5);
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also serves a run in which the fixture was
        // never made.
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override
    {
        // Must come before the first use of window(), which dereferences the fixture. A skip in
        // SetUp keeps the test body from running.
        if (!fixture)
            GTEST_SKIP() << "no X display: run under xvfb-run with QT_QPA_PLATFORM=xcb";
        if (!window().getDevice())
            GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    }

    static CMainWnd& window() { return *fixture->window; }

    // Draws frames until `count` more were presented.
    static void drawFrames(int count)
    {
        // Counts from the frames already presented, so the caller gets new ones drawn after its
        // own changes. If frames stop coming, the loop ends after its turns without a failure and
        // the caller's checks judge the last picture.
        const int target = window().getFrameCount() + count;
        for (int turn = 0; turn < kMaxTurns && window().getFrameCount() < target; ++turn) {
            // update() only asks for a repaint; the wait below handles the events that carry it
            // out.
            window().getView()->update();
            QTest::qWait(2);
        }
    }
    // The window active and the view holding the keys, as after a click.
    static bool focusView()
    {
        QWidget* view = window().getView();
        view->window()->activateWindow();
        // A widget receives the keyboard only in an active window, so focus is set after the
        // activation has arrived. False lets the caller stop with its own assertion.
        if (!QTest::qWaitForWindowActive(view->window()))
            return false;
        view->setFocus();
        return true;
    }
    static std::vector<uint32_t> frame(UINT& width, UINT& height)
    {
        std::vector<uint32_t> pixels;
        // Reading the back buffer needs the view's OpenGL context current on this thread, and
        // between two paints it need not be. Width and height come back in device pixels, which
        // can differ from the widget's size.
        window().getView()->makeCurrent();
        window().getDevice()->readBackBuffer(pixels, width, height);
        return pixels;
    }

    // Belongs to the suite, not to a case: gtest builds a new test object for each case, and a
    // plain member would lose the window in between.
    static EditorFixture* fixture;
};

EditorFixture* EditorView::fixture = nullptr;

TEST_F(EditorView, WithoutALevelOnlyTheClearColourShows)
{
    ASSERT_FALSE(window().isLevelLoaded());
    drawFrames(2);
    UINT width = 0, height = 0;
    const std::vector<uint32_t> pixels = frame(width, height);
    // Pixels lie row by row, so this is the middle of the picture. Setting the top byte on the
    // read value leaves only the colour to be compared.
    ASSERT_FALSE(pixels.empty());
    // Away from the frame-rate text in the corner.
    EXPECT_EQ(pixels[(height / 2) * width + width / 2] | 0xFF000000u, CBasicRenderer::kClearColor);
}

TEST_F(EditorView, ALevelThatCannotBeReadIsReportedAndLeavesNoLevel)
{
    // Levels are opened only from the game's folder.
    const std::string folder = "data/Levels/editor_test_damaged/";
    std::filesystem::create_directories(folder);
    // The XML ends inside an attribute, so parsing must fail. The temporary stream closes at the
    // end of this statement, which puts the text on disk before the load begins.
    std::ofstream(folder + "logic.xml") << "<logic><include_lua filename=";
    // Must exist before the load so that it catches the warnings the load raises.
    CWarningRecorder recorder;
    EXPECT_FALSE(window().getLevelFiles().loadLevel(folder));
    // Removed before the assertions, so a failed one cannot leave a broken level among the game's
    // own.
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(window().isLevelLoaded());
    ASSERT_FALSE(recorder.warnings().empty());
    EXPECT_TRUE(recorder.any("Error Loading Level")) << recorder.warnings()[0];
    EXPECT_TRUE(recorder.any(folder + "logic.xml")) << recorder.warnings()[0];
    // Saving is refused while no level is loaded, yet opening stays possible, so the user can go
    // on to another level after the failure.
    EXPECT_FALSE(window().isCommandEnabled(ID_FILE_SAVE));
    EXPECT_TRUE(window().isCommandEnabled(ID_FILE_OPEN));
}

TEST_F(EditorView, TheDemoValleyShowsFromItsSavedView)
{
    ASSERT_TRUE(window().getLevelFiles().loadLevel("data/Levels/demo/"));
    ASSERT_TRUE(window().isLevelLoaded());
    EXPECT_NEAR(window().getCamera().getPosition().x, -150.0f, 1.0f) << "the camera starts at the level's tag 0";
    drawFrames(3);
    UINT width = 0, height = 0;
    const std::vector<uint32_t> pixels = frame(width, height);
    // The back buffer follows the screen's pixel ratio: a view 640 wide at ratio 2 gives 1280.
    ASSERT_EQ(width, UINT(window().getView()->width() * window().getView()->devicePixelRatioF()));
    // The sky above, warm; the valley below, green; and a picture of many
    // colours, not a cleared target.
    const uint32_t sky = pixels[(height / 6) * width + width / 2];
    const uint32_t ground = pixels[(height * 5 / 6) * width + width / 2];
    const auto red = [](uint32_t p) { return int((p >> 16) & 0xFF); };
    const auto green = [](uint32_t p) { return int((p >> 8) & 0xFF); };
    const auto blue = [](uint32_t p) { return int(p & 0xFF); };
    EXPECT_GT(red(sky), blue(sky)) << std::hex << sky;
    EXPECT_GT(green(ground), blue(ground)) << std::hex << ground;
    EXPECT_GE(green(ground), red(ground)) << std::hex << ground;
    std::set<uint32_t> colours;
    // Samples every seventh pixel in both directions below the top quarter, enough to tell a drawn
    // valley from a flat fill without visiting each pixel.
    for (UINT y = height / 4; y < height; y += 7)
        for (UINT x = 0; x < width; x += 7)
            colours.insert(pixels[y * width + x]);
    EXPECT_GT(colours.size(), 200u);
}

TEST_F(EditorView, TheEditorPagesMakeTheirManagerCurrentAndShowIt)
{
    ASSERT_TRUE(window().isLevelLoaded());
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    // Switched off first, so that finding it on afterwards shows that the page command did it.
    window().showFlags[SHOW_TREES] = false;
    window().runCommand(ID_EDIT_TREES);
    EXPECT_EQ(window().getCurrentManager(), engine->getForest());
    EXPECT_TRUE(window().showFlags[SHOW_TREES]);
    EXPECT_FALSE(window().isCommandEnabled(ID_TRANSFORM_ADJUST_TO_SLOPE)) << "nothing selected";
    // The slope command depends on the selection, so one tree is enough to enable it; the
    // selection is emptied again before the page changes.
    window().getSelection().push_back(engine->getForest()->getInstances().front());
    EXPECT_TRUE(window().isCommandEnabled(ID_TRANSFORM_ADJUST_TO_SLOPE));
    window().getSelection().clear();

    window().runCommand(ID_EDIT_UNITS);
    EXPECT_EQ(window().getCurrentManager(), game->getArmyManager());
    window().runCommand(ID_EDIT_MISSIONS);
    EXPECT_EQ(window().getCurrentManager(), nullptr);
    // The item manager has no page of its own here: no manager is current.
    window().setCurrentManager(game->getItemManager());
    EXPECT_EQ(window().getCurrentManager(), nullptr);
    window().setCurrentManager(game->getVolumeManager());
    EXPECT_EQ(window().getCurrentManager(), game->getVolumeManager());
    // Leaves no manager current for the cases that follow.
    window().setCurrentManager(nullptr);
}

// The view's left button reaches the editing tools: a click on a placed
// mesh selects it, Delete removes it, Undo brings it back.
TEST_F(EditorView, AClickInTheViewSelectsTheMeshUnderTheCursor)
{
    ASSERT_TRUE(window().isLevelLoaded());
    window().runCommand(ID_EDIT_MESHES);
    StaticMeshManager* meshes = CEngine::instance()->getStaticMeshes();
    ASSERT_EQ(window().getCurrentManager(), meshes);
    CSpatialElem* house = nullptr;
    for (CSpatialElem* mesh : meshes->getInstances())
        if (static_cast<CMeshInstance*>(mesh)->getName() == "house")
            house = mesh;
    ASSERT_NE(house, nullptr);
    CCamera& camera = window().getCamera();
    const TPoint centre = house->get_position() + TPoint(0, 2, 0);
    camera.lookAt(centre + TPoint(-30, 25, -30), centre);
    drawFrames(1);
    QWidget* view = window().getView();
    const TPoint projected = camera.getViewProjection().transformCoord(centre);
    // Scales by the widget's size and not by the frame's, because QTest takes mouse positions in
    // widget coordinates.
    const QPoint point(int((projected.x + 1.0f) * 0.5f * float(view->width())),
                       int((1.0f - projected.y) * 0.5f * float(view->height())));
    window().getSelection().clear();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(window().getSelection().size(), 1u);
    EXPECT_EQ(window().getSelection()[0], house);

    const size_t placed = meshes->getInstances().size();
    // Delete acts on the selection the click has just made; undo must then bring the count back to
    // what it was.
    window().runCommand(ID_EDIT_DELETE);
    EXPECT_EQ(meshes->getInstances().size(), placed - 1);
    window().runCommand(ID_EDIT_UNDO);
    EXPECT_EQ(meshes->getInstances().size(), placed);
    // The window is shared, so the recorded commands, the selection and the modified mark are
    // cleared before the next case.
    window().getCommandStack().clear();
    window().getSelection().clear();
    window().setModified(false);
}

TEST_F(EditorView, KeysTypedInTheViewRunTheirAcceleratorsNotConsoleText)
{
    ASSERT_TRUE(window().isLevelLoaded());
    QWidget* view = window().getView();
    // Hides the meshes first, so the key's effect on the flag can be seen.
    window().showFlags[SHOW_MESHES] = false;
    QTest::keyClick(view, Qt::Key_1);
    EXPECT_TRUE(window().showFlags[SHOW_MESHES]) << "1 opens the meshes page";
    EXPECT_EQ(window().getCurrentManager(), CEngine::instance()->getStaticMeshes());
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    // The same chord is sent twice, once to enter the top view and once to leave it, which puts
    // the window back as it was.
    EXPECT_TRUE(window().topView) << "never Adjust To Terrain Slope";
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window().topView);
    const bool wireframe = window().getRenderContext().r_wireframe;
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_NE(window().getRenderContext().r_wireframe, wireframe);
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    window().setCurrentManager(nullptr);
    // The top view's blends end, and the free camera takes the view it
    // resumes, before the next test aims the camera.
    for (int step = 0; step < 100 && window().getCamera().isBlending(); ++step)
        window().getCamera().update(1.0f);
    window().getCamera().update(0.0f);
}

TEST_F(EditorView, SelectedUnitsShowTheirSquadronsNameWhileTheToggleIsOn)
{
    ASSERT_TRUE(window().isLevelLoaded());
    window().runCommand(ID_EDIT_UNITS);
    CArmyManager* army = CGame::instance()->getArmyManager();
    ASSERT_EQ(window().getCurrentManager(), army);
    ASSERT_FALSE(army->getInstances().empty());
    CSpatialElem* unit = army->getInstances().front();
    window().getSelection() = {unit};
    CCamera& camera = window().getCamera();
    const TPoint at = unit->get_position();
    camera.lookAt(at + TPoint(0, 20, -30), at);
    // Draws with the flag set as asked and returns only the pixels around the unit, up to 120 wide
    // and 24 high. The box is clamped to the frame, so a unit near an edge gives fewer pixels
    // instead of reads outside the buffer.
    const auto picture = [&](bool names) {
        window().showFlags[SHOW_SQUADRON_NAMES] = names;
        drawFrames(2);
        UINT width = 0, height = 0;
        std::vector<uint32_t> pixels = frame(width, height);
        const TPoint projected = camera.getViewProjection().transformCoord(at);
        // Uses the frame's own width and height, in device pixels, because the result indexes the
        // pixels read back and is not a mouse position.
        const int cx = int((projected.x + 1.0f) * 0.5f * float(width));
        const int cy = int((1.0f - projected.y) * 0.5f * float(height));
        std::vector<uint32_t> around;
        for (int y = std::max(cy - 12, 0); y < std::min(cy + 12, int(height)); ++y)
            for (int x = std::max(cx - 60, 0); x < std::min(cx + 60, int(width)); ++x)
                around.push_back(pixels[size_t(y) * width + size_t(x)]);
        return around;
    };
    const std::vector<uint32_t> without = picture(false);
    const std::vector<uint32_t> with = picture(true);
    // Camera and unit are the same in both pictures, so the crops must match in size before they
    // are compared pixel by pixel.
    ASSERT_EQ(without.size(), with.size());
    size_t lighter = 0, changed = 0;
    const auto brightness = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
    for (size_t i = 0; i < with.size(); ++i) {
        changed += with[i] != without[i];
        // The sum of three channels runs from 0 to 765, and a rise of more than 150 counts as a
        // light letter. Adding to the right side avoids subtracting unsigned numbers, which would
        // wrap where a pixel became darker.
        lighter += brightness(with[i]) > brightness(without[i]) + 150;
    }
    EXPECT_GT(lighter, 10u) << "the name's light letters over the unit; pixels changed: " << changed;
    window().getSelection().clear();
    window().setCurrentManager(nullptr);
}

TEST_F(EditorView, TheCollisionsToggleDrawsTheLevelsCollisionShapes)
{
    ASSERT_TRUE(window().isLevelLoaded());
    window().getCamera().lookAt(TPoint(-150, 90, -120), TPoint(-55, 34, 0));
    const auto picture = [&](bool collisions) {
        window().getRenderContext().r_collisions = collisions;
        drawFrames(2);
        UINT width = 0, height = 0;
        return frame(width, height);
    };
    const auto difference = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t changed = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            changed += a[i] != b[i];
        return changed;
    };
    const std::vector<uint32_t> without = picture(false);
    // A second picture with nothing changed measures how much the scene alters by itself. It is
    // also the one compared with the shapes, being the nearer in time.
    const std::vector<uint32_t> again = picture(false);
    const std::vector<uint32_t> with = picture(true);
    // Switched off before the assertions, so a failure does not leave the shapes drawn in later
    // cases.
    window().getRenderContext().r_collisions = false;
    ASSERT_EQ(without.size(), with.size());
    // What moves by itself (grass, units) changes far less than the shapes.
    const size_t moving = difference(without, again);
    // The shapes must change at least one pixel in a hundred beyond the natural movement: a frame
    // of 640 by 480 has 307200 pixels, so more than 3072 of them.
    EXPECT_GT(difference(again, with), moving + with.size() / 100) << "moving by itself: " << moving;
}

TEST_F(EditorView, ConsoleTabStepsThroughCandidatesAndTypingStartsAgain)
{
    CConsole* console = CEngine::instance()->getConsole();
    ASSERT_NE(console, nullptr);
    // An unusual prefix keeps the candidates down to these two words, so the order of the steps
    // can be foretold.
    console->addWord("zq_alpha");
    console->addWord("zq_beta");
    CDlgProgress& dialog = *window().getConsole();
    QLineEdit* edit = dialog.getCommandBox()->lineEdit();
    dialog.getCommandBox()->setEditText("x = zq_");
    // Only the last word is completed, and the text before it stays. The second Tab moves on to
    // the next candidate although the box by then holds a whole word, so the dialog must remember
    // the prefix it began with.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(dialog.getCommandBox()->currentText(), "x = zq_alpha");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(dialog.getCommandBox()->currentText(), "x = zq_beta");
    // A real key press counts as typing and ends the stepping. The prefix is then put back, and
    // Tab must begin with the first candidate again instead of going on from the second.
    QTest::keyClick(edit, Qt::Key_Backspace);
    dialog.getCommandBox()->setEditText("x = zq_");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(dialog.getCommandBox()->currentText(), "x = zq_alpha");
}

TEST_F(EditorView, WorldPropertiesPickTheFogColourAndCancelKeepsIt)
{
    CAtmosphere* atmosphere = CEngine::instance()->getAtmosphere();
    ASSERT_NE(atmosphere, nullptr);
    CWorldPropertiesDlg& dialog = *window().getWorldDialog();
    atmosphere->setFogColor(0.1f, 0.2f, 0.3f, 1.0f);
    window().setModified(false);
    // The chooser stands in for the colour dialog; returning false is a cancel, after which
    // neither the fog nor the modified mark may change.
    dialog.setColorChooser([](uint32_t&) { return false; });
    dialog.pickFogColor();
    EXPECT_FLOAT_EQ(atmosphere->getFogColor().g, 0.2f);
    EXPECT_FALSE(window().isModified());

    dialog.setColorChooser([](uint32_t& colour) {
        colour = 0x00336699; // blue 0x33, green 0x66, red 0x99
        return true;
    });
    dialog.pickFogColor();
    EXPECT_TRUE(window().isModified()) << "a new fog colour is an unsaved change";
    window().setModified(false);
    const TColor fog = atmosphere->getFogColor();
    // Red comes from the lowest byte: 0x99 is 153, and 153 / 255 is 0.6. Green gives 0.4 and blue
    // 0.2, so a swap of red and blue would show at once.
    EXPECT_FLOAT_EQ(fog.r, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(fog.g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(fog.b, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(fog.a, 1.0f);

    // The swatch shows the atmosphere's colour, also one set by other means.
    atmosphere->setFogColor(0.0f, 1.0f, 0.0f, 1.0f);
    // Opening the page must refresh the swatch, as the colour was set on the atmosphere directly
    // and the dialog took no part in it.
    window().runCommand(ID_EDIT_WORLD);
    QWidget* swatch = dialog.getFogSwatch();
    const QImage picture = swatch->grab().toImage();
    // The middle pixel keeps clear of any frame drawn around the swatch.
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_EQ(middle.green(), 255);
    EXPECT_EQ(middle.red(), 0);
    dialog.hide();
}

TEST_F(EditorView, RefreshingTheSkyTextureInUseChangesNothingAndAnotherIsTaken)
{
    CWorldPropertiesDlg& dialog = *window().getWorldDialog();
    // Fills the list before the page opens, so the texture in use can be found and shown as the
    // current entry.
    dialog.fillSkyTextures();
    const std::string current = CEngine::instance()->getSkyTextureName();
    ASSERT_FALSE(current.empty());
    window().runCommand(ID_EDIT_WORLD);
    EXPECT_EQ(dialog.getSkyTextures()->currentText().toStdString(), current);
    window().setModified(false);
    // The list still shows the texture in use, so this refresh must neither change it nor mark the
    // level as modified.
    dialog.refreshSky();
    EXPECT_EQ(CEngine::instance()->getSkyTextureName(), current);
    EXPECT_FALSE(window().isModified());
    // Takes the first entry with another name and stops there. If the list offers only the current
    // texture, this half checks nothing.
    for (int i = 0; i < dialog.getSkyTextures()->count(); ++i)
        if (dialog.getSkyTextures()->itemText(i).toStdString() != current) {
            dialog.getSkyTextures()->setCurrentIndex(i);
            dialog.refreshSky();
            EXPECT_EQ(CEngine::instance()->getSkyTextureName(), dialog.getSkyTextures()->itemText(i).toStdString());
            EXPECT_TRUE(window().isModified()) << "a new sky is an unsaved change";
            window().setModified(false);
            break;
        }
    dialog.hide();
}

} // namespace

// The drag reaches the view as the events a designer's pointer makes: the
// right button down, moves while it is held, the button up.
TEST_F(EditorView, ARightDragTiltsTheViewUpAndDownAndTurnsItLeftAndRight)
{
    ASSERT_TRUE(window().isLevelLoaded());
    QWidget* view = window().getView();
    ASSERT_TRUE(focusView());
    CCamera& camera = window().getCamera();
    const QPoint middle(view->width() / 2, view->height() / 2);
    struct Case {
        const char* name;
        QPoint step;
        int pitchTurn; // the sign of the pitch's change, 0 for none
        int yawTurn;
    };
    // Moving down raises the pitch, moving right lowers the yaw.
    const Case cases[] = {{"down", {0, 30}, 1, 0}, {"up", {0, -30}, -1, 0},
                          {"right", {30, 0}, 0, -1}, {"left", {-30, 0}, 0, 1}};
    for (const Case& drag : cases) {
        // Every drag begins from the same level view, so neither the turn of the case before nor a
        // limit on the pitch can affect the sign.
        camera.lookAt(TPoint(0, 300, 0), TPoint(0, 300, 100));
        drawFrames(1);
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, middle);
        drawFrames(1);
        // Read after the press and one drawn frame, so whatever the press itself does to the view
        // is not counted as part of the drag.
        const float pitch = camera.getPitch();
        const float yaw = camera.getYaw();
        for (int move = 0; move < 5; ++move) {
            QTest::mouseMove(view, middle + drag.step);
            drawFrames(1);
        }
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, middle);
        // Reduces a change to -1, 0 or 1, with anything below 0.00001 taken as none. Only the
        // direction is checked, since the amount may depend on how moves and frames fall together.
        const auto sign = [](float change) { return std::fabs(change) < 1e-5f ? 0 : change > 0.0f ? 1 : -1; };
        EXPECT_EQ(sign(camera.getPitch() - pitch), drag.pitchTurn) << drag.name;
        EXPECT_EQ(sign(camera.getYaw() - yaw), drag.yawTurn) << drag.name;
    }
    const float pitch = camera.getPitch();
    const float yaw = camera.getYaw();
    // Moves the pointer after the button is up; the look must have ended with the release.
    QTest::mouseMove(view, middle + QPoint(40, 40));
    drawFrames(2);
    EXPECT_NEAR(camera.getPitch(), pitch, 1e-5f) << "no button, no look";
    EXPECT_NEAR(camera.getYaw(), yaw, 1e-5f);
}

// A movement key's release stops its move from the next frame on, whatever
// modifier was held or let go first; a key pressed with Ctrl moves nothing.
TEST_F(EditorView, AMovementKeysReleaseStopsTheCameraAndCtrlChordsMoveNothing)
{
    ASSERT_TRUE(window().isLevelLoaded());
    QWidget* view = window().getView();
    ASSERT_TRUE(focusView());
    CCamera& camera = window().getCamera();
    // Demands a distance of exactly zero, for a camera that is not being moved must keep its
    // position bit for bit.
    const auto still = [&camera](const TPoint& before) { return camera.getPosition().distance(before) == 0.0f; };
    // One key event with the modifiers reported along with it. These follow the state after the
    // event: releasing Shift is sent with no modifier, and so is the release of W that comes after
    // it.
    struct TKeyStep {
        bool press;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char* name;
        // The keys are held through the first frames and let go by the second list. The order
        // inside each list is the point of the case, as a release may arrive with other modifiers
        // than its press had.
        std::vector<TKeyStep> down;
        std::vector<TKeyStep> up;
        bool moves;
    } cases[] = {
        {"W", {{true, Qt::Key_W, Qt::NoModifier}}, {{false, Qt::Key_W, Qt::NoModifier}}, true},
        {"Shift+W, Shift let go first",
         {{true, Qt::Key_Shift, Qt::ShiftModifier}, {true, Qt::Key_W, Qt::ShiftModifier}},
         {{false, Qt::Key_Shift, Qt::NoModifier}, {false, Qt::Key_W, Qt::NoModifier}},
         true},
        {"W, Ctrl pressed and let go before W",
         {{true, Qt::Key_W, Qt::NoModifier}},
         {{true, Qt::Key_Control, Qt::ControlModifier}, {false, Qt::Key_Control, Qt::NoModifier},
          {false, Qt::Key_W, Qt::NoModifier}},
         true},
        {"Ctrl+A, Ctrl let go first",
         {{true, Qt::Key_Control, Qt::ControlModifier}, {true, Qt::Key_A, Qt::ControlModifier},
          {false, Qt::Key_Control, Qt::NoModifier}},
         {{false, Qt::Key_A, Qt::NoModifier}},
         false},
    };
    const auto play = [view](const std::vector<TKeyStep>& steps) {
        for (const TKeyStep& step : steps) {
            if (step.press)
                QTest::keyPress(view, step.key, step.modifiers);
            else
                QTest::keyRelease(view, step.key, step.modifiers);
        }
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        camera.lookAt(TPoint(0, 300, 0), TPoint(0, 300, 100));
        drawFrames(1);
        const TPoint start = camera.getPosition();
        play(test.down);
        drawFrames(3);
        // While the keys are down the camera must have moved, or for the Ctrl chord must not have.
        EXPECT_EQ(!still(start), test.moves);
        play(test.up);
        // The frame that takes a tap between two frames.
        drawFrames(1);
        // Measured only after that one frame; over the next five the camera may not move at all.
        const TPoint stopped = camera.getPosition();
        drawFrames(5);
        EXPECT_TRUE(still(stopped)) << "the camera flies on after the keys were let go";
    }
}

// Escape closes a menu and leaves the menu bar holding the keys; the view
// takes them back, so the accelerators work without a click in it.
TEST_F(EditorView, AfterAMenuClosedWithEscapeTheAcceleratorsWork)
{
    ASSERT_TRUE(window().isLevelLoaded());
    QWidget* view = window().getView();
    ASSERT_TRUE(focusView());
    QMenuBar* bar = window().menuBar();
    QAction* file = bar->actions().first();
    bar->setActiveAction(file);
    // A menu opens and closes through events, so both changes are waited for before the next key
    // is sent.
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->menu()->isVisible(); }));
    QTest::keyClick(file->menu(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([file] { return !file->menu()->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }));
    // The keys below go to whichever widget really has the focus, not straight to the view, so
    // focus left on the menu bar would be noticed.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const bool glare = window().getRenderContext().r_glare;
    QTest::keyClick(focused, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(window().getRenderContext().r_glare, glare) << "Ctrl+Shift+G";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_TRUE(window().showFlags[SHOW_UNIT_VISION_PARAMS]) << "Ctrl+9";
    // Each toggle is pressed a second time to put the window back as it was found, and the checks
    // after it confirm both.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_9, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window().showFlags[SHOW_UNIT_VISION_PARAMS]);
    EXPECT_EQ(window().getRenderContext().r_glare, glare);

    // A dialog closed with Escape gives the keys back too.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    window().runCommand(ID_EDIT_LEVEL_PROPERTIES);
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); })) << "after Level Properties";
}

// Ctrl+S saves the level and moves nothing; the view then draws the trees
// it drew before the save.
TEST_F(EditorView, CtrlSSavesMovesNothingAndTheViewKeepsItsTrees)
{
    ASSERT_TRUE(window().isLevelLoaded());
    const std::string scratch = "data/test_editor_view_save/";
    const std::string folder = scratch + "valley/";
    // Clears what an interrupted earlier run may have left, so the copy is saved into an empty
    // place.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    // Saves the demo under a new folder, which then becomes the window's level folder. Ctrl+S
    // below thus writes to the scratch copy and leaves the shipped level alone.
    ASSERT_TRUE(window().getLevelFiles().saveLevelAs(folder));
    ASSERT_EQ(window().getLevelFolder(), folder);
    QWidget* view = window().getView();
    ASSERT_TRUE(focusView());
    CCamera& camera = window().getCamera();
    const TPoint at = CEngine::instance()->getTerrain()->getGroundPoint(TPoint(-150.0f, 0.0f, 120.0f));
    camera.lookAt(at + TPoint(0.0f, 45.0f, -60.0f), at);
    drawFrames(2);
    // A reference to the forest's live list, which is why its contents are copied into a set
    // before the save and read through the same reference again afterwards.
    const std::vector<CTreeInstance*>& drawn = CEngine::instance()->getForest()->getTreesDrawnIn3D();
    const std::set<CTreeInstance*> before(drawn.begin(), drawn.end());
    // Makes sure the view really shows trees; two empty sets would be equal and prove nothing.
    ASSERT_GT(before.size(), 20u);
    const TPoint eye = camera.getPosition();
    window().setModified(true);
    // With the file deleted and the level marked as modified, only a save that truly ran can bring
    // the file back and clear the mark.
    std::filesystem::remove(folder + "forest.xml");
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(view, Qt::Key_S, Qt::ControlModifier);
    // Ctrl is let go while S stays down for three frames. A view that then took S for a plain key
    // could start moving the camera, which the position check would catch.
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
    drawFrames(3);
    QTest::keyRelease(view, Qt::Key_S, Qt::NoModifier);
    drawFrames(2);
    EXPECT_FALSE(window().isModified()) << "Ctrl+S saved";
    EXPECT_TRUE(std::filesystem::exists(folder + "forest.xml"));
    EXPECT_EQ(camera.getPosition().distance(eye), 0.0f) << "Ctrl+S flew the camera";
    const std::set<CTreeInstance*> after(drawn.begin(), drawn.end());
    EXPECT_EQ(after, before);
    // Loads the demo again before the folder is removed, so the window does not keep a level whose
    // files are gone.
    ASSERT_TRUE(window().getLevelFiles().loadLevel("data/Levels/demo/"));
    std::filesystem::remove_all(scratch);
}

// The ford has no camera tags: it opens looking down at its terrain's
// centre, not level at the sky from where the camera started.
TEST_F(EditorView, ALevelWithoutCameraTagsOpensLookingDownAtItsTerrainsCentre)
{
    CCamera& camera = window().getCamera();
    // Starts high and level, so the old view kept by mistake would fail the check for looking
    // down.
    camera.lookAt(TPoint(0, 400, 0), TPoint(0, 400, 100));
    ASSERT_TRUE(window().getLevelFiles().loadLevel("data/Levels/ford_of_ashes/"));
    EXPECT_TRUE(window().cameraTags.empty());
    const CTerrain& terrain = *CEngine::instance()->getTerrain();
    // The midpoint of the terrain's two corners, put on the ground there.
    const TPoint centre = terrain.getGroundPoint((terrain.getMin() + terrain.getMax()) * 0.5f);
    TPoint toCentre = centre - camera.getPosition();
    toCentre = toCentre * (1.0f / toCentre.length());
    const TPoint front = camera.getFront();
    // The dot product of two directions of length one is the cosine of the angle between them;
    // above 0.999 the camera looks less than about 2.6 degrees past the centre.
    EXPECT_GT(front.x * toCentre.x + front.y * toCentre.y + front.z * toCentre.z, 0.999f);
    EXPECT_LT(front.y, -0.9f) << "looking down";
    EXPECT_GT(camera.getPosition().y, centre.y);
    // Drawing lets the camera update itself, and the view set by the load must survive that.
    drawFrames(3);
    EXPECT_LT(camera.getFront().y, -0.9f) << "the free camera keeps the view";
}

namespace {

// Only these files are compared and put back. A save that writes another file needs it added here,
// or a mixture of old and new in that file would go unnoticed.
const char* const kViewSavedFiles[] = {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml",
                                       "logic.xml",  "units.xml",        "camera_tags.xml"};

// Reads each file byte for byte. A file that is absent gets a marker text, so that absent and
// empty remain different when two states are compared.
std::map<std::string, std::string> viewSavedFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const char* file : kViewSavedFiles) {
        std::ifstream in(folder + file, std::ios::binary);
        files[file] = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing)";
    }
    return files;
}

// Brings the listed files back to a state read by viewSavedFiles(). Each is removed first, so one
// that was marked missing is gone afterwards, even if a save has created it since.
void viewPutBack(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [file, text] : files) {
        std::filesystem::remove(folder + file);
        if (text != "(missing)")
            std::ofstream(folder + file, std::ios::binary) << text;
    }
}

bool viewHasStagingFolder(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(CStagedReplacement::kStagingPrefix, 0) == 0)
            return true;
    return false;
}

} // namespace

// Every level the game ships, saved as a copy, then edited (retitled) and
// saved again, killed before its commit, at it, between two renames and
// after the last, and opened again in the window: each open shows the level
// wholly as it was or wholly saved, leaves no staging folder, and the view
// draws it. (The headless cases kill a save after every one of its steps.)
TEST_F(EditorView, EveryShippedLevelStaysWholeThroughSavesKillsAndReopens)
{
    const std::string scratch = "data/test_editor_view_kills/";
    std::filesystem::remove_all(scratch);
    CLevelFiles& files = window().getLevelFiles();
    std::vector<std::string> levels;
    for (const auto& entry : std::filesystem::directory_iterator("data/Levels/"))
        if (std::filesystem::exists(entry.path() / "index.xml"))
            levels.push_back(entry.path().filename().string());
    ASSERT_GE(levels.size(), 2u);
    // Each row names the step after which the save dies and tells whether the reopened level must
    // be the saved one. The commit is the dividing line: before it the old level returns, and from
    // it on the reopening must complete the save. The last row names no step, so that save runs to
    // its end.
    const struct {
        const char* step;
        bool saved;
    } kills[] = {{"write staticMeshes.xml", false},
                 {"commit journal", true},
                 {"replace staticMeshes.xml", true},
                 {"sync folder", true},
                 {"", true}};
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        const std::string folder = scratch + level + "/";
        ASSERT_TRUE(files.loadLevel("data/Levels/" + level + "/"));
        // Works on a copy, so the shipped folder is never written. The starting state is read
        // after this save, so later differences come from the new title and not from another way
        // of writing the same level.
        ASSERT_TRUE(files.saveLevelAs(folder));
        const auto before = viewSavedFiles(folder);
        std::vector<std::map<std::string, std::string>> opened;
        for (const auto& kill : kills) {
            SCOPED_TRACE(std::string("killed after ") + kill.step);
            // Every kill starts from the same files, and the level is loaded again so that the
            // memory matches them; otherwise the title would gather one prefix after another.
            viewPutBack(folder, before);
            ASSERT_TRUE(files.loadLevel(folder));
            // A copy, since the current description must not change before it is handed over as an
            // edit.
            CLevelDescription description = *CGame::instance()->getCurrentLevelDescription();
            description.title = "Killed " + description.title;
            files.setLevelDescription(description);
            bool killed = false;
            // Answers true until the named step comes up, then false for it and each later step,
            // because killed stays set once it is true. This imitates a process that does nothing
            // more after its death.
            files.setSaveStepCheck([&](const std::string& step) { return !(killed = killed || step == kill.step); });
            files.saveLevel(folder);
            // Taken off before the reopening, which must be free to finish or drop the save. The
            // check also refers to variables of this loop and may not outlive them.
            files.setSaveStepCheck(CStagedReplacement::TStepCheck());
            // Shows that the named step really occurred. A renamed step would otherwise let the
            // save finish and the row would test no kill.
            EXPECT_EQ(killed, *kill.step != '\0');
            ASSERT_TRUE(files.loadLevel(folder));
            drawFrames(1);
            EXPECT_FALSE(viewHasStagingFolder(folder));
            const bool saved = CGame::instance()->getCurrentLevelDescription()->title.rfind("Killed ", 0) == 0;
            EXPECT_EQ(saved, kill.saved);
            opened.push_back(viewSavedFiles(folder));
            if (!saved) {
                // Before the commit the files must be unchanged to the byte, not merely carry the
                // old title.
                EXPECT_EQ(opened.back(), before);
            }
        }
        // Each open after the commit showed the level as its finished save (the last) wrote it.
        EXPECT_NE(opened.back(), before);
        for (size_t kill = 0; kill < opened.size(); ++kill) {
            if (kills[kill].saved) {
                EXPECT_EQ(opened[kill], opened.back()) << kills[kill].step;
            }
        }
    }
    std::filesystem::remove_all(scratch);
    // Leaves the window with the demo loaded, now that the folder of the last copy is gone.
    ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
}
