// The 3D viewports of screens as scripts reach them, and the static mesh a
// control of the current screen shows.
#include "engine/StaticMeshes/MeshInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UIControlLookup.h"
#include "ui/UIObject3D.h"
#include "ui/UIViewport.h"

namespace {

// Nil for a missing screen (reported), a missing control and a control that
// shows no static mesh.
CMeshInstance* getMeshOfControl(const std::string& name)
{
    UI::CUIMesh* mesh = currentScreenControl<UI::CUIMesh>(name);
    return mesh ? mesh->getInstance() : nullptr;
}

} // namespace

void register_ui_viewport_bindings(lua_State* L)
{
    using namespace luabind;
    // A control first: get_control hands the viewport over as its own class,
    // which keeps the control's methods.
    module(L)[class_<UI::CUIViewport, UI::CControl>("CUIViewport").def("set_lookat", &UI::CUIViewport::set_lookat)];
    defineFunction(L, "get_mesh_of_control", &getMeshOfControl);
}
