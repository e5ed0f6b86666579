// 3D viewports in screens: the camera each show sets up, the attributes, the
// Lua commands run with the viewport's camera, the model commands and clicks,
// and a character drawn inside the viewport's rectangle and nowhere else.
#include "engine/cameras/CameraControllerFixed.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "ui/ScreenOnHarness.h"
#include "ui/UIObject3D.h"
#include "ui/UIViewport.h"

namespace {

// Opaque blue with alpha in the top byte, the colour that bgcolor="0 0 1 1" leaves in a drawn
// picture. Pixels get their alpha set to FF before they are compared with it.
constexpr uint32_t kViewportBlue = 0xFF0000FFu;

using ViewportTest = ScreenOnHarnessTest;

TEST_F(ViewportTest, AttributesAndTheNestedObjectsOfAViewport)
{
    // "plain" has no attributes and so shows the defaults, "v" sets each of those checked below,
    // and "after" shows that the nested elements were closed in the right place.
    showScreen("<ui><screen name=\"s\">"
               "<viewport name=\"plain\"/>"
               "<viewport name=\"v\" left=\"10\" top=\"20\" width=\"30\" height=\"40\" source=\"1 2 3\" "
               "target=\"4 5 6\" bgcolor=\"0 0 1 0.5\" near_plane=\"0.5\" far_plane=\"50\">"
               "<mesh name=\"m\" named_point=\"top\" offset=\"0 1 0\">"
               "<model name=\"rider\"/></mesh>"
               "<animated_mesh name=\"a\"/></viewport>"
               "<br name=\"after\"/></screen></ui>");
    // By default both points are the origin, the background is opaque black and the planes lie at
    // 0.1 and 100.
    const struct {
        const char* name;
        TPoint source, target;
        TColor background;
        float nearPlane, farPlane;
    } cases[] = {
        {"plain", TPoint(), TPoint(), TColor(0, 0, 0, 1), 0.1f, 100.0f},
        {"v", TPoint(1, 2, 3), TPoint(4, 5, 6), TColor(0, 0, 1, 0.5f), 0.5f, 50.0f},
    };
    for (const auto& c : cases) {
        auto& viewport = control<UI::CUIViewport>(c.name);
        EXPECT_EQ(viewport.getKindName(), "Viewport");
        EXPECT_EQ(viewport.getSource().to_net_code(), c.source.to_net_code()) << c.name;
        EXPECT_EQ(viewport.getTarget().to_net_code(), c.target.to_net_code()) << c.name;
        // Red and green are zero in both rows, so only blue and alpha can tell the backgrounds
        // apart.
        EXPECT_EQ(viewport.getBackgroundColour().b, c.background.b) << c.name;
        EXPECT_EQ(viewport.getBackgroundColour().a, c.background.a) << c.name;
        EXPECT_FLOAT_EQ(viewport.getCamera().getNearPlane(), c.nearPlane) << c.name;
        EXPECT_FLOAT_EQ(viewport.getCamera().getFarPlane(), c.farPlane) << c.name;
    }
    auto& viewport = control<UI::CUIViewport>("v");
    // The camera keeps the rectangle as left, top, width and height in fractions of the screen:
    // the attributes 10, 20, 30 and 40 are percentages and become 0.1 to 0.4.
    const float* fractions = viewport.getCamera().getViewportRect();
    EXPECT_FLOAT_EQ(fractions[0], 0.1f);
    EXPECT_FLOAT_EQ(fractions[1], 0.2f);
    EXPECT_FLOAT_EQ(fractions[2], 0.3f);
    EXPECT_FLOAT_EQ(fractions[3], 0.4f);
    auto& mesh = control<UI::CUIMesh>("m");
    EXPECT_EQ(mesh.getParent(), &viewport);
    EXPECT_EQ(mesh.getNamedPoint(), "top");
    EXPECT_EQ(mesh.getOffset().to_net_code(), TPoint(0, 1, 0).to_net_code());
    EXPECT_EQ(control<UI::CUIModel>("rider").getParent(), &mesh) << "3D objects hold their own children";
    EXPECT_EQ(control<UI::CUIAnimatedMesh>("a").getParent(), &viewport);
    EXPECT_EQ(control<UI::CControl>("after").getParent(), screen->getRoot()) << "the viewport's elements closed";
}

TEST_F(ViewportTest, ABadViewportIsSkippedWithItsObjects)
{
    // A width of 150 percent is refused. The model inside must go with its viewport, since it
    // would have no parent to be drawn in, and reading must go on after the closing tag so that
    // "after" is still made.
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\" width=\"150\"><model name=\"m\"/></viewport>"
               "<br name=\"after\"/></screen></ui>");
    EXPECT_TRUE(warned("<viewport name='v'> skipped"));
    EXPECT_EQ(screen->getRoot()->findControl("v"), nullptr);
    EXPECT_EQ(screen->getRoot()->findControl("m"), nullptr);
    EXPECT_NE(screen->getRoot()->findControl("after"), nullptr);
}

TEST_F(ViewportTest, EachShowPushesAFixedControllerThatSetLookatMoves)
{
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\" source=\"0 0 5\" target=\"0 0 0\"/></screen></ui>");
    auto& viewport = control<UI::CUIViewport>("v");
    CCamera& camera = viewport.getCamera();
    // showScreen has already shown the viewport once, which pushed the first controller.
    EXPECT_EQ(camera.getControllerCount(), 1u);
    ASSERT_NE(dynamic_cast<CCameraControllerFixed*>(camera.getCurrentController()), nullptr);
    // The camera takes its place from the controller during an update, so each position is read
    // only after one.
    screen->getRoot()->update(0.1f);
    EXPECT_EQ(camera.getPosition().to_net_code(), TPoint(0, 0, 5).to_net_code());

    // This moves the controller already in place and also changes the viewport's own points, which
    // is what the next show starts from.
    viewport.set_lookat(TPoint(3, 0, 0), TPoint(0, 1, 0));
    screen->getRoot()->update(0.1f);
    EXPECT_EQ(camera.getPosition().to_net_code(), TPoint(3, 0, 0).to_net_code());
    EXPECT_EQ(camera.getTarget().to_net_code(), TPoint(0, 1, 0).to_net_code());

    // A second show pushes another controller on top of the first. It is built from the viewport's
    // present source, (3, 0, 0), and not from the (0, 0, 5) of the attribute.
    screen->getRoot()->show();
    EXPECT_EQ(camera.getControllerCount(), 2u) << "the controllers of earlier shows stay below";
    screen->getRoot()->update(0.1f);
    EXPECT_EQ(camera.getPosition().to_net_code(), TPoint(3, 0, 0).to_net_code()) << "the new controller starts from the moved eye";
}

TEST_F(ViewportTest, SetLookatBeforeTheFirstShowChangesOnlyThePoints)
{
    // A viewport with no screen, never shown, has no controller to move. set_lookat must cope with
    // that and keep the points, from which the first show then builds the controller.
    auto viewport = std::make_unique<UI::CUIViewport>();
    viewport->set_lookat(TPoint(1, 1, 1), TPoint(2, 2, 2));
    EXPECT_EQ(viewport->getCamera().getControllerCount(), 0u);
    viewport->show();
    viewport->update(0.1f);
    EXPECT_EQ(viewport->getCamera().getPosition().to_net_code(), TPoint(1, 1, 1).to_net_code());
}

TEST_F(ViewportTest, MessagesRunAsLuaWithTheViewportsCameraCurrent)
{
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\" source=\"0 0 5\"/></screen></ui>");
    auto& viewport = control<UI::CUIViewport>("v");
    // The context's camera is the one Lua's get_camera() answers with. send_msg puts the
    // viewport's camera there while the command runs and then restores this one.
    CCamera* before = context->camera;
    viewport.send_msg("get_camera():look_at(TPoint(1, 2, 3), TPoint(0, 2, 0), 0)");
    // No update is needed here, because the script moves the camera itself and not its controller.
    EXPECT_EQ(viewport.getCamera().getPosition().to_net_code(), TPoint(1, 2, 3).to_net_code());
    EXPECT_EQ(context->camera, before) << "the current camera is given back";
    ASSERT_NE(before, nullptr);
    // The camera that was current has not moved, so the command reached the viewport's camera
    // alone.
    EXPECT_NE(before->getPosition().to_net_code(), TPoint(1, 2, 3).to_net_code());
}

TEST_F(ViewportTest, ScriptsReachTheViewportAndTheMeshOfAControl)
{
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\"/><br name=\"plain\"/></screen></ui>");
    // A control that is no mesh and a name that no control bears both give nil, so a script can
    // test the answer in one way.
    game->runScript("probe_mesh = get_mesh_of_control('plain') probe_none = get_mesh_of_control('nobody')");
    EXPECT_EQ(global("probe_mesh"), "nil");
    EXPECT_EQ(global("probe_none"), "nil");
    // With a state on top that is not a screen, the lookup has no current screen to search and
    // warns. The pop below is needed because get_control later searches the screen again.
    game->getStateStack().push(new CDrawingState(drawing));
    game->runScript("get_mesh_of_control('plain')");
    EXPECT_TRUE(warned("The current screen is not found"));
    game->getStateStack().pop();
    auto& viewport = control<UI::CUIViewport>("v");
    // A viewport handed to Lua as its own class.
    luabind::globals(game->getScripter()->getState())["probe_viewport"] = &viewport;
    // The viewport's points change at once, so they can be read without an update.
    game->runScript("probe_viewport:set_lookat(TPoint(7, 0, 0), TPoint(0, 0, 1))");
    EXPECT_EQ(viewport.getSource().to_net_code(), TPoint(7, 0, 0).to_net_code());
    EXPECT_EQ(viewport.getTarget().to_net_code(), TPoint(0, 0, 1).to_net_code());
    // Found by its name, it is a control too.
    game->runScript("get_control('v'):set_lookat(TPoint(5, 0, 0), TPoint(0, 2, 0)) get_control('v'):set_visible(false)");
    // get_control gives Lua an object that has both the viewport's set_lookat and the set_visible
    // shared by controls.
    EXPECT_EQ(viewport.getSource().to_net_code(), TPoint(5, 0, 0).to_net_code());
    EXPECT_FALSE(viewport.isVisible());
}

TEST_F(ViewportTest, ModelCommandsMakeAnimateAndRemoveTheModel)
{
    // The character has to be registered before the screen is shown, because the show runs the
    // model's value, "set militia", and looks the name up.
    registerCharacter();
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\">"
               "<model name=\"m\" value=\"set militia\" color=\"1 0 0 0.5\"/></viewport></screen></ui>");
    auto& model = control<UI::CUIModel>("m");
    EXPECT_EQ(model.getKindName(), "Model");
    ASSERT_NE(model.getInstance(), nullptr) << "the value made the model at show";
    // The colour is packed as alpha, red, green, blue: an alpha of 0.5 times 255 is 127.5, rounded
    // up to 80 in hexadecimal, and a red of 1 is FF.
    EXPECT_EQ(model.getInstance()->getColor(), 0x80FF0000u);
    const CCoreModel& core = model.getInstance()->getCoreModel();
    // "state" is expected to take the first animation of the type, so its id is fetched here to
    // compare with the target cycle.
    const int walk = core.getAnimationType(core.getAnimationTypeId("walk")).animationIds.at(0);

    model.send_msg("state walk 0.5");
    EXPECT_EQ(model.getInstance()->getTargetCycle(), walk);
    model.send_msg("play impact");
    const int action = model.getInstance()->getCurrentActionId();
    // The action is compared by its type and not by its id, so any of the impact animations will
    // do.
    EXPECT_EQ(core.getAnimationTypeOf(action), core.getAnimationTypeId("impact"));

    // A type the model does not have is reported and changes nothing: the walk cycle set above
    // must survive both commands.
    const struct {
        const char* command;
        const char* warning;
    } refused[] = {
        {"play flying_kick", "Model 'militia' has no animations of type 'flying_kick'"},
        {"state swim", "Model 'militia' has no animations of type 'swim'"},
    };
    for (const auto& r : refused) {
        // Cleared before each command, so that a warning left by an earlier one cannot satisfy the
        // check.
        warnings.clear();
        model.send_msg(r.command);
        EXPECT_TRUE(warned(r.warning)) << r.command;
        EXPECT_EQ(model.getInstance()->getTargetCycle(), walk) << r.command;
    }

    warnings.clear();
    // A click tries to play "ui_selected", which this model has no animations for. The warning is
    // the sign that the click got that far.
    model.onInput(UI::INPUT_CLICK, *screen);
    EXPECT_TRUE(warned("Model militia has no animations of type 'ui_selected'"));

    // An unknown name does not keep the old model: the instance is gone and the failed lookup is
    // reported.
    model.send_msg("set nobody");
    EXPECT_EQ(model.getInstance(), nullptr);
    EXPECT_TRUE(warned("getNewModelInstance(nobody)"));
    model.send_msg("play impact");
    EXPECT_EQ(model.getInstance(), nullptr) << "nothing to animate";
    model.send_msg("set militia");
    ASSERT_NE(model.getInstance(), nullptr);
    model.send_msg("set");
    EXPECT_EQ(model.getInstance(), nullptr) << "\"set\" alone removes the model";
    // Commands sent by send_msg are not remembered. After the "set" that removed the model, a new
    // show runs the value attribute again and brings the militia back.
    screen->getRoot()->unloadResources();
    screen->getRoot()->show();
    EXPECT_NE(model.getInstance(), nullptr) << "shown again, the value makes it again";
    screen->getRoot()->unloadResources();
    EXPECT_EQ(model.getInstance(), nullptr);
}

TEST_F(ViewportTest, AClickOnAModelRaisesItsClickEvents)
{
    registerCharacter();
    // The handler's name is the control's name followed by "_on_click". The global starts as nil,
    // so one click gives exactly 1 and a click raised twice would give 2.
    showScreen("<ui><screen name=\"s\"><handler name=\"m_on_click\">model_clicks = (model_clicks or 0) + 1</handler>"
               "<viewport name=\"v\"><model name=\"m\" value=\"set militia\"/></viewport></screen></ui>");
    control<UI::CUIModel>("m").onInput(UI::INPUT_CLICK, *screen);
    EXPECT_EQ(global("model_clicks"), "1");
}

TEST_F(ViewportTest, MissingMeshesAndNamedPointsAreReported)
{
    // Neither mesh name is defined. The controls are still made, only without an instance, and the
    // child asks for a named point of a parent that has no mesh to look in.
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\"><mesh name=\"m\" value=\"no_such_mesh\">"
               "<mesh name=\"child\" named_point=\"top\"/></mesh>"
               "<animated_mesh name=\"a\" value=\"no_such_animated_mesh\"/></viewport></screen></ui>");
    EXPECT_EQ(control<UI::CUIMesh>("m").getInstance(), nullptr);
    EXPECT_EQ(control<UI::CUIMesh>("m").getKindName(), "Mesh");
    EXPECT_EQ(control<UI::CUIAnimatedMesh>("a").getInstance(), nullptr);
    EXPECT_EQ(control<UI::CUIAnimatedMesh>("a").getKindName(), "AnimatedMesh");
    EXPECT_TRUE(warned("AnimatedCoreMesh 'no_such_animated_mesh' is not defined"));
    // Both lookups below fail, so what they leave in these two is not checked.
    TPoint position, direction;
    // The two failures differ. The child's parent is a mesh control, so the point itself is
    // missing, while the parent of "m" is the viewport, which is no mesh at all.
    EXPECT_EQ(UI::findParentNamedPoint(control<UI::CControl>("child"), "top", position, direction),
              UI::ENamedPoint::MISSING);
    EXPECT_TRUE(warned("NamedPoint 'top' not found"));
    EXPECT_EQ(UI::findParentNamedPoint(control<UI::CControl>("m"), "top", position, direction),
              UI::ENamedPoint::NO_MESH_PARENT);
}

TEST_F(ViewportTest, ACharacterIsDrawnInsideTheViewportAndNowhereElse)
{
    registerCharacter();
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\" left=\"50\" top=\"25\" width=\"25\" height=\"50\" "
               "source=\"0 1 3\" target=\"0 0.9 0\" bgcolor=\"0 0 1 1\">"
               "<model name=\"m\" value=\"set militia\"/></viewport></screen></ui>");
    // One update lets the controller move the camera to the source, without which the drawing
    // would not look at the character from there.
    screen->getRoot()->update(0.1f);
    const TPicture frame = drawScreen();
    // The rectangle in pixels: 50 percent plus a width of 25 ends at 3/4 across, and 25 percent
    // plus a height of 50 ends at 3/4 down. Right and bottom lie just outside it.
    const unsigned left = width / 2, right = width * 3 / 4, top = height / 4, bottom = height * 3 / 4;
    size_t character = 0, outside = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x) {
            // Alpha is forced to FF so that only colours count. Outside, anything but black is a
            // stray pixel; inside, anything but the background's blue belongs to the character.
            const uint32_t pixel = frame.at(x, y) | 0xFF000000u;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (!inside)
                outside += pixel != 0xFF000000u ? 1 : 0;
            else
                character += pixel != kViewportBlue ? 1 : 0;
        }
    EXPECT_EQ(outside, 0u) << "nothing outside the viewport";
    EXPECT_GT(character, 500u) << "the character covers part of the viewport";
    // The upper bound catches a viewport filled with something other than its background, which
    // the lower bound alone would let pass.
    EXPECT_LT(character, size_t(right - left) * (bottom - top) / 2) << "the background fills the rest";
    EXPECT_EQ(frame.at(left, top) | 0xFF000000u, kViewportBlue) << "the background reaches the corners";
    EXPECT_EQ(frame.at(right - 1, bottom - 1) | 0xFF000000u, kViewportBlue);
    // Drawing the viewport makes its own camera current for a while. If it were not given back,
    // what is drawn next would be seen from the wrong place.
    EXPECT_EQ(context->camera, previousCamera) << "the camera current before is current again";
}

} // namespace
