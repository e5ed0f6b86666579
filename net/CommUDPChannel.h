#pragma once
#include <cstddef>
#include <string>

#include "net/ServerInfo.h"

// A non-blocking UDP socket: datagrams to a set destination or broadcast on a
// port, a poll that never waits, and reads that remember who sent the last
// datagram. Failures go to the network log and come back as -1 or false.
class CCommUDPChannel {
public:
    // Bound to `port` (0: any free port) on `localAddress` (empty: every
    // local address).
    explicit CCommUDPChannel(int port = 0, const std::string& localAddress = std::string());
    ~CCommUDPChannel();
    CCommUDPChannel(const CCommUDPChannel&) = delete;
    CCommUDPChannel& operator=(const CCommUDPChannel&) = delete;

    bool isValid() const { return handle >= 0; }
    // The port the socket is bound to; 0 when it is not.
    int getLocalPort() const;

    void setDestination(const TSocketAddress& address) { destination = address; }
    // One datagram to the destination; the bytes sent or -1.
    int send(const void* bytes, size_t count);
    // One datagram to the dotted broadcast `address` on `port`, with
    // broadcasting allowed for this send only.
    bool broadcast(const std::string& address, int port, const void* bytes, size_t count);

    // Whether a datagram is waiting; does not wait.
    bool canRead() const;
    // One datagram into `buffer` (a longer one is cut); its length or -1.
    int read(void* buffer, size_t size);
    // Where the last datagram read came from.
    const TSocketAddress& getSenderAddress() const { return sender; }

private:
    bool setBroadcast(bool on);

    int handle = -1;
    TSocketAddress destination;
    TSocketAddress sender;
};
