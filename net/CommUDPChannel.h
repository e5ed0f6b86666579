#pragma once
#include <cstddef>
#include <string>

#include "net/CommSocket.h"
#include "net/ServerInfo.h"

// A non-blocking UDP socket: datagrams to its peer address or broadcast on a
// port, a poll that never waits, and reads that make the sender of each
// datagram the peer. Failures go to the network log and come back as -1 or
// false.
class CCommUDPChannel : public CCommSocket {
public:
    // Bound to `port` (0: any free port) on `localAddress` (empty: every
    // local address).
    explicit CCommUDPChannel(int port = 0, const std::string& localAddress = std::string());

    void setDestination(const TSocketAddress& address) { peer = address; }
    // One datagram to the peer; the bytes sent or -1.
    int send(const void* bytes, size_t count);
    int write(const void* bytes, size_t count) override { return send(bytes, count); }
    // One datagram to the dotted broadcast `address` on `port`, with
    // broadcasting allowed for this send only.
    bool broadcast(const std::string& address, int port, const void* bytes, size_t count);

    // One datagram into `buffer` (a longer one is cut); its length or -1.
    int read(void* buffer, size_t size) override;
    // One datagram: its length; 0 when it was longer than `space` (it is
    // dropped); -1 when none waits or the read failed.
    int readBlock(uint8_t* buffer, size_t space) override;
    // Where the last datagram read came from.
    const TSocketAddress& getSenderAddress() const { return peer; }

protected:
    struct TUnbound {};
    // The socket alone; bindPort binds it later.
    explicit CCommUDPChannel(TUnbound) : CCommSocket("UDP") {}

private:
    int receive(void* buffer, size_t size, int flags);
    bool setBroadcast(bool on);
};

// A server's game and LAN-discovery socket.
class CServerUDPSocket : public CCommUDPChannel {
public:
    CServerUDPSocket() : CCommUDPChannel(TUnbound()) {}
    bool bindPort(int port) override;
};

// A client's datagram socket to its server (and the LAN query's): the
// system chooses its port on the first send unless one is bound.
class CUDPClientSocket : public CCommUDPChannel {
public:
    CUDPClientSocket() : CCommUDPChannel(TUnbound()) {}
    bool bindPort(int port) override;
    // The server's dotted address and port become the peer.
    bool connectTo(const std::string& host, int port) override;
};
