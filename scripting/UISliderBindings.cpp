// Sliders as menu scripts reach them: the number read and set, and a slider
// of the current screen found by name.
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UIControlLookup.h"
#include "ui/FloatSlider.h"

void register_ui_slider_bindings(lua_State* L)
{
    using namespace luabind;
    // Its methods are no console words.
    module(L)[
        class_<UI::CFloatSlider, UI::CControl>("CFloatSlider")
            .def("get_current_value", &UI::CFloatSlider::get_current_value)
            .def("set_current_value", &UI::CFloatSlider::setCurrentValue)
    ];
    defineFunction(L, "get_control_slider", &currentScreenControl<UI::CFloatSlider>);
}
