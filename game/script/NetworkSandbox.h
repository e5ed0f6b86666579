#pragma once
#include <cstddef>

struct lua_State;

// Where the text of a chunk comes from. The game's own code (its files, its
// saved games, its own statements) reaches every global; Lua that came from
// another machine is not the game's own code and reaches only what the game
// itself sends that way.
enum class ECodeOrigin {
    GAME,
    // The run-Lua message from the server, run on a client: the server's
    // announcements of world changes and its run_on_client texts.
    SERVER_MESSAGE,
    // The run-Lua message from a client, run on the server for that client's
    // player (the client's run_on_server).
    CLIENT_MESSAGE,
    // The "lua_code" sections of the game status a server sends a client.
    SERVER_STATUS,
};

// The environments that code from the network runs in, and the allow-lists
// they are made from, one per origin (NetworkSandbox.cpp says why each name
// is there). The principle: a chunk's own text reaches only the names the
// game's own senders write into such code; a name added to the Lua API later
// stays out of reach until it is added here on purpose. A level function the
// chunk calls runs as the level's code: the lists bound the chunk's text, not
// what the level does.
//
// Each run gets an environment of its own. Reading a global gives the
// allowed name's value (the base libraries as read-only views) and raises an
// error for any other name. Writing a global reaches the game's globals only
// for the few names the game's own senders assign (never with a function);
// a new name stays inside the run's environment; replacing any other global
// of the level or the API is an error.
class CNetworkSandbox {
public:
    // A run-Lua message's text longer than this is refused whole. The game's
    // longest texts (a projectile launch with its path, a sequencer action)
    // stay below 1 KB.
    static constexpr size_t kMaxMessageCodeBytes = 16 * 1024;
    // A chunk from the network is stopped past this many Lua instructions
    // (those of the level functions it calls included): a few tens of
    // milliseconds, far more than any statement the game sends needs.
    static constexpr long kInstructionBudget = 10 * 1000 * 1000;
    // ... and when it holds this many more bytes than when it started.
    static constexpr size_t kMemoryBudget = size_t(64) << 20;

    // Pushes a fresh environment for one chunk of that origin (not GAME).
    static void pushEnvironment(lua_State* L, ECodeOrigin origin);
};
