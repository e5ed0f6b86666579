/*
 * Gives non-blocking IPv4 sockets calls that wait up to a time limit, and sends blobs and blocks
 * over them. The exact-count `read` and `write` try the system call first and poll only when it
 * would block; blobs and blocks, both led by a four-byte word, are built on these two. A read that
 * fails partway has already consumed bytes, so the stream no longer stands at the start of a
 * message. The listening socket turns accepted handles into client channels, which `VCommChannels`
 * owns and polls together.
 */
#include "net/CommSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/support/Bytes.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "net/WireBytes.h"

namespace {

// A wait polls in slices this long, re-reading the game clock between them.
constexpr int kPollSliceMilliseconds = 10;
constexpr int kListenBacklog = 5;

bool wouldBlock()
{
    // An interrupted call counts as one that would block, so the loops simply try again. Must be
    // asked before another call changes `errno`.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

void setNoDelay(int handle)
{
    const int on = 1;
    // Small messages then go out at once instead of waiting for earlier data to be acknowledged. A
    // failure is only logged, as the connection works without it.
    if (::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        reportSocketFailure("setTCPNoDelay failed");
}

void setNonBlocking(int handle)
{
    // The present flags are read first so that adding `O_NONBLOCK` keeps the others.
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
        reportSocketFailure("fcntl");
}

int socketType(const std::string& protocol)
{
    if (compareNoCase(protocol, "TCP") == 0)
        return SOCK_STREAM;
    if (compareNoCase(protocol, "UDP") == 0)
        return SOCK_DGRAM;
    // The constructor takes this as an unknown protocol and creates no socket.
    return -1;
}

} // namespace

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

void reportSocketFailure(const char* operation)
{
    // Reads `errno`, so it must be called before anything else can overwrite the failed call's
    // value.
    logNetwork("%s: %s", operation, std::strerror(errno));
}

// ---------------------------------------------------------------------------

CCommSocket::CCommSocket(const std::string& protocol)
{
    const int type = socketType(protocol);
    // A handle of -1 marks a socket that could not be made or is closed. Non-blocking mode is what
    // lets the time limits work, and `SOCK_CLOEXEC` keeps the handle out of programs this process
    // starts.
    handle = type < 0 ? -1 : ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0)
        logNetwork("socket: cannot create a %s socket", protocol.c_str());
}

CCommSocket::CCommSocket(int acceptedHandle) : handle(acceptedHandle)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is set
    // here.
    setNonBlocking(handle);
}

CCommSocket::~CCommSocket()
{
    // The handle is released here rather than through the virtual close,
    // which a derived class may no longer answer.
    CCommSocket::close();
}

int CCommSocket::close()
{
    // Closing twice is harmless: the second call finds -1 and returns 0.
    if (handle < 0)
        return 0;
    // A socket that never connected cannot be shut down; that is no failure.
    if (::shutdown(handle, SHUT_RDWR) != 0 && errno != ENOTCONN)
        reportSocketFailure("CCommSocket::close at shutdown");
    const int result = ::close(handle);
    if (result != 0)
        reportSocketFailure("CCommSocket::close at closesocket");
    // Cleared even when closing failed: Linux has released the number by then, and closing it
    // again could hit a handle opened since.
    handle = -1;
    return result;
}

int CCommSocket::writeBlob(const std::vector<uint8_t>&)
{
    // The base socket carries no blobs: 0 bytes moved, as opposed to the -1 of a failed transfer.
    return 0;
}

int CCommSocket::readBlob(std::vector<uint8_t>&)
{
    return 0;
}

bool CCommSocket::bindPort(int)
{
    return false;
}

bool CCommSocket::connectTo(const std::string&, int)
{
    return false;
}

int CCommSocket::getLocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // 0 stands for no port. After a bind to port 0 this is how the port the system chose is
    // learnt.
    if (handle < 0 || ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool CCommSocket::canRead(int microseconds) const
{
    if (handle < 0)
        return false;
    pollfd waiting{handle, POLLIN, 0};
    // Microseconds are rounded up to poll's milliseconds: 1 gives 1, 1500 gives 2, and 0 stays 0
    // and returns at once. Negative values are raised to 0, since poll would wait for ever on
    // them.
    const int ready = ::poll(&waiting, 1, (std::max(microseconds, 0) + 999) / 1000);
    if (ready < 0) {
        reportSocketFailure("CCommChannel::canRead");
        return false;
    }
    return ready > 0;
}

bool CCommSocket::waitUntil(bool forWriting, double deadline) const
{
    pollfd waiting{handle, short(forWriting ? POLLOUT : POLLIN), 0};
    for (;;) {
        // An error or hang-up also counts as ready: the caller's next system call then reports
        // what happened.
        const int ready = ::poll(&waiting, 1, kPollSliceMilliseconds);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        // Checked after the poll, so even a deadline already past allows one slice, and a wait may
        // overrun by about that much.
        if (getTimeSeconds() >= deadline)
            return false;
    }
}

bool CCommSocket::bindTo(int port, const char* failure)
{
    if (handle < 0)
        return false;
    // Without a configured address the socket binds to address 0, which is every local interface.
    const TSocketAddress any{TSocketAddress::kFamilyInet, 0, 0};
    sockaddr_in local = toSockaddr(bindAddress.empty() ? any : stringToAddress(bindAddress, 0));
    local.sin_port = htons(uint16_t(port));
    const bool bound = ::bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    // `errno` means something only after a failure, and must be read before the report, which may
    // change it.
    addressInUse = !bound && errno == EADDRINUSE;
    if (!bound)
        reportSocketFailure(failure);
    return bound;
}

void CCommSocket::countRead(int bytes)
{
    bytesRead += bytes;
    // Counted per system call that moved bytes: a message arriving in three pieces adds 3.
    ++reads;
}

void CCommSocket::countWrite(int bytes)
{
    bytesWritten += bytes;
    ++writes;
}

// ---------------------------------------------------------------------------

int CCommChannel::read(void* buffer, size_t count)
{
    if (handle < 0)
        return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // One deadline covers the whole count, so bytes trickling in do not extend it.
    const double deadline = getTimeSeconds() + timeLimit;
    size_t done = 0;
    while (done < count) {
        const ssize_t received = ::recv(handle, out + done, count - done, 0);
        if (received > 0) {
            countRead(int(received));
            done += size_t(received);
            continue;
        }
        // The loop asks for at least one byte, so on a stream 0 can only mean the end of the
        // connection.
        if (received == 0)
            return -1; // closed by the peer
        if (!wouldBlock()) {
            reportSocketFailure("CCommChannel::readTCP");
            return -1;
        }
        if (!waitUntil(false, deadline)) {
            logNetwork("CCommChannel::readTCP: %u of %u bytes came within %.1f seconds", unsigned(done),
                       unsigned(count), timeLimit);
            return -1;
        }
    }
    // The result is the full count or -1, never a part; the callers compare it with what they
    // asked for.
    return int(count);
}

int CCommChannel::readAvailable(void* buffer, size_t count)
{
    if (handle < 0)
        return -1;
    // Asked first because receiving into no space also gives 0, which below would be taken for a
    // closed connection.
    if (count == 0)
        return 0;
    const ssize_t received = ::recv(handle, buffer, count, 0);
    if (received > 0) {
        countRead(int(received));
        return int(received);
    }
    // 0 tells the caller that nothing has come yet; -1 is left for a closed or failed connection,
    // and only the failure is logged.
    if (received < 0 && wouldBlock())
        return 0;
    if (received < 0)
        reportSocketFailure("CCommChannel::readTCP");
    return -1;
}

int CCommChannel::write(const void* bytes, size_t count)
{
    if (handle < 0)
        return -1;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const double deadline = getTimeSeconds() + timeLimit;
    size_t done = 0;
    while (done < count) {
        // Without `MSG_NOSIGNAL`, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process; with it the call fails with an error instead.
        const ssize_t sent = ::send(handle, in + done, count - done, MSG_NOSIGNAL);
        if (sent > 0) {
            countWrite(int(sent));
            done += size_t(sent);
            continue;
        }
        if (sent < 0 && !wouldBlock()) {
            reportSocketFailure("CCommChannel::write");
            return -1;
        }
        if (!waitUntil(true, deadline)) {
            logNetwork("CCommChannel::write: %u of %u bytes left within %.1f seconds", unsigned(done),
                       unsigned(count), timeLimit);
            return -1;
        }
    }
    return int(done);
}

std::vector<uint8_t> CCommChannel::packBlob(const std::vector<uint8_t>& bytes)
{
    VBytes blob;
    blob.assign(bytes.begin(), bytes.end());
    // An empty result can only mean failure, as a packed blob has at least its four-byte length
    // word.
    if (blob.compress() < 0)
        return {};
    std::vector<uint8_t> wire(4);
    // The word is the compressed size and does not count itself: 100 compressed bytes are sent as
    // the word 100 and take 104 bytes on the wire.
    putWireInt(wire.data(), uint32_t(blob.size()));
    wire.insert(wire.end(), blob.begin(), blob.end());
    return wire;
}

bool CCommChannel::acceptsBlobLength(int32_t length)
{
    // Checked before the buffer is allocated, so the peer's word alone cannot claim more than
    // `kMaxBlobSize`. A word with its top bit set turns negative here and fails the lower bound.
    if (length >= kBlobHeaderSize && length <= kMaxBlobSize)
        return true;
    logNetwork("CCommChannel::readBlob: blob of %d bytes refused", length);
    return false;
}

int CCommChannel::writeBlob(const std::vector<uint8_t>& bytes)
{
    const std::vector<uint8_t> wire = packBlob(bytes);
    if (wire.empty() || write(wire.data(), wire.size()) != int(wire.size()))
        return -1;
    return int(wire.size());
}

int CCommChannel::readBlob(std::vector<uint8_t>& bytes)
{
    uint8_t word[4];
    if (read(word, sizeof word) != int(sizeof word))
        return -1;
    const int32_t length = int32_t(getWireInt(word));
    if (!acceptsBlobLength(length))
        return -1;
    VBytes blob(length);
    if (read(blob.data(), blob.size()) != length)
        return -1;
    std::string failure;
    if (blob.uncompress(&failure) < 0) {
        logNetwork("CCommChannel::readBlob: blob from %s refused: %s", addressToString(peer).c_str(), failure.c_str());
        return -1;
    }
    // The caller's bytes are replaced only once the blob has arrived and unpacked whole.
    bytes.assign(blob.begin(), blob.end());
    // Counts the bytes taken off the wire, length word included, not the unpacked size.
    return length + int(sizeof word);
}

size_t CCommChannel::blockWireLength(uint32_t word, size_t space, std::string& refusal)
{
    // Unlike a blob's, a block's word counts its own four bytes. The mark in it says the body is
    // compressed, and the remaining bits are the length.
    if (word & kCompressedMark) {
        const uint32_t length = word & ~kCompressedMark;
        // The lower bound is tested first, so the unsigned `length - 4` cannot wrap round. `space`
        // plays no part here: it limits the unpacked size, which is known only after unpacking.
        if (length < 4 + uint32_t(kBlobHeaderSize) || length - 4 > kScratchSize) {
            refusal = "compressed block of " + std::to_string(length) + " bytes, outside " +
                      std::to_string(4 + kBlobHeaderSize) + ".." + std::to_string(4 + kScratchSize);
            return 0;
        }
        return length;
    }
    // A word of 4 is a valid block without a body; with 10 bytes of space the largest body is 6.
    // The 0 returned for a refusal is therefore no possible length.
    if (word < 4 || word > space) {
        refusal = "block of " + std::to_string(word) + " bytes does not fit the " + std::to_string(space) +
                  " bytes offered";
        return 0;
    }
    return word;
}

int CCommChannel::readBlock(uint8_t* buffer, size_t space)
{
    // The word is read into the caller's buffer itself, so a plain block ends up there complete,
    // word first.
    if (space < 4 || read(buffer, 4) != 4)
        return -1;
    const uint32_t word = getWireInt(buffer);
    std::string refusal;
    const size_t length = blockWireLength(word, space, refusal);
    int result = -1;
    if (length > 0 && (word & kCompressedMark))
        result = readCompressedBody(length, buffer, space, refusal);
    else if (length > 0 && (length == 4 || read(buffer + 4, length - 4) == int(length - 4)))
        result = int(length);
    // Filled only when the content was refused; a transfer that broke off leaves it empty, so it
    // adds no second line to the log.
    if (!refusal.empty())
        logNetwork("CCommChannel::readBlock: block from %s refused: %s", addressToString(peer).c_str(),
                   refusal.c_str());
    return result;
}

int CCommChannel::readCompressedBody(size_t length, uint8_t* buffer, size_t space, std::string& refusal)
{
    // `scratch` is a member so that its memory is reused from block to block. `blockWireLength`
    // has already held the body to its size.
    scratch.resize(kScratchSize);
    const int body = int(length - 4);
    if (read(scratch.data(), size_t(body)) != body)
        return -1;
    return unpackCompressedBody(scratch.data(), body, buffer, space, refusal);
}

int CCommChannel::unpackCompressedBody(const uint8_t* body, int bodySize, uint8_t* buffer, size_t space,
                                       std::string& refusal)
{
    std::string failure;
    // Unpacks behind the place of the word. `space` must be at least 4, which `readBlock` has
    // checked, or the limit would wrap.
    const int size = uncompressFromBuffer(body, bodySize, buffer + 4, int(space - 4), &failure);
    if (size < 0) {
        refusal = "compressed block does not unpack into the " + std::to_string(space) + " bytes offered (" +
                  failure + ")";
        return -1;
    }
    // The word is written anew without the mark, so the caller sees the layout of a plain block:
    // 300 unpacked bytes give the word 304 and the result 304.
    putWireInt(buffer, uint32_t(size + 4));
    return size + 4;
}

// ---------------------------------------------------------------------------

CClientSocket::CClientSocket(int acceptedHandle, const TSocketAddress& from) : CCommChannel(acceptedHandle)
{
    peer = from;
    setNoDelay(handle);
}

bool CClientSocket::connectTo(const std::string& host, int port)
{
    if (handle < 0)
        return false;
    peer = stringToAddress(host, port);
    const sockaddr_in target = toSockaddr(peer);
    // On a non-blocking socket `EINPROGRESS` is the normal start of a connection, not a failure.
    // The socket becomes writable when the attempt ends either way, and `SO_ERROR` then tells
    // which.
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) {
            reportSocketFailure("CClientSocket::connect");
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (!waitUntil(true, getTimeSeconds() + timeLimit) ||
            ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            // When the wait ran out `error` is still 0 and is reported as a timeout. `errno` is
            // set by hand because the report takes its text from there.
            errno = error ? error : ETIMEDOUT;
            reportSocketFailure("CClientSocket::connect");
            return false;
        }
    }
    setNoDelay(handle);
    return true;
}

bool CServerSocket::bindPort(int port)
{
    // The connections of a game just left keep the port in TIME-WAIT for a
    // minute; a server started again at once must still have it. A port
    // another program listens on stays refused.
    const int on = 1;
    if (handle >= 0 && ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        reportSocketFailure("addressReuse failed");
    // Address reuse counts at the moment of the bind, so it had to be set before; if setting it
    // failed, the bind is tried all the same.
    if (!bindTo(port, "server: can't bind local address"))
        return false;
    if (::listen(handle, kListenBacklog) != 0) {
        reportSocketFailure("server: can't listen");
        return false;
    }
    setNoDelay(handle);
    return true;
}

std::unique_ptr<CClientSocket> CServerSocket::accept()
{
    if (handle < 0)
        return nullptr;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int accepted = ::accept4(handle, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
        // Null also means that nobody is waiting to connect, as the listening handle does not
        // block; that case is not logged.
        if (!wouldBlock())
            reportSocketFailure("CServerSocket::accept");
        return nullptr;
    }
    return std::unique_ptr<CClientSocket>(new CClientSocket(accepted, fromSockaddr(from)));
}

// ---------------------------------------------------------------------------

bool VCommChannels::add(std::unique_ptr<CClientSocket> channel)
{
    // When the list is full, the channel passed in is destroyed on return, which closes its
    // connection.
    if (channels.size() >= kMaxChannels)
        return false;
    channels.push_back(std::move(channel));
    return true;
}

void VCommChannels::remove(const CCommChannel* channel)
{
    // `ready` holds plain pointers to channels that `channels` owns, so the entry goes before the
    // channel is deleted.
    ready.erase(std::remove(ready.begin(), ready.end(), channel), ready.end());
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [channel](const std::unique_ptr<CClientSocket>& held) {
                                      return held.get() == channel;
                                  }),
                   channels.end());
}

bool VCommChannels::selectToRead()
{
    // Emptied first, so a poll that fails leaves no channel marked ready from the round before.
    ready.clear();
    if (channels.empty())
        return false;
    std::vector<pollfd> polled;
    polled.reserve(channels.size());
    for (const auto& channel : channels)
        polled.push_back({channel->getSocket(), POLLIN, 0});
    // A timeout of 0 only looks and does not wait.
    if (::poll(polled.data(), polled.size(), 0) < 0) {
        reportSocketFailure("VCommChannels::selectToRead");
        return false;
    }
    // `polled` was built in the order of `channels`, so the indices match. Hang-ups and errors
    // count as ready, so that the following read finds out that the connection has ended.
    for (size_t i = 0; i < channels.size(); ++i)
        if (polled[i].revents & (POLLIN | POLLHUP | POLLERR))
            ready.push_back(channels[i].get());
    return !ready.empty();
}

bool VCommChannels::isReady(const CCommChannel* channel) const
{
    // Answers as of the last `selectToRead`, not for the socket's state now.
    return std::find(ready.begin(), ready.end(), channel) != ready.end();
}
