// The formators as scripts make them, and as saved games rebuild them from
// the text a squadron's status holds. A factory hands back a formator that
// Lua owns until the script gives it to a squadron, which deletes it. A scale
// that is not finite would put every unit nowhere: refused with a warning,
// nil.
#include <cmath>

#include "engine/support/Log.h"
#include "game/army/Squadron.h"
#include "game/orders/Formator.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

bool isUsableScale(float scale, const char* function)
{
    if (std::isfinite(scale))
        return true;
    logWarning("Formator: %s with a scale that is not finite gives no formator", function);
    return false;
}

std::unique_ptr<CFormator> newBoxFormator(int columns, float scale)
{
    if (!isUsableScale(scale, "new_box_formator"))
        return nullptr;
    return std::make_unique<CBoxFormator>(columns, scale);
}

std::unique_ptr<CFormator> newCircleFormator(float scale)
{
    if (!isUsableScale(scale, "new_circle_formator"))
        return nullptr;
    return std::make_unique<CCircleFormator>(scale);
}

std::unique_ptr<CFormator> newFreezeFormator(CSquadron& squadron)
{
    return std::make_unique<CFreezeFormator>(squadron);
}

std::unique_ptr<CFormator> newTriangleFormator(float scale)
{
    if (!isUsableScale(scale, "new_triangle_formator"))
        return nullptr;
    return std::make_unique<CTriangleFormator>(scale);
}

} // namespace

void register_formator_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<CFormator>("CFormator")];
    defineFunction(L, "new_box_formator", &newBoxFormator);
    defineFunction(L, "new_circle_formator", &newCircleFormator);
    defineFunction(L, "new_freeze_formator", &newFreezeFormator);
    defineFunction(L, "new_triangle_formator", &newTriangleFormator);
}
