#pragma once
#include <cstdint>
#include <memory>

#include "net/NetSession.h"

// Owns the active network session and the settings given to sessions created
// afterwards.
class CNetManager {
public:
    CNetManager();
    CNetSession& getSession() { return *session; }
    // Replaces the active session, deleting the old one; null is ignored.
    void setSession(std::unique_ptr<CNetSession> replacement)
    {
        if (replacement)
            session = std::move(replacement);
    }

    int32_t port = 7777;
    float sendRate = 10.0f; // sends per second
    int32_t tcpBufferSize = 0;
    int32_t udpBufferSize = 0;

private:
    std::unique_ptr<CNetSession> session;
};
