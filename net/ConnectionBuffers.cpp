/*
 * Moves blocks and bytes over a non-blocking stream without waiting for the peer. Incoming bytes
 * gather in one partial block across calls until its wire length is reached, then are handed out
 * plain or unpacked. Outgoing bytes go straight to the socket while nothing is queued; the rest
 * waits for a later write or sendQueued, so a caller must keep calling for either side to advance
 * or time out.
 */
#include "net/ConnectionBuffers.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "net/WireBytes.h"

namespace {

// What the socket takes at once; the bytes sent or -1.
int sendAvailable(int socket, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t sent = ::send(socket, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += size_t(sent);
            continue;
        }
        // A full send buffer or an interrupted call is no failure: the loop ends with a short
        // count and the caller keeps the rest.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            reportSocketFailure("CCommChannel::write");
            return -1;
        }
        break;
    }
    return int(done);
}

} // namespace

int CConnectionBuffers::takeBlock(const ReadAvailable& read, uint8_t* buffer, size_t space, std::string& refusal)
{
    if (space < 4)
        return -1;
    // Later parts do not restart this clock, so a peer trickling single bytes still runs into the
    // limit.
    if (partial.empty())
        partialSince = getTimeSeconds();
    for (;;) {
        // The length word comes first, then the rest of that block and nothing beyond it. For a
        // 12-byte block the passes ask for 4, then 8; if 5 of those come, the next call asks for
        // 3.
        const size_t wanted =
            partial.size() < 4 ? 4 : CCommChannel::blockWireLength(uint32_t(getWireInt(partial.data())), space, refusal);
        if (wanted == 0)
            return -1;
        if (partial.size() == wanted)
            return unpackBlock(buffer, space, refusal);
        const size_t had = partial.size();
        partial.resize(wanted);
        const int got = read(partial.data() + had, wanted - had);
        partial.resize(had + size_t(std::max(got, 0)));
        if (got < 0)
            return -1;
        if (got == 0)
            break;
    }
    if (!partial.empty() && getTimeSeconds() - partialSince >= timeLimit) {
        logNetwork("CCommChannel::readBlock: %u of a block's bytes came within %.1f seconds", unsigned(partial.size()),
                   timeLimit);
        return -1;
    }
    return 0;
}

int CConnectionBuffers::unpackBlock(uint8_t* buffer, size_t space, std::string& refusal)
{
    std::vector<uint8_t> block;
    // Emptying partial before unpacking lets the next call start at a new length word even when
    // this body is refused.
    block.swap(partial);
    const uint32_t word = uint32_t(getWireInt(block.data()));
    if (!(word & CCommChannel::kCompressedMark)) {
        std::copy(block.begin(), block.end(), buffer);
        return int(block.size());
    }
    const int length = CCommChannel::unpackCompressedBody(block.data() + 4, int(block.size() - 4), buffer, space, refusal);
    return length < 0 ? kRefusedBlock : length;
}

int CConnectionBuffers::write(int socket, const void* bytes, size_t count)
{
    // Older bytes must leave first; if some remain, the new ones are only appended, which keeps
    // the stream in order.
    if (!sendQueued(socket))
        return -1;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    if (queued.empty()) {
        const int sent = sendAvailable(socket, in, count);
        if (sent < 0)
            return -1;
        done = size_t(sent);
    }
    if (done == count)
        return int(count);
    // Part of these bytes may already be sent, so after this -1 the stream cannot be resumed.
    if (queued.size() + (count - done) > kMaxQueuedBytes) {
        logNetwork("CCommChannel::write: the peer leaves more than %u bytes untaken", unsigned(kMaxQueuedBytes));
        return -1;
    }
    if (queued.empty())
        queuedSince = getTimeSeconds();
    // Kept bytes count as written: of 1000 with 600 taken, 400 are queued and 1000 is returned.
    queued.insert(queued.end(), in + done, in + count);
    return int(count);
}

bool CConnectionBuffers::sendQueued(int socket)
{
    if (socket < 0)
        return false;
    if (queued.empty())
        return true;
    const int sent = sendAvailable(socket, queued.data(), queued.size());
    if (sent < 0)
        return false;
    if (sent > 0) {
        queued.erase(queued.begin(), queued.begin() + sent);
        // Any progress restarts the limit, unlike the one for incoming blocks.
        queuedSince = getTimeSeconds();
        return true;
    }
    if (getTimeSeconds() - queuedSince < timeLimit)
        return true;
    logNetwork("CCommChannel::write: %u bytes not taken within %.1f seconds", unsigned(queued.size()), timeLimit);
    return false;
}
