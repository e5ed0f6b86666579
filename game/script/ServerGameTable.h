#pragma once

struct lua_State;

// The `game` table a server's status gave this machine (a recording's too).
// While `game` is that table the level's hooks read the server's values,
// which no check of their types can make sound (a number may be NaN or
// infinite): what the level's code reports then is the server's doing. The
// level's own table that the server's first replaced stays the shape its
// later statuses are held to, so that a field one status added cannot shut
// out those after it.
class CServerGameTable {
public:
    // Whether the global `game` is the table the last server's status set.
    // Once `game` is another (a saved game, the level's end) the server's
    // and the level's own kept tables are forgotten.
    static bool isCurrent(lua_State* L);
    // Pushes the table a server's `game` must fit: the level's own, kept
    // while a server's holds its place, or else the global `game`.
    static void pushShape(lua_State* L);
    // The value at `index` is becoming `game` from a server's status.
    static void take(lua_State* L, int index);

private:
    static void pushGame(lua_State* L);
};
