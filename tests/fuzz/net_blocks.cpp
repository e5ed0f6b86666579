// Feeds arbitrary bytes as a peer's TCP stream to the block and blob readers
// (whole, or taken as they come in pieces of sizes the bytes choose, past
// the blocks refused whole)
// and the received blocks to the player-record reader: nothing may be written
// past the space offered, and whatever is accepted must be within bounds.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/CommSocket.h"
#include "net/ConnectionBuffers.h"
#include "net/NetPlayer.h"

namespace {

// A stream channel that reads the fuzzer's bytes instead of a socket.
class CMemoryChannel : public CCommChannel {
public:
    CMemoryChannel(const uint8_t* data, size_t size) : data(data), size(size) {}
    int read(void* buffer, size_t count) override
    {
        if (count > size - position)
            return -1;
        std::memcpy(buffer, data + position, count);
        position += count;
        return int(count);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

constexpr size_t kSpace = 8192;
constexpr uint8_t kGuard = 0xA5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CMemoryChannel channel(data, size);
    std::vector<uint8_t> window(kSpace + 64, kGuard);
    for (;;) {
        const int length = channel.readBlock(window.data(), kSpace);
        assert(std::all_of(window.begin() + kSpace, window.end(), [](uint8_t b) { return b == kGuard; }));
        if (length < 0)
            break;
        assert(length >= 4 && size_t(length) <= kSpace);
        // A block read as a player list: its records' names end in their field.
        for (size_t at = 9; at + TNetPlayer::kRecordSize <= size_t(length); at += TNetPlayer::kRecordSize)
            assert(TNetPlayer::read(window.data() + at).name.size() < TNetPlayer::kNameSize);
    }
    // The same bytes through a connection's buffers, a piece at a time.
    size_t position = 0;
    const CConnectionBuffers::ReadAvailable pieces = [&](void* buffer, size_t count) {
        if (position >= size)
            return -1;
        const size_t piece = std::min({count, size - position, size_t(data[position]) + 1});
        std::memcpy(buffer, data + position, piece);
        position += piece;
        return int(piece);
    };
    CConnectionBuffers buffers;
    std::fill(window.begin(), window.end(), kGuard);
    // A block refused whole leaves the stream to go on; every refusal says why.
    for (int length = 0; length >= 0 || length == CConnectionBuffers::kRefusedBlock;) {
        std::string refusal;
        length = buffers.takeBlock(pieces, window.data(), kSpace, refusal);
        assert(std::all_of(window.begin() + kSpace, window.end(), [](uint8_t b) { return b == kGuard; }));
        assert(length <= 0 || (length >= 4 && size_t(length) <= kSpace));
        assert(length != CConnectionBuffers::kRefusedBlock || !refusal.empty());
    }
    CMemoryChannel blobs(data, size);
    std::vector<uint8_t> blob;
    while (blobs.readBlob(blob) >= 0)
        assert(blob.size() <= size_t(kMaxBlobContentSize));
    return 0;
}
