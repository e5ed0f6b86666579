// The "COMP" decoder on arbitrary bytes: a blob is either refused with the
// buffer unchanged or inflates to exactly its stored size and compresses back
// to the same content; the raw-buffer decoder never writes past its capacity.

#include "engine/support/Bytes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSmallCapacity = 256;
constexpr uint8_t kCanary = 0xA5;

void checkBufferDecoder(const uint8_t* data, size_t size)
{
    uint8_t destination[kSmallCapacity + 16];
    std::memset(destination, kCanary, sizeof destination);
    const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
    const int result = uncompressFromBuffer(data, length, destination, kSmallCapacity);
    if (result > kSmallCapacity)
        std::abort();
    for (int i = kSmallCapacity; i < static_cast<int>(sizeof destination); ++i) {
        if (destination[i] != kCanary)
            std::abort();
    }
}

void checkBlobRoundTrip(const uint8_t* data, size_t size)
{
    const VBytes original(std::string(reinterpret_cast<const char*>(data), size));
    VBytes bytes = original;
    const int result = bytes.uncompress();
    if (result < 0) {
        if (bytes != original)
            std::abort();
        return;
    }
    if (result != static_cast<int>(bytes.size()))
        std::abort();
    VBytes again = bytes;
    if (again.compress() < 0 || again.uncompress() != result || again != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkBlobRoundTrip(data, size);
    checkBufferDecoder(data, size);
    return 0;
}
