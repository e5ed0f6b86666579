#pragma once

// A network session: local (no network), server, client or playback. The
// application tells it about a lost and a restored device so that peers learn
// why this machine went quiet. The local session has nobody to tell.
class CNetSession {
public:
    virtual ~CNetSession() = default;
    virtual void onDeviceLost() {}
    virtual void onDeviceRestored() {}
    // Sends the pending stream and datagram output at once.
    virtual void flush() {}
};
