// Lists as menu scripts reach them: the selected row read and set, and a
// list of the current screen found by name.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/GameStateStack.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Listbox.h"
#include "ui/Screen.h"

namespace {

// The screen the player sees now: the top game state when it is a screen.
UI::CScreen* currentScreen()
{
    CGame* game = CGame::instance();
    CGameState* top = game ? game->getStateStack().top() : nullptr;
    return dynamic_cast<UI::CScreen*>(top);
}

// nil for a name that is missing or names no list.
UI::CListbox* getControlListbox(const std::string& name)
{
    UI::CScreen* screen = currentScreen();
    if (!screen || !screen->getRoot()) {
        logWarning("The current screen is not found");
        return nullptr;
    }
    return dynamic_cast<UI::CListbox*>(screen->getRoot()->findControl(name));
}

// The control class, by name only, so that lists can name it as their base.
void register_bare_control_class(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<UI::CControl>("CControl")];
}

} // namespace

void register_ui_listbox_bindings(lua_State* L)
{
    register_bare_control_class(L);
    using namespace luabind;
    module(L)[
        class_<UI::CListbox, UI::CControl>("CListbox")
            .def(consoleWord("get_index_selected"), &UI::CListbox::get_index_selected)
            .def(consoleWord("get_string_selected"), &UI::CListbox::get_string_selected)
            .def(consoleWord("selected_item"), &UI::CListbox::selected_item)
    ];
    defineFunction(L, "get_control_listbox", &getControlListbox);
}
