// The user interface as scripts reach it: the current screen, screens pushed
// and popped, message boxes, controls and their methods, font descriptions,
// and what each function logs when there is nothing to work on.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "scripting/LuaBindings.h"
#include "ui/UIFixture.h"

namespace {

// Runs script text against a real screen manager and state stack, then checks three sides: the
// text Lua gives back, the C++ objects, and the warnings logged on the way. The fixture registers
// the bindings and loads two screens and a message box, but shows none of them, so a test has to
// push a screen before control lookups can succeed. Lua globals last from one script run to the
// next within a test, and recorded warnings pile up until they are cleared, which is why exact
// comparisons often follow a clear.
class UIBindings : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        loadFile("<ui><screen name=\"menu\"><layer name=\"panel\"><br name=\"field\" value=\"v\"/></layer></screen>"
                 "<screen name=\"next\" cursor=\"none\"/>"
                 "<msgbox name=\"box\"><br name=\"boxed\"/></msgbox></ui>");
    }

    std::string eval(const std::string& expression)
    {
        // tostring turns nil and booleans into text, so every result can be compared as a string.
        // It raises an error when it is given no value at all, which matters for functions that
        // return nothing.
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
    void run(const std::string& code) { EXPECT_TRUE(game->getScripter()->execute(code, "test")) << code; }
    CGameState* top() { return game->getStateStack().top(); }

    CWarningRecorder warnings;
};

TEST_F(UIBindings, WithoutACurrentScreenEachLookupSaysSoAndGivesNothing)
{
    // The extra parentheses around some calls make Lua adjust the result to exactly one value: a
    // function that returns nothing then gives nil, which tostring accepts.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"get_screen()", "nil"},
        {"is_actual_screen('menu')", "false"},
        {"get_control('field')", "nil"},
        {"exist_control('field')", "false"},
        {"(set_focus('field'))", "nil"},
        {"(push_msgbox('box'))", "nil"},
        {"(pop_msgbox())", "nil"},
        {"(reload_screen())", "nil"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the comparison proves one warning per call, neither none nor
        // two.
        warnings.clear();
        EXPECT_EQ(eval(c.code), c.result) << c.code;
        EXPECT_EQ(warnings.all(), std::vector<std::string>{"The current screen is not found"}) << c.code;
    }
    EXPECT_EQ(manager->getMsgBox("box")->getCoveredContainer(), nullptr) << "no box was laid over anything";
}

TEST_F(UIBindings, ScreensArePushedAndPoppedAndTheirControlsFound)
{
    run("push_screen('menu')");
    ASSERT_NE(UI::getCurrentScreen(), nullptr);
    // A screen is itself a game state, so the pushed screen and the top of the stack are the same
    // object.
    EXPECT_EQ(top(), UI::getCurrentScreen());
    EXPECT_EQ(eval("is_actual_screen('menu')"), "true");
    EXPECT_EQ(eval("get_screen():get_control('field'):get_value()"), "v");
    EXPECT_EQ(eval("get_control('field'):get_value()"), "v");
    // "panel" is a layer, so the lookup by name finds containers too, not just the controls inside
    // them.
    EXPECT_EQ(eval("exist_control('panel')"), "true");
    EXPECT_EQ(eval("is_screen_defined('next')"), "true");
    EXPECT_EQ(eval("is_screen_defined('nowhere')"), "false");
    EXPECT_TRUE(warnings.all().empty());

    EXPECT_EQ(eval("get_control('nowhere')"), "nil");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"The control nowhere not found in the actual screen"});
    warnings.clear();
    EXPECT_EQ(eval("exist_control('nowhere')"), "false");
    EXPECT_TRUE(warnings.all().empty()) << "exist_control logs only a missing screen";

    run("push_screen('nowhere')");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"ScreenManager: screen 'nowhere' not defined"});
    run("push_screen('next')");
    // The failed push before left "menu" in place, so "next" lies directly on it and a single pop
    // brings "menu" back.
    EXPECT_EQ(eval("is_actual_screen('next')"), "true");
    run("pop_screen()");
    EXPECT_EQ(eval("is_actual_screen('menu')"), "true");

    warnings.clear();
    run("reload_screen()");
    EXPECT_TRUE(warnings.any("Screen 'menu' not found in reload function")) << "the game's screens file lacks it";
    EXPECT_EQ(eval("get_control('field'):get_value()"), "v") << "the screen keeps what it showed";
}

TEST_F(UIBindings, PopScreenLeavesThePlayingStateAlone)
{
    // The state is a CSequencerTestState that is given the name "playing"; pop_screen refuses
    // without a CPlayingState on top.
    game->getStateStack().push(new CSequencerTestState("playing"));
    run("pop_screen()");
    EXPECT_STREQ(top()->getName(), "playing");
    EXPECT_TRUE(warnings.any("pop_screen while playing game?"));
}

TEST_F(UIBindings, AMessageBoxIsTheActualScreenUntilPopped)
{
    run("push_screen('menu')");
    run("push_msgbox('box')");
    EXPECT_EQ(eval("is_actual_screen('menu')"), "false");
    EXPECT_EQ(eval("is_actual_screen('box')"), "true");
    // While the box is up, lookups search the box and not the screen beneath it: "boxed" is found
    // and "field" is not.
    EXPECT_EQ(eval("exist_control('boxed')"), "true");
    EXPECT_EQ(eval("exist_control('field')"), "false");
    EXPECT_TRUE(manager->getMsgBox("box")->isVisible());
    run("pop_msgbox()");
    EXPECT_EQ(eval("is_actual_screen('menu')"), "true");
    run("pop_msgbox()");
    EXPECT_EQ(eval("is_actual_screen('menu')"), "true") << "a second pop changes nothing";
    EXPECT_TRUE(warnings.all().empty());
    run("push_msgbox('nobox')");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"ScreenManager: msgbox 'nobox' not defined"});
}

// A box shown already, on top or beneath another, is not shown again: it
// would cover itself and each frame would go round the covers.
TEST_F(UIBindings, AMessageBoxShownAlreadyIsNotShownAgain)
{
    // Adds to what the fixture loaded: "box" stays defined beside "other".
    loadFile("<ui><msgbox name=\"other\"/></ui>");
    // The first row has "box" on top when it is pushed again, the second has it beneath "other".
    // In both the refused push must leave the top as it was.
    const struct {
        const char* shown;
        const char* top;
    } cases[] = {{"push_msgbox('box')", "box"}, {"push_msgbox('box') push_msgbox('other')", "other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        run("push_screen('menu')");
        run(c.shown);
        warnings.clear();
        run("push_msgbox('box')");
        EXPECT_EQ(warnings.all(), std::vector<std::string>{"push_msgbox: msgbox 'box' is shown already"});
        // Runs an update after the refused push, so that a loop among the covers would show here
        // and not go unnoticed.
        updateStack();
        EXPECT_EQ(eval(std::string("is_actual_screen('") + c.top + "')"), "true") << "the top stays";
        // Two pops serve both rows: the first row has only one box, and the spare pop changes
        // nothing. Popping the screen afterwards lets the next row push "menu" afresh.
        run("pop_msgbox() pop_msgbox()");
        EXPECT_EQ(eval("is_actual_screen('menu')"), "true");
        run("pop_screen()");
    }
}

// A message box another file defines again leaves the first in place: a
// screen may be showing it. (The boot reads its own file again quietly.)
TEST_F(UIBindings, AMessageBoxDefinedAgainKeepsTheFirst)
{
    run("push_screen('menu') push_msgbox('box')");
    // Both definitions carry the same name, so only the address tells which one the manager holds.
    const UI::CContainer* first = manager->getMsgBox("box");
    std::istringstream other("<ui><msgbox name=\"box\"><br name=\"other\"/></msgbox></ui>");
    manager->loadScreens(other, "other.xml");
    EXPECT_EQ(warnings.all(),
              std::vector<std::string>{"ScreenManager: msgbox 'box' is already defined; the first is kept"});
    EXPECT_EQ(manager->getMsgBox("box"), first);
    updateStack();
    // "boxed" belongs to the first definition alone; the second has "other" in its place.
    EXPECT_EQ(eval("exist_control('boxed')"), "true");
    run("pop_msgbox()");
    EXPECT_EQ(eval("is_actual_screen('menu')"), "true");
}

TEST_F(UIBindings, ThePlayingStateOnTopTakesTheInGameScreens)
{
    loadFile("<ui><screen name=\"hud\" resources=\"game\"><br name=\"gauge\"/></screen>"
             "<screen name=\"pause\" resources=\"game\"/></ui>");
    run("set_ui_game('hud') show_game_options('pause')");
    EXPECT_EQ(eval("get_ui_game()"), "nil") << "no playing state on top: nothing happens";
    EXPECT_TRUE(warnings.all().empty());

    // The lower state is created with RESOURCES_GAME, to go with the resources="game" of both
    // screens.
    game->getStateStack().push(new CSequencerTestState("level", ScreenManager::RESOURCES_GAME));
    auto* playing = new CPlayingState("data/Levels/demo/", "");
    game->getStateStack().push(playing);
    // The same call as above takes effect now that a CPlayingState is on top, and "hud" becomes
    // the actual screen without a push_screen.
    run("set_ui_game('hud')");
    EXPECT_EQ(eval("get_ui_game():get_control('gauge'):get_value()"), "");
    EXPECT_EQ(eval("is_actual_screen('hud')"), "true");
    run("show_game_options('pause')");
    EXPECT_EQ(eval("is_actual_screen('pause')"), "true");
    // The options screen is the actual one now, while get_ui_game still gives "hud", so the two
    // differ.
    EXPECT_EQ(eval("get_ui_game() == get_screen()"), "false");
    run("hide_game_options()");
    EXPECT_EQ(playing->getOptionsScreen(), nullptr);
    EXPECT_EQ(eval("is_actual_screen('hud')"), "true");
    run("set_ui_game('')");
    EXPECT_EQ(eval("get_ui_game()"), "nil");
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(UIBindings, ControlMethodsReachTheControl)
{
    run("push_screen('menu')");
    // c is a Lua global, so the later runs, each a chunk of its own, work on the same control.
    run("c = get_control('field')");
    UI::CControl& field = *UI::getCurrentScreen()->get_control("field");
    run("c:set_values('sent')");
    EXPECT_EQ(field.get_value(), "sent") << "a single text goes to send_msg";
    run("list = VStrings() list:push_back('x') c:set_values(list)");
    EXPECT_EQ(field.get_value(), "sent") << "a list goes to set_values, which the base ignores";
    run("c:send_msg('again') c:set_visible(false) c:set_enabled(false) c:set_interactive(true)");
    EXPECT_EQ(field.get_value(), "again");
    EXPECT_FALSE(field.isVisible());
    EXPECT_EQ(eval("c:get_visible()"), "false");
    EXPECT_FALSE(field.isEnabled());
    EXPECT_TRUE(field.isInteractive());
    run("c:set_effect('fade')");
    // The call passes only a name, so the half second comes from the definition of the effect
    // "fade".
    EXPECT_FLOAT_EQ(field.getDelay(), 0.5f);
    run("c:set_color(TColor(0, 1, 0, 0.5))");
    EXPECT_FLOAT_EQ(field.getColour().g, 1.0f);
    run("c:set_font(CUIFont('title', 0.03, TColor(1, 0, 0, 0.25)))");
    EXPECT_EQ(field.getFontName(), "title");
    EXPECT_FLOAT_EQ(field.getFontSize(), 0.03f);
    // The alpha of the font's colour becomes the base alpha: 0.25 here, although set_color passed
    // 0.5 just before.
    EXPECT_FLOAT_EQ(field.getBaseAlpha(), 0.25f);
    // The second way to make a font: an empty one filled by create must reach the control just as
    // the constructor's arguments did.
    run("f = CUIFont() f:create('small', 0.01, TColor(0, 0, 1, 1)) c:set_font(f)");
    EXPECT_EQ(field.getFontName(), "small");
    EXPECT_FLOAT_EQ(field.getFontSize(), 0.01f);
    run("c:set_variable('ui_saved') c:save()");
    // save writes the control's value to the Lua global named by set_variable; the value is still
    // the "again" sent above.
    EXPECT_EQ(global("ui_saved"), "again");
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(UIBindings, TheEventControlNameAndTheFocusComeFromTheScreen)
{
    // The handler is tied to its control by name: "box" followed by "_on_click" runs for a click
    // on "box".
    loadFile("<ui><screen name=\"typed\"><handler name=\"box_on_click\">clicked = "
             "get_screen():get_control_event_name()</handler><br name=\"box\"/>"
             "</screen></ui>");
    run("push_screen('typed')");
    UI::CScreen& shown = *UI::getCurrentScreen();
    // The event is fired straight from C++, with no mouse input, and the handler has run by the
    // time the call returns.
    shown.fireEvent(shown.get_control("box"), UI::UI_EVENT_CLICK);
    EXPECT_EQ(global("clicked"), "box");
    run("set_focus('box')");
    EXPECT_EQ(shown.getRoot()->getHotChild(), shown.get_control("box"));
}

TEST_F(UIBindings, ColoursAndUserInformation)
{
    // A float holds 0.89 only to within about 3e-8, while Lua's literal is a double, so an exact
    // comparison would fail; 1e-6 leaves room for that.
    EXPECT_EQ(eval("math.abs(get_messages_color().g - 0.89) < 1e-6"), "true");
    std::vector<std::string> told;
    // The handler takes a plain function pointer, so the lambda captures nothing and reaches the
    // list through the user argument.
    setUserInfoHandler(
        [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
        &told);
    // The text holds printf marks on purpose: used as a format, it would ask for arguments that
    // nobody passed.
    run("info_user('100% %s %d')");
    // Unset before the test ends, since the handler holds the address of the local list.
    setUserInfoHandler(nullptr, nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"100% %s %d"}) << "shown as it stands";
}

// The start-up script opens the title screen when the screens define one,
// and the demo otherwise or when asked for it; what it calls on the way is
// stood in for.
TEST_F(UIBindings, StartUpOpensTheTitleScreenUnlessTheDemoIsAsked)
{
    // The row without a title screen has to come first: screens stay defined once loaded, so after
    // the second row "title" would be found.
    const struct {
        bool title;
        const char* before;
        bool demo;
    } cases[] = {{false, "", true}, {true, "", false}, {true, "start_demo = true", true}};
    for (const auto& c : cases) {
        if (c.title)
            loadFile("<ui><screen name=\"title\" allow_reload=\"1\"/></ui>");
        // The rows share one Lua state, so globals left by the run before are cleared.
        // net_start_server merely notes its folder, and started reads "nil" when no demo was
        // opened.
        run("startup_done = nil demo_started = nil title_shown = nil start_demo = nil started = nil "
            "function g_set() end function reload_core_lib() end "
            "function net_start_server(folder) started = folder end");
        // Comes after the clearing, which would otherwise wipe the start_demo that the last row
        // sets.
        run(c.before);
        game->getScripter()->runFile("data/init.lua");
        EXPECT_EQ(global("started"), c.demo ? "data/Levels/demo/" : "nil") << c.before;
        // Gives null when the top is not a screen, so a row that opens the demo compares false
        // with false.
        UI::CScreen* pushed = dynamic_cast<UI::CScreen*>(top());
        EXPECT_EQ(pushed && pushed->getScreenName() == "title", !c.demo) << c.before;
        // Takes the title screen off again; left on the stack, it would make the next row, which
        // expects the demo, fail.
        if (pushed)
            game->getStateStack().pop();
    }
}

} // namespace
