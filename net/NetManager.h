#pragma once
#include <cstdint>

// The multiplayer manager: the settings given to the sessions created
// afterwards. The game object owns the session itself.
class CNetManager {
public:
    int32_t port = 7777;
    float sendRate = 10.0f; // sends per second
    int32_t tcpBufferSize = 0;
    int32_t udpBufferSize = 0;
};
