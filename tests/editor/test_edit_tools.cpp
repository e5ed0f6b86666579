// The mouse tools of the editor's 3D view over the demo level, headless: the
// view ray, ground picks and snapping, picking the demo's objects, each
// transform tool's drag and the one command it records, region selection,
// placing new instances, the hover text, and the selection commands that
// change the level (slope adjustment, instance names, states and sides).

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/Command.h"
#include "editor/DlgEditName.h"
#include "editor/EditTools.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/FakeEditables.h"
#include "editor/LevelFiles.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Matrix.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "harness/SharedAppTest.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// Drives the editor's mouse tools by direct calls, with no window. The fixture loads the demo
// level before each case and gives the tools an 800 by 600 client area. A case then sets the
// current manager, selection and tool, sends button and move calls at client points, and reads
// back the selection, the elements and the newest command in the document's undo list. Picking
// cases use the engine's own objects, while transform, region, placing and hover cases use fake
// elements stood on the terrain. The document subclass answers what the tools would ask a user.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCentreX = kWidth / 2;
constexpr int kCentreY = kHeight / 2;
// An eighth of a turn in radians, 45 degrees. The ray and camera tag cases build their own
// projection from this same value, so it must stay the angle SetUp gives the camera.
constexpr float kFov = 0.785398f;
constexpr float kEditToolsTolerance = 1e-3f;

// The editor's hooks, answered as a test chooses.
class CToolsDocument : public CEditorDocument {
public:
    std::string getSelectedCoreName() const override { return core; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    // Writes the new name and state even when it returns false, so a refusal shows that the tools
    // go by the returned answer and not by the changed arguments. It takes the last state offered,
    // so the list must not be empty.
    bool editAnimatedMeshInstance(std::string& name, const std::vector<std::string>& states,
                                  std::string& state) override
    {
        offeredStates = states;
        name = "mill";
        state = states.back();
        return confirm;
    }
    // Like the mesh answer above, it fills in the side before refusing; a tool that ignored the
    // result would move the item to Raiders and fail the cancelled pass.
    bool editItemSide(std::string& sideName) override
    {
        sideName = "Raiders";
        return confirm;
    }
    std::string core;
    bool confirm = true;
    std::vector<std::string> messages;
    std::vector<std::string> offeredStates;
};

class EditToolsTest : public SharedAppTest {
protected:
    void SetUp() override
    {
        // The loader is needed only for this call, since the loaded level lives in the shared
        // engine and game. Loading again for each case also undoes what an earlier case did to
        // trees, names or sides.
        CLevelFiles files(document);
        // A fatal failure in SetUp keeps the test body from running, so no case goes on to search
        // a level that did not load.
        ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
        camera.setProjection(kFov, float(kWidth) / float(kHeight), 4.0f, 25000.0f);
        // The default view looks down at the middle of the valley from the south, so the client
        // points the fake elements use fall on terrain.
        look(TPoint(0.0f, 90.0f, -60.0f), TPoint(0.0f, 34.0f, 0.0f));
        tools.setClientSize(kWidth, kHeight);
    }
    void look(const TPoint& eye, const TPoint& at) { camera.lookAt(eye, at); }

    // The ground point under a client point.
    TPoint ground(int x, int y) const
    {
        TPoint point, direction;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a point. A miss is still reported as a failure of the calling
        // case.
        EXPECT_TRUE(tools.pickGround(x, y, point, direction));
        return point;
    }
    // A fake element standing on the ground under a client point, in the
    // fake manager, which becomes current.
    CFakeElem* placeUnder(int x, int y)
    {
        // Making the fakes current comes with every placement, so a case that places an element
        // needs no separate step to point the tools at the fake manager.
        document.setCurrentManager(&fakes);
        return fakes.add(ground(x, y));
    }
    // Sends the press, a move to the halfway point, a move to the end and the release. From x 400
    // to 420 the tools see two steps of 10 pixels, which is what the expected scale factors and
    // the single recorded command depend on. Modifiers go in with the press only, so the tools
    // must remember them until the release.
    void drag(int fromX, int fromY, int toX, int toY, unsigned modifiers = 0)
    {
        tools.OnLButtonDown(fromX, fromY, modifiers);
        tools.OnMouseMove((fromX + toX) / 2, (fromY + toY) / 2);
        tools.OnMouseMove(toX, toY);
        tools.OnLButtonUp(toX, toY);
    }
    // The newest command stands at the back of the undo list. The list must not be empty, so call
    // this only after something has been recorded.
    CCommand* lastCommand() { return document.getCommandStack().getUndoList().back(); }

    CToolsDocument document;
    CCamera camera;
    // Built from the two members above it. Members are initialised in the order they are declared,
    // so the document and the camera must stay ahead of the tools.
    CEditTools tools{document, camera};
    CFakeManager fakes;
};

TEST_F(EditToolsTest, TheMouseRayPassesThroughThePixelAsTheCameraProjectsIt)
{
    TMatrix projection;
    // Must repeat the numbers SetUp gave the camera; with another angle or aspect the projected
    // points would miss their pixels though the ray was right.
    projection.setPerspectiveFovRH(kFov, float(kWidth) / float(kHeight), 4.0f, 25000.0f);
    const TMatrix viewProjection = camera.getView() * projection;
    const struct {
        int x, y;
    } pixels[] = {{kCentreX, kCentreY}, {0, 0}, {kWidth, kHeight}, {100, 500}, {700, 120}};
    for (const auto& pixel : pixels) {
        // A point 500 units along the ray lies between the near plane at 4 and the far plane at
        // 25000, so projecting it back has to land on the pixel the ray was made from.
        const TPoint far = camera.getPosition() + tools.getMouseRay(pixel.x, pixel.y) * 500.0f;
        const TPoint screen = viewProjection.transformCoord(far);
        // Turns the -1 to 1 range into pixels. Pixel 100 of 800 is -0.75, and (-0.75 + 1) * 0.5 *
        // 800 gives 100 again. The y line below is flipped, since client y grows downward while
        // projected y grows upward.
        EXPECT_NEAR((screen.x + 1.0f) * 0.5f * kWidth, float(pixel.x), 0.01f) << pixel.x << "," << pixel.y;
        EXPECT_NEAR((1.0f - screen.y) * 0.5f * kHeight, float(pixel.y), 0.01f) << pixel.x << "," << pixel.y;
        EXPECT_NEAR(tools.getMouseRay(pixel.x, pixel.y).length(), 1.0f, kEditToolsTolerance);
    }
}

TEST_F(EditToolsTest, SnappingTruncatesGroundPointsAndClientPointsTowardZero)
{
    tools.settings.snapEnabled = true;
    const struct {
        TPoint point;
        // The cases tell truncation from rounding down: -250 becomes -200 and not -300, and both
        // 99.9 and -99.9 become 0. A point already on the 100 grid stays put, and the height
        // passes through unchanged.
        TPoint snapped;
    } worldCases[] = {
        {TPoint(250.0f, 7.5f, -250.0f), TPoint(200.0f, 7.5f, -200.0f)},
        {TPoint(99.9f, 1.0f, -99.9f), TPoint(0.0f, 1.0f, 0.0f)},
        {TPoint(-100.0f, 0.0f, 300.0f), TPoint(-100.0f, 0.0f, 300.0f)},
    };
    for (const auto& test : worldCases) {
        const TPoint snapped = tools.snapWorldPoint(test.point);
        EXPECT_NEAR(snapped.x, test.snapped.x, kEditToolsTolerance);
        EXPECT_NEAR(snapped.y, test.snapped.y, kEditToolsTolerance);
        EXPECT_NEAR(snapped.z, test.snapped.z, kEditToolsTolerance);
    }
    int x = 127, y = 9;
    // Client points snap on a finer grid than the world: 127 drops to 120 and 9 drops to 0. Both
    // arguments are changed in place.
    tools.snapScreenPoint(x, y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 0);
    const TPoint picked = ground(700, 200);
    // A ground pick snaps too, so each coordinate is a whole multiple of 100. Floats hold such
    // numbers exactly, which allows a comparison without tolerance, and a negative zero from fmod
    // still equals 0.
    EXPECT_EQ(std::fmod(picked.x, 100.0f), 0.0f);
    EXPECT_EQ(std::fmod(picked.z, 100.0f), 0.0f);
    tools.settings.snapEnabled = false;
    x = 127;
    tools.snapScreenPoint(x, y);
    EXPECT_EQ(x, 127);
}

TEST_F(EditToolsTest, AClickPicksTheDemosHouseAndATreeOfTheForest)
{
    CEngine* engine = CEngine::instance();
    CMeshInstance* house = nullptr;
    // The house is found by its instance name, and if several meshes bore that name the last would
    // win.
    for (CSpatialElem* mesh : engine->getStaticMeshes()->getInstances())
        if (static_cast<CMeshInstance*>(mesh)->getName() == "house")
            house = static_cast<CMeshInstance*>(mesh);
    ASSERT_NE(house, nullptr);
    // The tree nearest the middle of the valley, well inside the terrain.
    const std::vector<CTreeInstance*>& trees = engine->getForest()->getTreeInstances();
    // The distance is measured on the ground plane from the origin. The search result is
    // dereferenced at once, so the forest must hold at least one tree.
    const CTreeInstance* tree = *std::min_element(trees.begin(), trees.end(), [](const auto* a, const auto* b) {
        return a->get_position().distancexz(TPoint()) < b->get_position().distancexz(TPoint());
    });
    const struct {
        const char* name;
        CEditableManager* manager;
        const CSpatialElem* element;
    } cases[] = {{"house", engine->getStaticMeshes(), house}, {"tree", engine->getForest(), tree}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Aims two units above the element's position, so that the ray meets the body of the
        // object and not the ground at its foot.
        const TPoint at = test.element->get_position() + TPoint(0.0f, 2.0f, 0.0f);
        // Looking straight at the aim point puts it in the centre of the client area, which is why
        // the click below can use the centre pixel for both objects.
        look(at + TPoint(0.0f, 25.0f, -40.0f), at);
        document.setCurrentManager(test.manager);
        // Starts from nothing selected, so the one element found afterwards must come from this
        // click and not from the case before.
        document.getSelection().clear();
        tools.OnLButtonDown(kCentreX, kCentreY, 0);
        tools.OnLButtonUp(kCentreX, kCentreY);
        ASSERT_EQ(document.getSelection().size(), 1u);
        EXPECT_EQ(document.getSelection()[0], test.element);
        // Only the first 20 characters, the length of the expected words, are compared; whatever
        // the command adds after them is left open.
        EXPECT_EQ(lastCommand()->text.substr(0, 20), "Selection of 1 items");
    }
}

// From an eye outside the terrain grid (as the demo's own camera tags are),
// the ray still finds the ground and the house under the pointer.
TEST_F(EditToolsTest, AClickFromOutsideTheTerrainGridPicksTheHouse)
{
    CMeshInstance* house = nullptr;
    for (CSpatialElem* mesh : CEngine::instance()->getStaticMeshes()->getInstances())
        if (static_cast<CMeshInstance*>(mesh)->getName() == "house")
            house = static_cast<CMeshInstance*>(mesh);
    ASSERT_NE(house, nullptr);
    const TPoint at = house->get_position() + TPoint(0.0f, 2.0f, 0.0f);
    // South of the grid's edge (z -256), high above the house.
    look(at + TPoint(0.0f, 600.0f, -300.0f), at);
    TPoint point, direction;
    ASSERT_TRUE(tools.pickGround(kCentreX, kCentreY, point, direction));
    // The ray falls 600 units over 300, so in the two units from the aim point down to the house's
    // foot it drifts only one unit sideways. Ten leaves room for uneven ground.
    EXPECT_LT(point.distancexz(at), 10.0f);
    document.setCurrentManager(CEngine::instance()->getStaticMeshes());
    document.getSelection().clear();
    tools.OnLButtonDown(kCentreX, kCentreY, 0);
    tools.OnLButtonUp(kCentreX, kCentreY);
    ASSERT_EQ(document.getSelection().size(), 1u);
    EXPECT_EQ(document.getSelection()[0], house);
}


// From the views the demo's camera tags keep (tag 0 and F2, both outside the
// terrain grid), a click on the pixel where the house shows selects the mesh
// there: the house, or a mesh of the village standing before it.
TEST_F(EditToolsTest, FromTheDemosCameraTagsAClickOnTheHouseSelectsIt)
{
    CMeshInstance* house = nullptr;
    for (CSpatialElem* mesh : CEngine::instance()->getStaticMeshes()->getInstances())
        if (static_cast<CMeshInstance*>(mesh)->getName() == "house")
            house = static_cast<CMeshInstance*>(mesh);
    ASSERT_NE(house, nullptr);
    TMatrix projection;
    projection.setPerspectiveFovRH(kFov, float(kWidth) / float(kHeight), 4.0f, 25000.0f);
    const struct {
        const char* tag;
        TPoint eye, at;
    } tags[] = {{"0", TPoint(-150.0f, 90.0f, -120.0f), TPoint(-55.0f, 34.0f, 0.0f)},
                {"F2", TPoint(0.0f, 260.0f, -260.0f), TPoint(0.0f, 30.0f, 0.0f)}};
    for (const auto& test : tags) {
        SCOPED_TRACE(test.tag);
        look(test.eye, test.at);
        // Projects the same point two units above the house's foot that the other picking cases
        // aim at. Here it is not the centre of the view, so the click needs the computed pixel.
        const TPoint screen =
            (camera.getView() * projection).transformCoord(house->get_position() + TPoint(0.0f, 2.0f, 0.0f));
        const int x = int((screen.x + 1.0f) * 0.5f * kWidth);
        const int y = int((1.0f - screen.y) * 0.5f * kHeight);
        document.setCurrentManager(CEngine::instance()->getStaticMeshes());
        document.getSelection().clear();
        tools.OnLButtonDown(x, y, 0);
        tools.OnLButtonUp(x, y);
        ASSERT_EQ(document.getSelection().size(), 1u);
        // Accepts a mesh within 15 units of the house on the ground plane, because from these low
        // or distant views a neighbour may cover it.
        EXPECT_LT(document.getSelection()[0]->get_position().distancexz(house->get_position()), 15.0f);
    }
}
// Each tool dragged over two steps: the element after the drag, and the one
// command recorded, whose undo gives the element back.
TEST_F(EditToolsTest, EachTransformToolAppliesItsDragAndRecordsOneCommandWithTheWholeEffect)
{
    const struct {
        const char* name;
        int mode;
        TPoint axis;
        int dx, dy;
        const char* text;
        // Checks the element right after the drag. The expected numbers follow from drag()'s two
        // steps of 10 pixels: 20 pixels turn by 1 radian, two scale steps of 1.5 give 2.25 (or 1 /
        // 2.25 = 0.44 the other way), and 20 pixels upward raise the offset by 0.2.
        std::function<void(const CFakeElem&)> check;
    } cases[] = {
        {"rotate x", CEditTools::kRotate, TPoint(1.0f, 0.0f, 0.0f), 20, 0, "Rotate 1.00 0.00 0.00 1.00",
         [](const CFakeElem& e) { EXPECT_NEAR(e.rotation.x, 1.0f, kEditToolsTolerance); }},
        {"rotate y", CEditTools::kRotate, TPoint(0.0f, 1.0f, 0.0f), -20, 0, "Rotate 0.00 1.00 0.00 -1.00",
         [](const CFakeElem& e) { EXPECT_NEAR(e.rotation.y, -1.0f, kEditToolsTolerance); }},
        {"scale uniform", CEditTools::kScale, TPoint(1.0f, 1.0f, 1.0f), 20, 0, "Scale 2.25 2.25 2.25",
         [](const CFakeElem& e) { EXPECT_NEAR(e.scale.y, 2.25f, kEditToolsTolerance); }},
        {"scale x down", CEditTools::kScale, TPoint(1.0f, 0.0f, 0.0f), -20, 0, "Scale 0.44 1.00 1.00",
         [](const CFakeElem& e) { EXPECT_NEAR(e.scale.x, 1.0f / 2.25f, kEditToolsTolerance); }},
        {"offset up", CEditTools::kOffsetY, TPoint(), 0, -20, "OffsetY 0.20",
         [](const CFakeElem& e) { EXPECT_NEAR(e.offset, 0.2f, kEditToolsTolerance); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CFakeElem* element = placeUnder(kCentreX, kCentreY);
        // The element stands under the press and is already selected, so the drag works on it.
        document.getSelection() = {element};
        tools.setTool(test.mode, test.axis);
        drag(kCentreX, kCentreY, kCentreX + test.dx, kCentreY + test.dy);
        test.check(*element);
        EXPECT_EQ(tools.getMouseState(), CEditTools::kIdle);
        // Takes one character more than the expected text and wants a space there, so 1.00 cannot
        // pass as the beginning of a longer number.
        EXPECT_EQ(lastCommand()->text.substr(0, std::string(test.text).size() + 1), test.text + std::string(" "));
        EXPECT_TRUE(document.isModified());
        // A single undo must take back both steps of the drag; had each move recorded its own
        // command, half of the effect would remain and the checks below would fail.
        document.getCommandStack().undo();
        EXPECT_NEAR(element->rotation.x + element->rotation.y + element->offset, 0.0f, kEditToolsTolerance);
        EXPECT_NEAR(element->scale.x * element->scale.y * element->scale.z, 1.0f, kEditToolsTolerance);
        // Clears the element away, so the next case's element is alone under the same pixel and
        // begins with no rotation or offset.
        fakes.deleteInstances();
    }
}

TEST_F(EditToolsTest, TranslateMovesTheSelectionWithTheGroundUnderTheCursor)
{
    CFakeElem* element = placeUnder(kCentreX, kCentreY);
    const TPoint start = element->get_position();
    document.getSelection() = {element};
    tools.setTool(CEditTools::kTranslate);
    const size_t recorded = document.getCommandStack().getUndoList().size();
    // A drag that ends where it began records nothing.
    drag(kCentreX, kCentreY, kCentreX, kCentreY);
    EXPECT_EQ(document.getCommandStack().getUndoList().size(), recorded);
    drag(kCentreX, kCentreY, kCentreX + 60, kCentreY + 40);
    // The element began exactly on the ground point under the press, so after the drag it must
    // stand on the ground point under the release.
    const TPoint target = ground(kCentreX + 60, kCentreY + 40);
    EXPECT_NEAR(element->get_position().x, target.x, 0.01f);
    EXPECT_NEAR(element->get_position().z, target.z, 0.01f);
    EXPECT_EQ(lastCommand()->text.substr(0, 4), "Move");
    document.getCommandStack().undo();
    EXPECT_NEAR(element->get_position().x, start.x, 0.01f);
    EXPECT_NEAR(element->get_position().z, start.z, 0.01f);
}

TEST_F(EditToolsTest, GroupRotationTurnsTheSelectionAboutItsCentre)
{
    CFakeElem* left = placeUnder(kCentreX - 100, kCentreY);
    CFakeElem* right = placeUnder(kCentreX + 100, kCentreY);
    // With two elements the centre is the midpoint between them, so both lie at the same radius
    // from it.
    const TPoint centre = (left->get_position() + right->get_position()) * 0.5f;
    const float radius = left->get_position().distancexz(centre);
    document.getSelection() = {left, right};
    tools.setTool(CEditTools::kRotateGroup, TPoint(0.0f, 1.0f, 0.0f));
    // The press lands on the right element while the checks below read the left one, which shows
    // that the drag turns the whole selection and not only what was pressed.
    drag(kCentreX + 100, kCentreY, kCentreX + 140, kCentreY);
    // 40 pixels at 0.05: two radians about the centre, each element turned too.
    EXPECT_NEAR(left->get_position().distancexz(centre), radius, 0.01f);
    EXPECT_NEAR(left->rotation.y, 2.0f, kEditToolsTolerance);
    EXPECT_EQ(lastCommand()->text.substr(0, 12), "GroupRotate ");
    EXPECT_NE(lastCommand()->text.find(" 2.00 (1)"), std::string::npos) << lastCommand()->text;
}

TEST_F(EditToolsTest, ARegionSelectsByTheModifierAndKeepsTheSelectionInAddressOrder)
{
    CFakeElem* a = placeUnder(kCentreX - 40, kCentreY);
    CFakeElem* b = placeUnder(kCentreX, kCentreY);
    CFakeElem* outside = placeUnder(kCentreX + 300, kCentreY);
    // Takes the list by value and sorts the copy by pointer, so the expected lists match however
    // the fakes happen to lie in memory.
    auto ordered = [](CCommand::VInstances list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    document.getSelection() = {outside};
    // The three drags sweep x from 320 to 440, 380 to 440 and 320 to 440, with a at 360, b at 400
    // and outside at 700. Shift adds a and b to what was selected, Alt takes only b away, and Ctrl
    // replaces the selection and so drops outside.
    drag(kCentreX - 80, kCentreY - 40, kCentreX + 40, kCentreY + 40, CEditTools::kShift);
    EXPECT_EQ(document.getSelection(), ordered({a, b, outside}));
    drag(kCentreX - 20, kCentreY - 40, kCentreX + 40, kCentreY + 40, CEditTools::kAlt);
    EXPECT_EQ(document.getSelection(), ordered({a, outside}));
    drag(kCentreX - 80, kCentreY - 40, kCentreX + 40, kCentreY + 40, CEditTools::kCtrl);
    EXPECT_EQ(document.getSelection(), ordered({a, b}));
    EXPECT_EQ(tools.getMouseState(), CEditTools::kIdle);
}

TEST_F(EditToolsTest, AClickOnEmptyGroundPlacesTheChosenCoreAndOneUndoTakesItAway)
{
    CFakeElem* kept = placeUnder(kCentreX + 300, kCentreY);
    document.getSelection() = {kept};
    tools.setTool(CEditTools::kTranslate);
    // No core is chosen yet, so the press on empty ground reports that and adds no instance.
    tools.OnLButtonDown(kCentreX, kCentreY, 0);
    tools.OnLButtonUp(kCentreX, kCentreY);
    EXPECT_EQ(document.messages, std::vector<std::string>({"You must select a core model first"}));
    EXPECT_EQ(fakes.instances.size(), 1u);

    document.core = "barrel";
    // The press places a barrel and the same drag carries it on, so it ends on the ground under
    // the release point and not under the press.
    drag(kCentreX, kCentreY, kCentreX + 30, kCentreY);
    ASSERT_EQ(fakes.instances.size(), 2u);
    ASSERT_EQ(document.getSelection().size(), 1u);
    EXPECT_EQ(document.getSelection()[0]->get_core_name(), "barrel");
    EXPECT_NEAR(document.getSelection()[0]->get_position().x, ground(kCentreX + 30, kCentreY).x, 0.01f);
    // One undo takes back the placing, the move and the change of selection together, which is why
    // the kept element is selected again.
    document.getCommandStack().undo();
    EXPECT_EQ(fakes.instances.size(), 1u);
    EXPECT_EQ(document.getSelection(), CCommand::VInstances({kept}));
    // A core the manager refuses records nothing.
    document.core = "no_such_core";
    const size_t recorded = document.getCommandStack().getUndoList().size();
    drag(kCentreX, kCentreY, kCentreX + 30, kCentreY);
    EXPECT_EQ(fakes.instances.size(), 1u);
    EXPECT_TRUE(document.getSelection().empty());
    EXPECT_EQ(document.getCommandStack().getUndoList().size(), recorded + 1) << "the cleared selection alone";
    // The selection's command must not be left tied to a following one that was never recorded, or
    // the next unrelated command would be grouped with it.
    EXPECT_FALSE(lastCommand()->groupWithNext);
}

TEST_F(EditToolsTest, TheHoverTextNamesTheCoreUnderTheCursorAfterADiagonalMove)
{
    placeUnder(kCentreX, kCentreY);
    tools.OnMouseMove(kCentreX, kCentreY);
    // A move only asks for a pick; hoverPick() does the work, sets the text and withdraws the
    // request. The two are separate calls, so a case must make the second itself.
    EXPECT_TRUE(tools.isHoverRequested());
    tools.hoverPick();
    EXPECT_EQ(tools.getHoverText(), "Core: crate\n");
    EXPECT_FALSE(tools.isHoverRequested());
    tools.OnMouseMove(kCentreX + 300, kCentreY);
    EXPECT_FALSE(tools.isHoverRequested()) << "a horizontal move keeps the text";
    EXPECT_EQ(tools.getHoverText(), "Core: crate\n");
    // Both coordinates change here, by one pixel each, and that drops the old text and asks for a
    // new pick.
    tools.OnMouseMove(kCentreX + 301, kCentreY + 1);
    EXPECT_TRUE(tools.isHoverRequested());
    EXPECT_EQ(tools.getHoverText(), "");
}

TEST_F(EditToolsTest, SlopeAdjustmentSinksTheTreesAndModifiesTheLevel)
{
    CForest* forest = CEngine::instance()->getForest();
    CTreeInstance* tree = forest->getTreeInstances().front();
    document.setCurrentManager(forest);
    document.getSelection() = {tree};
    // Raises the tree first, so that an offset of zero or less can only come from the adjustment.
    // Setting it on the tree directly leaves the document unmodified, as the next line makes sure.
    tree->setHeightOffset(5.0f);
    ASSERT_FALSE(document.isModified());
    tools.adjustToTerrainSlope();
    EXPECT_LE(tree->getHeightOffset(), 0.0f);
    EXPECT_TRUE(document.isModified());
}

// Renaming, a state or a side changes the level: each marks it modified,
// and a cancelled dialog changes nothing.
TEST_F(EditToolsTest, InstanceNamesStatesAndSidesModifyTheLevel)
{
    editorQtApp();
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    auto* house = static_cast<CMeshInstance*>(engine->getStaticMeshes()->getInstances().front());
    auto* mill = static_cast<CAnimatedMeshInstance*>(game->getAnimatedMeshManager()->getInstances().front());
    auto* item = static_cast<CItemInstance*>(game->getItemManager()->getInstances().front());
    // The refused pass must come first: it expects the mill and the item not to have the new name
    // and side yet, which would no longer hold after the accepted pass.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        document.confirm = confirm;
        document.setModified(false);
        document.setCurrentManager(engine->getStaticMeshes());
        document.getSelection() = {house};
        // Queued before the call that opens the dialog, since that call does not return until the
        // dialog closes. The timer fires inside the dialog's own event loop, types the name and
        // ends it.
        QTimer::singleShot(0, [confirm] {
            auto* dialog = qobject_cast<CDlgEditName*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->nameEdit()->setText("manor");
            confirm ? dialog->accept() : dialog->reject();
        });
        const std::string houseName = house->getName();
        tools.editInstanceName(nullptr);
        EXPECT_EQ(house->getName(), confirm ? "manor" : houseName);
        EXPECT_EQ(document.isModified(), confirm);

        document.setModified(false);
        document.setCurrentManager(game->getAnimatedMeshManager());
        document.getSelection() = {mill};
        tools.editInstanceName(nullptr);
        // No timer is needed for the mill and the item, because the document's hooks answer for
        // them without a dialog.
        EXPECT_EQ(document.isModified(), confirm);
        EXPECT_EQ(mill->getName() == "mill", confirm);

        document.setModified(false);
        document.setCurrentManager(game->getItemManager());
        document.getSelection() = {item};
        tools.editInstanceName(nullptr);
        EXPECT_EQ(document.isModified(), confirm);
        EXPECT_EQ(item->get_side() == game->getArmyManager()->findSide("Raiders").id, confirm);
    }
}

} // namespace
