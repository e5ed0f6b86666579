// Lists as menu scripts reach them: the selected row read and set, and a
// list of the current screen found by name.
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UIControlLookup.h"
#include "ui/Listbox.h"

void register_ui_listbox_bindings(lua_State* L)
{
    using namespace luabind;
    // Its methods are no console words.
    module(L)[
        class_<UI::CListbox, UI::CControl>("CListbox")
            .def("get_index_selected", &UI::CListbox::get_index_selected)
            .def("get_string_selected", &UI::CListbox::get_string_selected)
            .def("selected_item", &UI::CListbox::selected_item)
    ];
    defineFunction(L, "get_control_listbox", &currentScreenControl<UI::CListbox>);
}
