/*
 * Sends and receives single datagrams over one UDP socket, with the peer address as the shared
 * routing state. A send goes to that address, and a datagram received overwrites it with its
 * sender, so a reply needs no address while any other destination must be set again after a read.
 */
#include "net/CommUDPChannel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "engine/support/Log.h"


CCommUDPChannel::CCommUDPChannel(int port, const std::string& localAddress) : CCommSocket("UDP")
{
    setBindAddress(localAddress);
    if (!bindTo(port, "udp: can't bind local address"))
        close();
}

int CCommUDPChannel::send(const void* bytes, size_t count)
{
    if (handle < 0)
        return -1;
    const sockaddr_in target = toSockaddr(peer);
    const ssize_t sent = ::sendto(handle, bytes, count, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) {
        reportSocketFailure("CCommChannel::writeUDP");
        return -1;
    }
    countWrite(int(sent));
    return int(sent);
}

bool CCommUDPChannel::setBroadcast(bool on)
{
    const int flag = on ? 1 : 0;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &flag, sizeof flag) == 0)
        return true;
    reportSocketFailure("addressReuse failed");
    return false;
}

bool CCommUDPChannel::broadcast(const std::string& address, int port, const void* bytes, size_t count)
{
    if (handle < 0)
        return false;
    // The broadcast address stays the peer after this call, until a datagram is read or another
    // destination is set.
    peer = stringToAddress(address, port);
    setBroadcast(true);
    send(bytes, count);
    setBroadcast(false);
    return true;
}

int CCommUDPChannel::receive(void* buffer, size_t size, int flags)
{
    if (handle < 0)
        return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t received = ::recvfrom(handle, buffer, size, flags, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) {
        // No datagram waiting is the ordinary outcome of a poll, so it gives -1 without a log line
        // and leaves the peer and the counters alone.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            reportSocketFailure("CCommChannel::readUDP");
        return -1;
    }
    peer = fromSockaddr(from);
    countRead(int(received));
    return int(received);
}

int CCommUDPChannel::read(void* buffer, size_t size)
{
    return receive(buffer, size, 0);
}

int CCommUDPChannel::readBlock(uint8_t* buffer, size_t space)
{
    // With MSG_TRUNC the datagram's whole length comes back, so one cut to
    // fit is told apart.
    const int length = receive(buffer, space, MSG_TRUNC);
    // With 1400 bytes offered, a 2000-byte datagram gives 2000 here and becomes 0, though receive
    // has already counted it and made its sender the peer.
    if (length > int(space)) {
        // Not counted against a player: a datagram's sender can be forged.
        // One text for all, so that a flood folds into one line a second.
        logNetwork("CCommChannel::readUDP: a datagram larger than the %u bytes offered dropped", unsigned(space));
        return 0;
    }
    return length;
}

bool CServerUDPSocket::bindPort(int port)
{
    return bindTo(port, "server: can't bind local address");
}

bool CUDPClientSocket::bindPort(int port)
{
    return bindTo(port, "udp client: can't bind local address");
}

bool CUDPClientSocket::connectTo(const std::string& host, int port)
{
    // UDP has no handshake: only the destination is stored, so true does not mean that a server
    // answers.
    peer = stringToAddress(host, port);
    return true;
}
