#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/CommSocket.h"

// The buffers of a server's connection to one player, which keep the frame
// from ever waiting on him: a block that arrives in parts is kept until the
// rest comes, and what he does not take at once is kept, in order, until he
// takes it. A block left incomplete, or bytes left untaken, past the time
// limit on the game clock count as a broken connection.
class CConnectionBuffers {
public:
    // What waits on the connection, up to `count` bytes, without waiting:
    // the bytes read (0 when none wait) or -1 when it closed or failed.
    using ReadAvailable = std::function<int(void* buffer, size_t count)>;
    // Bytes kept for a player who does not take them: past this he has left.
    static constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;

    explicit CConnectionBuffers(double timeLimit = CCommSocket::kDefaultTimeLimit) : timeLimit(timeLimit) {}
    void setTimeLimit(double seconds) { timeLimit = seconds; }

    // A block whose bytes all came but whose compressed body does not unpack:
    // it is dropped, and the stream goes on with the next block.
    static constexpr int kRefusedBlock = -2;

    // A block as CCommChannel::readBlock gives it (plain, or a compressed one
    // written as the plain block it was made from), once all of it came: its
    // length; 0 while part of it is still on its way; kRefusedBlock; -1 when
    // the connection failed, the block does not fit `space` or the scratch
    // space (the stream cannot be followed past a length word refused), or it
    // stayed incomplete past the time limit. A block refused, as either, has
    // the reason in `refusal`, which the caller reports with the sender's name.
    int takeBlock(const ReadAvailable& read, uint8_t* buffer, size_t space, std::string& refusal);
    bool hasPartialBlock() const { return !partial.empty(); }

    // Sends what the player takes at once and keeps the rest: `count`, or -1
    // when the connection failed or more than kMaxQueuedBytes would be kept.
    int write(int socket, const void* bytes, size_t count);
    // Sends what the player takes of the kept bytes; false when the
    // connection failed or he took none of them within the time limit.
    bool sendQueued(int socket);
    size_t getQueuedSize() const { return queued.size(); }

private:
    int unpackBlock(uint8_t* buffer, size_t space, std::string& refusal);

    double timeLimit;
    // A block on its way, and since when.
    std::vector<uint8_t> partial;
    double partialSince = 0.0;
    std::vector<uint8_t> queued;
    double queuedSince = 0.0;
};
