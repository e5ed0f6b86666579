#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "net/ServerInfo.h"

// A recording of a session's traffic, little-endian:
//
//   header          the 172-byte server-info record of the session
//   initial status  the length of the game-status document in decimal digits,
//                   at once followed by the document's text
//   records         to the end of the file, each: float game time, int32
//                   direction (0 a block the session sent, 1 data it
//                   received), int32 length, then that many bytes
//
// CSessionTrace writes one; CTraceReplayer reads one back for the playback.
class CSessionTrace {
public:
    enum EDirection { SENT = 0, RECEIVED = 1 };

    CSessionTrace() = default;
    ~CSessionTrace() { close(); }
    CSessionTrace(const CSessionTrace&) = delete;
    CSessionTrace& operator=(const CSessionTrace&) = delete;

    // Starts a new file with the header and the status. Nothing changes while
    // a trace is open (the first file stays in use); false, with a warning,
    // when the file cannot be made.
    bool open(const std::string& path, const TServerInfo& info, const std::string& status);
    // One record, flushed at once; nothing for an empty block or while closed.
    void record(float gameTime, EDirection direction, const uint8_t* bytes, size_t length);
    void close();
    bool isOpen() const { return file != nullptr; }

private:
    FILE* file = nullptr;
};

// Replays the blocks a session sent, from a recording, into a session's
// incoming data as if received: every record whose time has come, each
// block's length word turned into the block marker, a compressed block
// uncompressed in place, and after each record the time marker message.
// Records of received data are skipped. A recording is outside input: every
// length is bounded and a damaged or cut record ends the replay, reported.
class CTraceReplayer {
public:
    static constexpr uint8_t kBlockMarker = 176;
    static constexpr uint8_t kTimeMarkerMessage = 71;
    static constexpr size_t kTimeMarkerSize = 9;
    // Room kept behind every placed record, for its time marker.
    static constexpr size_t kSpareBytes = 12;
    static constexpr int32_t kMaxStatusSize = 64 * 1024 * 1024;
    static constexpr int32_t kMaxRecordSize = 1024 * 1024;
    // A compressed block's messages, like a receiver's scratch buffer.
    static constexpr int32_t kMaxBlockContent = 32768;

    // Reads the header and the status; false, reported, when the stream
    // holds no recording.
    bool open(std::unique_ptr<std::istream> input);
    bool isOpen() const { return input != nullptr; }
    const TServerInfo& getServerInfo() const { return serverInfo; }
    const std::string& getStatus() const { return status; }
    float getNextTime() const { return nextTime; }

    // Places the due records (time earlier than `now`) into `destination`;
    // the bytes placed. `ended` turns true once, when the last record has
    // been placed or the recording broke off.
    size_t replay(float now, uint8_t* destination, size_t space, bool& ended);

private:
    enum EPlaced { PLACED, NO_ROOM, BROKEN };

    bool readInt(int32_t& value);
    bool readNextTime();
    EPlaced placeRecord(uint8_t* destination, size_t space, size_t& placed);
    void end(const char* reason);

    std::unique_ptr<std::istream> input;
    TServerInfo serverInfo;
    std::string status;
    float nextTime = 0.0f;
    bool noRecords = false;
};
