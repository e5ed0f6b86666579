/*
 * Builds, recognises and answers the LAN discovery query, with integers laid out low byte first
 * whatever the machine's own order. The answering side empties the channel without waiting and
 * sends the same record, written once, to each asker. A failed read ends the round.
 */
#include "net/LanQuery.h"

#include "net/CommUDPChannel.h"
#include "net/ServerInfo.h"

namespace {

// Larger than any datagram the game sends, so that a longer one is not
// mistaken for a query by being cut.
constexpr size_t kScratchSize = 8192;

int32_t getInt(const uint8_t* in)
{
    return int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
}

void putInt(uint8_t* out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(uint32_t(value) >> (8 * i));
}

} // namespace

void writeLanQuery(uint8_t (&out)[kLanQuerySize])
{
    putInt(out, int32_t(kLanQuerySize));
    putInt(out + 4, kLanQueryCode);
}

bool isLanQuery(const uint8_t* bytes, int size)
{
    // The length is tested first, so that getInt never reads past a short datagram.
    return size == int(kLanQuerySize) && getInt(bytes + 4) == kLanQueryCode;
}

int answerLanQueries(CCommUDPChannel& channel, const TServerInfo& info)
{
    uint8_t answer[TServerInfo::kSize];
    info.write(answer);
    uint8_t scratch[kScratchSize];
    int answered = 0;
    while (channel.canRead()) {
        const int size = channel.read(scratch, sizeof scratch);
        if (size < 0)
            break;
        if (!isLanQuery(scratch, size))
            continue;
        // The answer goes to this datagram's sender, so the destination is set anew before each
        // send.
        channel.setDestination(channel.getSenderAddress());
        if (channel.send(answer, sizeof answer) == int(sizeof answer))
            ++answered;
    }
    return answered;
}
