// The user interface as menu and in-game scripts reach it: the screens on the
// state stack and the in-game screens of the playing state, message boxes over
// the current screen, its controls, font descriptions, the messages colour and
// the user-information channel.

#include "engine/Engine/FontManager.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/script/NetworkSandbox.h"
#include "game/states/PlayingState.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

namespace {

// Gives scripts their hold on the interface through small functions that first look up what they
// act on and do nothing, or return nil, false or a default, when it is missing. Three lookups feed
// the rest: screenManager for screens and boxes by name, currentScreen for what is shown now, and
// playingOnTop for the in-game screens. No state is kept here; the state stack, the screen manager
// and the screens hold it. register_ui_bindings puts the functions under their Lua names and then
// registers the screen, control and font classes.
ScreenManager* screenManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getScreens() : nullptr;
}

// The current screen, or null after the warning.
UI::CScreen* currentScreen()
{
    UI::CScreen* screen = UI::getCurrentScreen();
    if (!screen)
        logWarning("The current screen is not found");
    return screen;
}

// Null when the top state is of another class, and also when there is no top, since dynamic_cast
// of a null pointer gives null. A playing state lower in the stack is not looked for.
CPlayingState* playingOnTop()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return dynamic_cast<CPlayingState*>(top);
}

UI::CScreen* getScreen()
{
    return currentScreen();
}

// False without a current screen, and then currentScreen has logged its warning too.
bool isActualScreen(const std::string& name)
{
    UI::CScreen* screen = currentScreen();
    return screen && screen->getScreenName() == name;
}

// Asks the screen manager only: no screen is created and nothing is logged, so a script can test a
// name before push_screen.
bool isScreenDefined(const std::string& name)
{
    ScreenManager* screens = screenManager();
    return screens && screens->hasScreen(name);
}

void pushScreen(const std::string& name)
{
    ScreenManager* screens = screenManager();
    // A missing screen manager and a name that yields no screen both end in null here, so a null
    // state never reaches the stack.
    if (UI::CScreen* screen = screens ? screens->createScreen(name) : nullptr)
        CGame::instance()->getStateStack().push(screen);
}

void popScreen()
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    // The playing state is recognised by its name and is left on the stack, so a stray pop_screen
    // from an in-game script cannot end the game.
    if (stack.top() && std::string(stack.top()->getName()) == "playing") {
        logWarning("pop_screen while playing game?");
        return;
    }
    stack.pop();
}

void reloadScreen()
{
    UI::CScreen* screen = currentScreen();
    ScreenManager* screens = screenManager();
    // The screen is handed over together with its own name; nothing is pushed or popped here, so
    // its place in the stack stays the same.
    if (screen && screens)
        screens->reloadScreen(screen->getScreenName(), *screen);
}

void pushMsgBox(const std::string& name)
{
    ScreenManager* screens = screenManager();
    UI::CContainer* box = screens ? screens->getMsgBox(name) : nullptr;
    // A missing box ends the call without a warning, while a missing screen is reported by
    // currentScreen.
    if (!box)
        return;
    // Looked up before the box is touched: without a screen to hold it, the box is neither loaded
    // nor shown.
    UI::CScreen* screen = currentScreen();
    if (!screen)
        return;
    // A box shown already would come to cover itself, and every frame would
    // go round that loop of covers.
    if (box->getCoveredContainer()) {
        logWarning("push_msgbox: msgbox '%s' is shown already", name.c_str());
        return;
    }
    // Reached only when box and screen exist and the box covers nothing yet. Resources are loaded
    // before the box is shown, and the screen takes it last.
    box->loadResources();
    box->show();
    screen->pushMsgBox(*box);
}

void popMsgBox()
{
    if (UI::CScreen* screen = currentScreen())
        screen->popMsgBox();
}

// Works only while the playing state is on top; with another state pushed over it the call does
// nothing.
void setUiGame(const std::string& name)
{
    if (CPlayingState* playing = playingOnTop())
        playing->showGameUI(name);
}

// Nil unless the playing state is on top, so scripts must test the result before using it.
UI::CScreen* getUiGame()
{
    CPlayingState* playing = playingOnTop();
    return playing ? playing->getGameScreen() : nullptr;
}

void showGameOptions(const std::string& name)
{
    if (CPlayingState* playing = playingOnTop())
        playing->showGameOptions(name);
}

void hideGameOptions()
{
    // Goes through showGameOptions, so the same condition holds: nothing happens unless the
    // playing state is on top.
    showGameOptions("");
}

// Nil has two causes, each with its own warning: no current screen, or no control of that name in
// it.
UI::CControl* getControl(const std::string& name)
{
    UI::CScreen* screen = currentScreen();
    if (!screen)
        return nullptr;
    UI::CControl* control = screen->get_control(name);
    if (!control)
        logWarning("The control %s not found in the actual screen", name.c_str());
    return control;
}

// A missing control is an ordinary answer here and is not logged, unlike in get_control; a missing
// screen still is.
bool existControl(const std::string& name)
{
    UI::CScreen* screen = currentScreen();
    return screen && screen->get_control(name);
}

void setFocus(const std::string& name)
{
    if (UI::CScreen* screen = currentScreen())
        screen->setFocus(name);
}

TColor getMessagesColor()
{
    ScreenManager* screens = screenManager();
    // The fixed colour stands in when there is no engine or no screen manager, so the caller
    // always gets a colour.
    return screens ? screens->getMessagesColor() : TColor(0.98f, 0.89f, 0.65f, 1.0f);
}

// The text is shown as it stands, whatever conversion characters it holds.
void infoUser(const std::string& text)
{
    logUserInfo("%s", text.c_str());
}

// The string form of set_values: it does just what send_msg does. A VStrings goes to setValuesList
// instead, under the same Lua name.
void setValuesText(UI::CControl& control, const std::string& text)
{
    control.send_msg(text);
}

void setValuesList(UI::CControl& control, const VStrings& values)
{
    control.set_values(values);
}

void createFont(CUIFont& font, const std::string& name, float size, const TColor& colour)
{
    // Replaces the whole font object in place, so nothing of its earlier name, size or colour is
    // carried over.
    font = CUIFont(name, size, colour);
}

// A control's variable is a setting of the game: chosen and saved only by
// the game's own code.
void saveControl(UI::CControl& control, lua_State* L)
{
    // Must precede the save, or a refused caller would already have written the setting.
    CNetworkSandbox::refuseNetworkCaller(L, "save");
    control.save();
}

void setControlVariable(UI::CControl& control, const std::string& name, lua_State* L)
{
    // Checked first for the same reason: the variable named here decides which setting a later
    // save concerns.
    CNetworkSandbox::refuseNetworkCaller(L, "set_variable");
    control.set_variable(name);
}

} // namespace

void register_ui_bindings(lua_State* L)
{
    using namespace luabind;
    defineFunction(L, "get_screen", &getScreen);
    defineFunction(L, "is_actual_screen", &isActualScreen);
    defineFunction(L, "is_screen_defined", &isScreenDefined);
    defineFunction(L, "push_screen", &pushScreen);
    defineFunction(L, "pop_screen", &popScreen);
    defineFunction(L, "reload_screen", &reloadScreen);
    defineFunction(L, "push_msgbox", &pushMsgBox);
    defineFunction(L, "pop_msgbox", &popMsgBox);
    defineFunction(L, "set_ui_game", &setUiGame);
    defineFunction(L, "get_ui_game", &getUiGame);
    defineFunction(L, "show_game_options", &showGameOptions);
    defineFunction(L, "hide_game_options", &hideGameOptions);
    defineFunction(L, "get_control", &getControl);
    defineFunction(L, "exist_control", &existControl);
    defineFunction(L, "set_focus", &setFocus);
    defineFunction(L, "get_messages_color", &getMessagesColor);
    defineFunction(L, "info_user", &infoUser);
    // The interface classes' methods are no console words.
    module(L)[
        class_<UI::CScreen>("CScreen")
            .def("get_control", &UI::CScreen::get_control)
            .def("get_control_event_name", &UI::CScreen::get_control_event_name),
        class_<UI::CControl>("CControl")
            .def("set_enabled", &UI::CControl::set_enabled)
            .def("set_visible", &UI::CControl::setVisible)
            .def("get_visible", &UI::CControl::isVisible)
            .def("set_interactive", &UI::CControl::set_interactive)
            .def("set_font", &UI::CControl::set_font)
            .def("save", &saveControl)
            .def("set_values", &setValuesList)
            .def("set_values", &setValuesText)
            .def("send_msg", &UI::CControl::send_msg)
            .def("get_value", &UI::CControl::get_value)
            .def("set_variable", &setControlVariable)
            .def("set_effect", &UI::CControl::set_effect)
            .def("set_color", &UI::CControl::set_color),
        class_<CUIFont>("CUIFont")
            .def(constructor<>())
            .def(constructor<const std::string&, float, const TColor&>())
            .def("create", &createFont)
    ];
}
