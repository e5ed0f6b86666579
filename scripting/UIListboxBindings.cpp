// Lists as menu scripts reach them: the selected row read and set, and a
// list of the current screen found by name.
#include "engine/support/Log.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Listbox.h"
#include "ui/Screen.h"

namespace {

// nil for a name that is missing or names no list.
UI::CListbox* getControlListbox(const std::string& name)
{
    UI::CScreen* screen = UI::getCurrentScreen();
    if (!screen || !screen->getRoot()) {
        logWarning("The current screen is not found");
        return nullptr;
    }
    return dynamic_cast<UI::CListbox*>(screen->get_control(name));
}

} // namespace

void register_ui_listbox_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<UI::CListbox, UI::CControl>("CListbox")
            .def(consoleWord("get_index_selected"), &UI::CListbox::get_index_selected)
            .def(consoleWord("get_string_selected"), &UI::CListbox::get_string_selected)
            .def(consoleWord("selected_item"), &UI::CListbox::selected_item)
    ];
    defineFunction(L, "get_control_listbox", &getControlListbox);
}
