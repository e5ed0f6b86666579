// Sliders as menu scripts reach them: the number read and set, and a slider
// of the current screen found by name.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/GameStateStack.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Container.h"
#include "ui/FloatSlider.h"
#include "ui/Screen.h"

namespace {

// The screen the player sees now: the top game state when it is a screen.
UI::CScreen* currentScreen()
{
    CGame* game = CGame::instance();
    CGameState* top = game ? game->getStateStack().top() : nullptr;
    return dynamic_cast<UI::CScreen*>(top);
}

// nil for a name that is missing or names no slider.
UI::CFloatSlider* getControlSlider(const std::string& name)
{
    UI::CScreen* screen = currentScreen();
    if (!screen || !screen->getRoot()) {
        logWarning("The current screen is not found");
        return nullptr;
    }
    return dynamic_cast<UI::CFloatSlider*>(screen->getRoot()->findControl(name));
}

// The control class, by name only, so that sliders can name it as their base.
void register_bare_control_class(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<UI::CControl>("CControl")];
}

} // namespace

void register_ui_slider_bindings(lua_State* L)
{
    register_bare_control_class(L);
    using namespace luabind;
    module(L)[
        class_<UI::CFloatSlider, UI::CControl>("CFloatSlider")
            .def(consoleWord("get_current_value"), &UI::CFloatSlider::get_current_value)
            .def(consoleWord("set_current_value"), &UI::CFloatSlider::setCurrentValue)
    ];
    defineFunction(L, "get_control_slider", &getControlSlider);
}
