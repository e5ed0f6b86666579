#pragma once

struct lua_State;

// Whether a `game` table that another machine's status gives can take the
// place of this machine's own: the level's hooks read and count in the
// tables they keep in it every second, so a value of another shape would
// fail them at each one. It must be a table; every table of the own one must
// be there as a table, and every field of those (nested tables alike) with
// the same type, but a function, which no status can carry; no function may
// be anywhere in it. At its top, a value that is no table may be missing: a
// status written before this world set it (a recording played back over a
// world changed since) leaves it out. Fields the own table does not have
// are the status's to add.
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
