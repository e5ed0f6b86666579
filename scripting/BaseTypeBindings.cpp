// The value types every other step passes across, and the base of placed
// objects. Their members are no console words, except CSpatialElem's.
#include "scripting/LuaBindings.h"

#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"
#include "engine/math/SpatialElem.h"
#include "engine/math/WorldBounds.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "scripting/BindingWords.h"

#include <luabind/operator.hpp>

namespace {

// Values, not references into the object: a script changing the point must
// not move the object behind its back.
TPoint getPosition(const CSpatialElem& element)
{
    return element.get_position();
}

float getYaw(const CSpatialElem& element)
{
    return element.get_yaw();
}

// A place outside the world is refused: the object stays where it is.
void setPosition(CSpatialElem& element, const TPoint& position)
{
    if (!isWorldPosition(position)) {
        logWarning("set_position: refusing %s, outside the world", position.to_net_code().c_str());
        return;
    }
    element.set_position(position);
}

// Scripts pass three plain numbers here, where set_position takes a point; they are packed into
// one TPoint in x, y, z order.
void setRotation(CSpatialElem& element, float x, float y, float z)
{
    element.set_rotation(TPoint(x, y, z));
}

// Indices start at 0, unlike Lua's own tables: in a list of three strings, 0 to 2 are valid, and 3
// or -1 logs a warning and gives an empty string, so a script cannot tell a bad index from an
// empty entry by the result alone.
std::string getString(const VStrings& list, int index)
{
    if (index < 0 || size_t(index) >= list.size()) {
        logWarning("Trying to get a string out of range ( %d )", index);
        return std::string();
    }
    return list[size_t(index)];
}

int getSize(const VStrings& list)
{
    return int(list.size());
}

// The strings of a list live outside the Lua state and its memory limit:
// a list that scripts grow holds at most this many, of this many bytes in all.
constexpr size_t kMaxScriptListEntries = 16384;
constexpr size_t kMaxScriptListBytes = size_t(16) << 20;

// The total is summed afresh on each call, so no counter has to be kept in step with the list, at
// the cost of a walk over all its entries. A refusal leaves the list as it was and is reported
// only in the log.
void pushBack(VStrings& list, const std::string& text)
{
    size_t bytes = text.size();
    for (const std::string& entry : list)
        bytes += entry.size();
    // The count is taken before the push and the bytes already include the new text, hence >= for
    // one and > for the other: entry 16384 is accepted and the next refused, while a total of
    // exactly 16777216 bytes still fits.
    if (list.size() >= kMaxScriptListEntries || bytes > kMaxScriptListBytes) {
        logWarning("VStrings: push_back of %zu bytes refused: a list holds at most %zu strings of %zu bytes in all",
                   text.size(), kMaxScriptListEntries, kMaxScriptListBytes);
        return;
    }
    list.push_back(text);
}

void clearList(VStrings& list)
{
    list.clear();
}

// luabind supplies the lua_State itself, so scripts call get_strings without arguments and use the
// result directly in a generic for.
luabind::object getStrings(const VStrings& list, lua_State* L)
{
    return makeListIterator(list, L);
}

luabind::object getInts(const VInts& list, lua_State* L)
{
    return makeListIterator(list, L);
}

} // namespace

// The arguments that the for loop passes are ignored, since the position lives in upvalue 2; an
// iterator therefore serves one pass. Past the last entry the table gives nil, and returning no
// value ends the loop. The position is not advanced then, so a further call ends the same way.
int nextListElement(lua_State* L)
{
    const lua_Integer position = lua_tointeger(L, lua_upvalueindex(2)) + 1;
    lua_rawgeti(L, lua_upvalueindex(1), int(position));
    if (lua_isnil(L, -1))
        return 0;
    // The element stays on the stack beneath the new position; lua_replace pops that position into
    // the upvalue, which leaves the element on top as the one result. For the first entry the
    // upvalue goes from 0 to 1.
    lua_pushinteger(L, position);
    lua_replace(L, lua_upvalueindex(2));
    return 1;
}

void register_base_type_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<TPoint>("TPoint")
            .def(constructor<>())
            .def(constructor<const TPoint&>())
            .def(constructor<float, float, float>())
            .def_readwrite("x", &TPoint::x)
            .def_readwrite("y", &TPoint::y)
            .def_readwrite("z", &TPoint::z)
            .def(const_self + other<const TPoint&>())
            .def(const_self - other<const TPoint&>())
            .def(const_self * other<const TPoint&>())
            .def(const_self * other<float>())
            .def(const_self / other<float>())
            .def("normalize", &TPoint::normalize)
            .def("length", &TPoint::length)
            .def("distance", &TPoint::distance)
            .def("distancexz", &TPoint::distancexz)
            .def("to_net_code", &TPoint::to_net_code),
        class_<TMatrix>("TMatrix")
            .def(constructor<>())
            .def("set", &TMatrix::set)
            .def("get", &TMatrix::get),
        class_<TColor>("TColor")
            .def(constructor<>())
            .def(constructor<const TColor&>())
            .def(constructor<float, float, float, float>())
            .def_readwrite("r", &TColor::r)
            .def_readwrite("g", &TColor::g)
            .def_readwrite("b", &TColor::b)
            .def_readwrite("a", &TColor::a)
    ];
    // luabind needs a base class registered before a class that names it as its base, so this step
    // must run before the one that registers CAnimatedMeshInstance.
    module(L)[
        class_<CSpatialElem>("CSpatialElem")
            .def(constructor<>())
            .def(consoleWord("get_position"), &getPosition)
            .def(consoleWord("set_position"), &setPosition)
            .def(consoleWord("get_yaw"), &getYaw)
            .def(consoleWord("set_yaw"), &CSpatialElem::set_yaw)
            .def(consoleWord("set_rotation"), &setRotation)
    ];
    // VInts offers scripts no way to add entries, so only VStrings needs the limits that pushBack
    // keeps.
    module(L)[
        class_<VStrings>("VStrings")
            .def(constructor<>())
            .def("get_strings", &getStrings)
            .def("get_string", &getString)
            .def("size", &getSize)
            .def("push_back", &pushBack)
            .def("clear", &clearList),
        class_<VInts>("VInts")
            .def(constructor<>())
            .def("get_ints", &getInts)
    ];
}
