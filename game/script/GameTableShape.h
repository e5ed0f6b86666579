#pragma once

struct lua_State;

// Whether a `game` table that another machine's status gives can take the
// place of this machine's own: the level's hooks read and count in it every
// second, so a value of another shape would fail them at each one. It must
// be a table; every field of the own table (nested tables alike) must be
// there with the same type, but a function, which no status can carry; and
// no function may be anywhere in it. Fields the own table does not have are
// the status's to add.
class CGameTableShape {
public:
    // Nested tables deeper than this are refused (the text that builds one
    // nests far less).
    static constexpr int kMaxDepth = 64;

    // Raises a Lua error naming the first field out of shape when the table
    // at `given` cannot replace the one at `own`.
    static void check(lua_State* L, int given, int own);

private:
    static void checkFields(lua_State* L, int given, int own, int depth);
    static void checkNoFunction(lua_State* L, int value, int visited, int depth);
};
