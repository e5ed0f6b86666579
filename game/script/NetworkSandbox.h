#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "game/script/CodeOrigin.h"
#include "net/NetSession.h"

struct lua_State;

// What the text from another machine may name, one allow-list per origin
// (NetworkSandbox.cpp says why each entry is there). The text is read as data
// (CNetCodeReader) and carried out name by name (CNetCodeRunner), so these
// lists are all it can reach. The principle: a text reaches only the
// functions, methods and globals the game's own senders write into such text
// in that direction; a name added to the Lua API later stays out of reach
// until it is added here on purpose. A level function the text calls runs as
// the level's code, with the text's literal arguments only: the lists bound
// the text, not what the level does.
class CNetworkSandbox {
public:
    // A run-Lua message's text longer than this is refused whole: it is the
    // longest text one block carries, which no sender exceeds. The game's
    // longest texts (a projectile launch with its path, a sequencer action)
    // stay below 1 KB.
    static constexpr size_t kMaxMessageCodeBytes = CNetSession::kMaxScriptBytes;
    // The level's functions a sender's text calls stop once they use up the
    // sender's instructions, and when the Lua state holds this many more
    // bytes than when the text started.
    static constexpr size_t kMemoryBudget = size_t(64) << 20;

    enum class EReach {
        CALL,         // called with the text's arguments
        VARIABLE,     // a global the text sets (never to a function) and reads back
        KEPT_ONLY,    // called for a variable the game status keeps (its first argument)
        CONSTANTS,    // a bound class whose constants (Class.NAME) the text reads
        REBUILD_GAME, // recreate_proxies( game, 'game' ), nothing else
        SPELL,        // the level's function of a spell of its magic tables
    };
    // How text of that origin may use the global name; false when it may not.
    static bool findName(ECodeOrigin origin, const std::string& name, EReach& reach);
    // Whether text of that origin may call the method on the value at the
    // index: the value's bound class (or one it derives from) and the method
    // make a pair of the origin's list.
    static bool mayCallMethod(lua_State* L, ECodeOrigin origin, int index, std::string_view method);

    // The origin of the code that called the running bound function: the
    // network text of that origin when the reader's statement called it
    // itself, GAME when the game's or the level's code did (the level's
    // functions a text calls among them). A bound function that keeps code or
    // settings for later asks this.
    static ECodeOrigin callerOrigin(lua_State* L);
    // For a bound function that no text from the network may call: throws
    // (a Lua error through the bindings) when such text is its caller.
    static void refuseNetworkCaller(lua_State* L, const char* function);
};
