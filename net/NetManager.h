#pragma once
#include <cstdint>

class CNetSession;

// The multiplayer manager: the settings given to the sessions created
// afterwards. The game object owns the session itself.
class CNetManager {
public:
    // A new session for a game of up to `maxPlayers`, null when none can be
    // made. A game of one player is the local session: no sockets, the
    // player's own record as user 0, acting as the server of his game.
    CNetSession* createSession(int maxPlayers) const;

    int32_t port = 7777;
    float sendRate = 10.0f; // sends per second
    int32_t tcpBufferSize = 0;
    int32_t udpBufferSize = 0;
};
