#include "net/CommUDPChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/support/Log.h"

namespace {

sockaddr_in toSockaddr(const TSocketAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.port);
    result.sin_addr.s_addr = htonl(address.address);
    return result;
}

TSocketAddress fromSockaddr(const sockaddr_in& address)
{
    TSocketAddress result;
    result.family = TSocketAddress::kFamilyInet;
    result.port = ntohs(address.sin_port);
    result.address = ntohl(address.sin_addr.s_addr);
    return result;
}

void reportFailure(const char* operation)
{
    logNetwork("%s: %s", operation, std::strerror(errno));
}

} // namespace

CCommUDPChannel::CCommUDPChannel(int port, const std::string& localAddress)
{
    handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        reportFailure("socket");
        return;
    }
    sockaddr_in local = toSockaddr(localAddress.empty() ? TSocketAddress{TSocketAddress::kFamilyInet, 0, 0}
                                                        : stringToAddress(localAddress, 0));
    local.sin_port = htons(uint16_t(port));
    if (::bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        reportFailure("udp: can't bind local address");
        ::close(handle);
        handle = -1;
    }
}

CCommUDPChannel::~CCommUDPChannel()
{
    if (handle >= 0)
        ::close(handle);
}

int CCommUDPChannel::getLocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (handle < 0 || ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int CCommUDPChannel::send(const void* bytes, size_t count)
{
    if (handle < 0)
        return -1;
    const sockaddr_in target = toSockaddr(destination);
    const ssize_t sent = ::sendto(handle, bytes, count, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) {
        reportFailure("CCommUDPChannel::send");
        return -1;
    }
    return int(sent);
}

bool CCommUDPChannel::setBroadcast(bool on)
{
    const int flag = on ? 1 : 0;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &flag, sizeof flag) == 0)
        return true;
    reportFailure("CCommUDPChannel::setBroadcast");
    return false;
}

bool CCommUDPChannel::broadcast(const std::string& address, int port, const void* bytes, size_t count)
{
    if (handle < 0)
        return false;
    destination = stringToAddress(address, port);
    setBroadcast(true);
    send(bytes, count);
    setBroadcast(false);
    return true;
}

bool CCommUDPChannel::canRead() const
{
    if (handle < 0)
        return false;
    pollfd waiting{handle, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 0);
    if (ready < 0)
        reportFailure("CCommUDPChannel::canRead");
    return ready > 0 && (waiting.revents & POLLIN);
}

int CCommUDPChannel::read(void* buffer, size_t size)
{
    if (handle < 0)
        return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t received = ::recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            reportFailure("CCommUDPChannel::read");
        return -1;
    }
    sender = fromSockaddr(from);
    return int(received);
}
