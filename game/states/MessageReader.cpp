/*
 * Decodes fields from a byte vector by moving one position forward, low byte first. Each read
 * checks the space left before the current end and advances only when the whole field fits. Fields
 * made of several parts either check their full size first or put the position back on failure, so
 * a caller can stop at the first false.
 */
#include "game/states/MessageReader.h"

#include <cstring>

#include "engine/math/Point.h"
#include "net/NetSession.h"

bool CMessageReader::readByte(uint8_t& value)
{
    if (!has(1))
        return false;
    value = bytes[position++];
    return true;
}

bool CMessageReader::readShort(int16_t& value)
{
    if (!has(2))
        return false;
    // The bytes FE FF make 0xFFFE, which is read as -2.
    value = int16_t(uint16_t(bytes[position] | (bytes[position + 1] << 8)));
    position += 2;
    return true;
}

bool CMessageReader::readInt(int32_t& value)
{
    if (!has(4))
        return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(bytes[position + size_t(i)]) << (8 * i);
    position += 4;
    value = int32_t(bits);
    return true;
}

bool CMessageReader::readFloat(float& value)
{
    int32_t bits = 0;
    if (!readInt(bits))
        return false;
    // The four bytes are taken as the float's bit pattern, not converted as a number.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool CMessageReader::readPoint(TPoint& point)
{
    // Checking all 12 bytes first means the three reads below cannot fail, so the point is never
    // half filled.
    if (!has(12))
        return false;
    readFloat(point.x);
    readFloat(point.y);
    readFloat(point.z);
    return true;
}

bool CMessageReader::readString(std::string& text)
{
    int32_t length = 0;
    const size_t start = position;
    if (!readInt(length))
        return false;
    if (length < 0)
        length = 0;
    if (!has(size_t(length))) {
        // Gives back the four length bytes already read.
        position = start;
        return false;
    }
    text.assign(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position + size_t(length)));
    position += size_t(length);
    return true;
}

bool CMessageReader::readBytes(void* out, size_t size)
{
    if (!has(size))
        return false;
    // An empty vector may have no data pointer, and memcpy must not get a null one even for size
    // 0.
    if (size > 0)
        std::memcpy(out, bytes.data() + position, size);
    position += size;
    return true;
}

bool CMessageReader::skip(size_t size)
{
    if (!has(size))
        return false;
    position += size;
    return true;
}

bool CMessageReader::readBlobChunk(TBlobChunkHeader& header, const uint8_t*& chunk)
{
    const size_t start = position;
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    if (readInt(header.userId) && readInt(header.totalSize) && readInt(header.chunkSize) && readInt(header.offset)
        && header.chunkSize >= 0 && header.chunkSize <= CNetSession::kBlobChunkSize && has(size_t(header.chunkSize))) {
        // The chunk is not copied: it points into the message bytes and lasts as long as they do.
        chunk = bytes.data() + position;
        position += size_t(header.chunkSize);
        return true;
    }
    position = start;
    return false;
}
