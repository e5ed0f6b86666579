#pragma once
#include <cstddef>

#include "game/script/CodeOrigin.h"

struct lua_State;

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
    // The origin of the Lua code that called the running bound function: a
    // foreign chunk's own text (its closures included), or GAME for the
    // game's code, the level's functions a chunk calls among them. A bound
    // function that keeps code or settings for later asks this, since the
    // objects a chunk may reach carry all their methods.
    static ECodeOrigin callerOrigin(lua_State* L);
    // For a bound function that no code from the network may call: throws
    // (a Lua error through the bindings) when such code is its caller.
    static void refuseNetworkCaller(lua_State* L, const char* function);
};
