/*
 * Writes a session's traffic to a file and plays its sent blocks back. The writer puts down the
 * header and status once in open, then appends one record per call. The replayer's open reads the
 * same header and status and fetches the first record's time; replay then takes records while that
 * time is before `now`, keeping the following time read ahead. Ending a replay drops the input
 * stream, which is how later calls know there is nothing left.
 */
#include "net/SessionTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/support/Bytes.h"
#include "engine/support/Log.h"

namespace {

// A length word above this marks a compressed block.
constexpr uint32_t kPlainLengthLimit = 0xFFFFFFu;
// Ten digits are more than the largest status length (67108864) needs, and far too few to overflow
// the int64_t total.
constexpr int kMaxLengthDigits = 10;

void writeTraceInt(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t readTraceInt(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

bool CSessionTrace::open(const std::string& path, const TServerInfo& info, const std::string& status)
{
    if (file)
        return false;
    // A fresh file: never written through a link planted in its place.
    unlink(path.c_str());
    // O_EXCL makes the call fail if something takes the name again after the unlink, so the trace
    // starts in a file of its own.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!file) {
        logWarning("CSessionTrace: cannot create '%s' (%s)", path.c_str(), std::strerror(errno));
        // When fdopen fails the descriptor is still ours to close; on success fclose does it. The
        // warning comes first because close may change errno.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    uint8_t header[TServerInfo::kSize];
    info.write(header);
    const std::string length = std::to_string(status.size());
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(length.data(), 1, length.size(), file);
    std::fwrite(status.data(), 1, status.size(), file);
    std::fflush(file);
    return true;
}

void CSessionTrace::record(float gameTime, EDirection direction, const uint8_t* bytes, size_t length)
{
    if (!file || length == 0)
        return;
    // Time bits at 0, direction at 4, length at 8; the replayer reads them back in this order.
    uint8_t head[12];
    uint32_t timeBits;
    std::memcpy(&timeBits, &gameTime, sizeof timeBits);
    writeTraceInt(head, timeBits);
    writeTraceInt(head + 4, uint32_t(direction));
    writeTraceInt(head + 8, uint32_t(length));
    std::fwrite(head, 1, sizeof head, file);
    std::fwrite(bytes, 1, length, file);
    std::fflush(file);
}

void CSessionTrace::close()
{
    // The destructor calls this too, so it must accept a trace that was never opened or is already
    // closed. Clearing the pointer also lets open start another file.
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool CTraceReplayer::readInt(int32_t& value)
{
    uint8_t bytes[4];
    if (!input->read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    value = int32_t(readTraceInt(bytes));
    return true;
}

bool CTraceReplayer::open(std::unique_ptr<std::istream> stream)
{
    input = std::move(stream);
    uint8_t header[TServerInfo::kSize];
    if (!input || !input->read(reinterpret_cast<char*>(header), sizeof header)
        || !TServerInfo::read(header, sizeof header, serverInfo)) {
        end("no recording");
        return false;
    }
    int64_t length = 0;
    int digits = 0;
    // peek leaves the first non-digit unread, as it already belongs to the status. The loop may
    // take an eleventh digit, which is how an overlong number is noticed and refused below.
    while (digits <= kMaxLengthDigits && std::isdigit(input->peek())) {
        length = length * 10 + (input->get() - '0');
        ++digits;
    }
    if (digits == 0 || digits > kMaxLengthDigits || length > kMaxStatusSize) {
        end("no game status");
        return false;
    }
    // The length has passed its limit by now, so a damaged number cannot cause a huge allocation.
    status.resize(size_t(length));
    if (!input->read(&status[0], std::streamsize(length))) {
        end("game status cut short");
        return false;
    }
    // A session that sent nothing leaves a recording of its status alone.
    noRecords = !readNextTime();
    return true;
}

bool CTraceReplayer::readNextTime()
{
    int32_t bits = 0;
    if (!readInt(bits))
        return false;
    std::memcpy(&nextTime, &bits, sizeof nextTime);
    return true;
}

void CTraceReplayer::end(const char* reason)
{
    // A null reason is the regular end of a recording and logs nothing.
    if (reason)
        logWarning("CTraceReplayer: recording ends: %s", reason);
    input.reset();
}

CTraceReplayer::EPlaced CTraceReplayer::placeRecord(uint8_t* destination, size_t space, size_t& placed)
{
    placed = 0;
    // The position just after the record's time. NO_ROOM seeks back here, so nextTime still
    // belongs to this record and a later call can try it again.
    const std::streampos start = input->tellg();
    int32_t direction = 0, length = 0;
    if (!readInt(direction) || !readInt(length)) {
        end("a record is cut short");
        return BROKEN;
    }
    // A sent block must hold at least its 4-byte length word, which the code below reads and
    // subtracts from the length.
    if (length < 0 || length > kMaxRecordSize || (direction != CSessionTrace::SENT && direction != CSessionTrace::RECEIVED)
        || (direction == CSessionTrace::SENT && length < 4)) {
        end("a damaged record");
        return BROKEN;
    }
    // Skipped with `placed` still 0, which tells replay to write no time marker.
    if (direction == CSessionTrace::RECEIVED) {
        input->seekg(length, std::ios::cur);
        return PLACED;
    }
    // The spare bytes count as needed room: a block of 100 bytes asks for 112.
    if (size_t(length) + kSpareBytes > space) {
        input->seekg(start);
        return NO_ROOM;
    }
    if (!input->read(reinterpret_cast<char*>(destination), length)) {
        end("a record is cut short");
        return BROKEN;
    }
    placed = size_t(length);
    // The length word has to be examined here, before the block marker overwrites it.
    if (readTraceInt(destination) > kPlainLengthLimit) {
        // A compressed block: its messages take the blob's place.
        std::vector<uint8_t> messages(kMaxBlockContent);
        // Uncompressed into a separate buffer, since the packed bytes lie where the messages are
        // to go.
        const int size = uncompressFromBuffer(destination + 4, length - 4, messages.data(), kMaxBlockContent);
        if (size < 0) {
            end("a compressed block does not uncompress");
            return BROKEN;
        }
        // The first room test knew only the packed length. A 500-byte block that unpacks to 2000
        // bytes needs 2016 here; if that does not fit, the bytes already written do not count and
        // the record is read again later.
        if (size_t(size) + 4 + kSpareBytes > space) {
            input->seekg(start);
            placed = 0;
            return NO_ROOM;
        }
        std::memcpy(destination + 4, messages.data(), size_t(size));
        placed = size_t(size) + 4;
    }
    const uint8_t marker[4] = {kBlockMarker, 0, 0, 0};
    std::memcpy(destination, marker, sizeof marker);
    return PLACED;
}

size_t CTraceReplayer::replay(float now, uint8_t* destination, size_t space, bool& ended)
{
    ended = false;
    size_t placed = 0;
    // open succeeds on a recording without records, so its end is reported here, by the first
    // call. With the input gone the loop below does not run.
    if (input && noRecords) {
        end(nullptr);
        ended = true;
    }
    // A record timed exactly at `now` waits for a later call.
    while (input && nextTime < now && placed < space) {
        size_t recordSize = 0;
        const EPlaced result = placeRecord(destination + placed, space - placed, recordSize);
        // The blocks placed so far are still returned, and the refused record stays in the stream
        // for the next call.
        if (result == NO_ROOM) {
            // Nothing placed and even a space for the largest block is too
            // small: that record can never be replayed.
            if (placed == 0 && space >= size_t(kMaxBlockContent) + 4 + kSpareBytes) {
                end("a record larger than any block");
                ended = true;
            }
            break;
        }
        if (result == BROKEN) {
            ended = true;
            break;
        }
        placed += recordSize;
        // The marker below carries the next record's time, so that must be read first. The last
        // record therefore gets no marker.
        if (!readNextTime()) {
            end(nullptr);
            ended = true;
            break;
        }
        if (recordSize == 0)
            continue;
        // Message byte at 0, next time at 1, size of the placed record at 5: 9 bytes, within the
        // 12 that placeRecord kept spare.
        uint8_t marker[kTimeMarkerSize] = {kTimeMarkerMessage};
        uint32_t timeBits;
        std::memcpy(&timeBits, &nextTime, sizeof timeBits);
        writeTraceInt(marker + 1, timeBits);
        writeTraceInt(marker + 5, uint32_t(recordSize));
        std::memcpy(destination + placed, marker, sizeof marker);
        placed += sizeof marker;
    }
    return placed;
}
