#pragma once
// Whole numbers from scripts. luabind hands a Lua number to an int parameter
// through lua_tointeger and a cast, so 2^32 + 7 names unit 7 and a huge or NaN
// number is undefined. Here a number that no int holds (beyond int's range,
// or not a number) matches no overload: the call fails with luabind's error,
// which names the function, and the game goes on. Fractions are cut toward
// zero, as before.
#include <luabind/luabind.hpp>

namespace luabind {

struct whole_number_converter {
    using is_native = boost::mpl::true_;
    using value_type = int;
    using param_type = int;

    static bool fits(double number) { return number > -2147483649.0 && number < 2147483648.0; }

    int consumed_args() const { return 1; }
    template <class U>
    void converter_postcall(lua_State*, U const&, int)
    {
    }

    static int compute_score(lua_State* L, int index)
    {
        return lua_type(L, index) == LUA_TNUMBER && fits(lua_tonumber(L, index)) ? 0 : -1;
    }
    int from(lua_State* L, int index) { return static_cast<int>(lua_tonumber(L, index)); }
    void to(lua_State* L, int value) { lua_pushinteger(L, value); }

    int match(lua_State* L, detail::by_value<int>, int index) { return compute_score(L, index); }
    int match(lua_State* L, detail::by_value<int const>, int index) { return compute_score(L, index); }
    int match(lua_State* L, detail::by_const_reference<int>, int index) { return compute_score(L, index); }
    int apply(lua_State* L, detail::by_value<int>, int index) { return from(L, index); }
    int apply(lua_State* L, detail::by_value<int const>, int index) { return from(L, index); }
    int apply(lua_State* L, detail::by_const_reference<int>, int index) { return from(L, index); }
    void apply(lua_State* L, int value) { to(L, value); }
};

template <>
struct default_converter<int> : whole_number_converter {
};
template <>
struct default_converter<int const> : whole_number_converter {
};
template <>
struct default_converter<int const&> : whole_number_converter {
};

} // namespace luabind
