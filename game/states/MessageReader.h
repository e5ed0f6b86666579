#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TBlobChunkHeader;
struct TPoint;

// Little-endian fields from the bytes of received game messages. A read past
// the end fails, leaves the value alone and reads nothing, so a message cut
// short is told apart from a whole one.
class CMessageReader {
public:
    explicit CMessageReader(const std::vector<uint8_t>& bytes) : bytes(bytes), end(bytes.size()) {}

    // Reads go no further than `end` (at most the end of the bytes): the end
    // of the block being read.
    void setEnd(size_t newEnd) { end = std::min(newEnd, bytes.size()); }
    bool atEnd() const { return position >= end; }
    size_t getPosition() const { return position; }
    size_t getRemaining() const { return position < end ? end - position : 0; }

    bool readByte(uint8_t& value);
    bool readShort(int16_t& value);
    bool readInt(int32_t& value);
    bool readFloat(float& value);
    // Three floats: x, y, z.
    bool readPoint(TPoint& point);
    // A 32-bit length, then that many characters; a length below 0 is the
    // empty text.
    bool readString(std::string& text);
    bool readBytes(void* out, size_t size);
    bool skip(size_t size);

    // A blob chunk's header and bytes; false, reading nothing, when the chunk
    // claims more than a chunk may hold or more than is left.
    bool readBlobChunk(TBlobChunkHeader& header, const uint8_t*& chunk);

private:
    bool has(size_t size) const { return getRemaining() >= size; }

    const std::vector<uint8_t>& bytes;
    size_t end;
    size_t position = 0;
};
