#pragma once
#include <cstdint>

// A network session: local (no network), server, client or playback. The
// application tells it about a lost and a restored device so that peers learn
// why this machine went quiet. The local session has nobody to tell.
class CNetSession {
public:
    virtual ~CNetSession() = default;
    virtual bool isServer() const { return false; }
    // The user the local machine acts as: on a server the acting user while
    // one is set; -1 until the session assigns one.
    virtual int32_t getOwnUserId() const { return -1; }
    // On a server, the user on whose behalf scripts run now; nothing elsewhere.
    virtual void setActingUser(int32_t) {}
    virtual void clearActingUser() {}
    virtual void onDeviceLost() {}
    virtual void onDeviceRestored() {}
    // Sends the pending stream and datagram output at once.
    virtual void flush() {}
};
