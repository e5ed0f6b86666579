/*
 * Builds session recordings byte by byte and checks both ends of the format: the replayer, which
 * turns due records back into received blocks, and the trace, which writes them. The helpers stack
 * up: header makes the start of a recording, record appends one timed entry, and the block
 * functions make its data. A replay test opens the joined bytes as a stream and asks for what is
 * due at a given time; the result must equal blocks and time markers built separately. The trace
 * test compares its file with bytes from the same helpers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "engine/support/Bytes.h"
#include "net/SessionTrace.h"

namespace {

// Five bytes: one single byte and a four-byte float. As a plain block they make 9, the length that
// most time markers below carry.
const std::vector<uint8_t> kMessages = CBytes().u8(0x44).f32(3.5f).bytes;

TServerInfo recordedServer()
{
    TServerInfo info;
    info.setName("data/Levels/demo/");
    info.setRules("skirmish");
    info.maxPlayers = 2;
    return info;
}

// The recording's head: the fixed-size server record, the status length in decimal digits, then
// the status. Nothing separates the last two, so "<status/>" is stored as "9<status/>"; the
// statuses used here start with a non-digit.
std::vector<uint8_t> header(const std::string& status)
{
    std::vector<uint8_t> bytes(TServerInfo::kSize);
    recordedServer().write(bytes.data());
    const std::string length = std::to_string(status.size());
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), status.begin(), status.end());
    return bytes;
}

// Appends a 12-byte record head (time, direction, data length) and the data. It changes and
// returns the buffer it was given, so calls nest, and the innermost record comes first in the
// stream. Direction 0 is sent, 1 is received.
CBytes& record(CBytes& bytes, float time, int direction, const std::vector<uint8_t>& data)
{
    return bytes.f32(time).i32(direction).i32(int64_t(data.size())).raw(data);
}

// A block as a server sends it: its length word, then the messages.
std::vector<uint8_t> plainBlock(const std::vector<uint8_t>& messages)
{
    // The length counts its own four bytes: 5 bytes of messages give 9.
    return CBytes().i32(int64_t(messages.size() + 4)).raw(messages).bytes;
}

// The top byte of the length word is 0xFF to mark a compressed block; the lower 24 bits hold the
// compressed size plus the word's own four bytes.
std::vector<uint8_t> compressedBlock(const std::vector<uint8_t>& messages)
{
    VBytes blob;
    blob.assign(messages.begin(), messages.end());
    EXPECT_GT(blob.compress(), 0);
    return CBytes().i32(int64_t(0xFF000000u | uint32_t(blob.size() + 4))).raw(blob).bytes;
}

// What the replay places for one block: the marker, then the messages.
std::vector<uint8_t> placed(const std::vector<uint8_t>& messages)
{
    return CBytes().u8(176).u8(0).u8(0).u8(0).raw(messages).bytes;
}

// Follows a placed block when another record comes after it. It joins that record's time with the
// length of the block just placed, not of the coming one: with two records due, the 16-byte block
// is followed by time 3.0 and length 16.
std::vector<uint8_t> timeMarker(float nextTime, size_t length)
{
    return CBytes().u8(71).f32(nextTime).i32(int64_t(length)).bytes;
}

std::unique_ptr<std::istream> streamOf(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
}

struct TReplayCase {
    const char* what;
    std::vector<uint8_t> records;
    float now;
    std::vector<uint8_t> expected;
    bool ended;
    bool warned;
};

std::vector<TReplayCase> replayCases()
{
    const std::vector<uint8_t> block = plainBlock(kMessages);
    const std::vector<uint8_t> other = plainBlock(CBytes().u8(0x50).i32(-1).str("x=1").bytes);
    const std::vector<uint8_t> otherPlaced = placed(CBytes().u8(0x50).i32(-1).str("x=1").bytes);
    CBytes twoLater, twoDue, receivedFirst, last, compressed, cut, damaged, huge, nothingDue;
    // Due means earlier than now: the record at 1.0 is not placed when now is 1.0.
    record(record(nothingDue, 1.0f, 0, block), 2.0f, 0, other);
    record(record(twoLater, 0.5f, 0, block), 2.0f, 0, other);
    record(record(record(twoDue, 0.5f, 0, block), 0.7f, 0, other), 3.0f, 0, block);
    // The received record at 0.5 is passed over without a marker, so the output begins with the
    // block from 0.6.
    record(record(record(receivedFirst, 0.5f, 1, CBytes().u8(1).u8(2).u8(3).bytes), 0.6f, 0, block), 2.0f, 0, other);
    record(last, 0.5f, 0, block);
    record(record(compressed, 0.5f, 0, compressedBlock(kMessages)), 2.0f, 0, other);
    // This record and the next two are damaged after a readable time, so the marker still gives
    // 0.6 before the replay ends. Here the head promises 100 bytes and only 3 follow.
    record(cut, 0.5f, 0, block).f32(0.6f).i32(0).i32(100).u8(1).u8(2).u8(3);
    record(damaged, 0.5f, 0, block).f32(0.6f).i32(0).i32(-5);
    record(huge, 0.5f, 0, block).f32(0.6f).i32(0).i32(CTraceReplayer::kMaxRecordSize + 1);
    CBytes strangeDirection;
    record(strangeDirection, 0.5f, 7, block);
    const std::vector<uint8_t> first = CBytes().raw(placed(kMessages)).raw(timeMarker(2.0f, 9)).bytes;
    return {
        {"nothing is due before its time", nothingDue.bytes, 1.0f, {}, false, false},
        {"a due record, then the marker with the next record's time", twoLater.bytes, 1.0f, first, false, false},
        {"every due record in one step",
         twoDue.bytes,
         1.0f,
         CBytes().raw(placed(kMessages)).raw(timeMarker(0.7f, 9)).raw(otherPlaced).raw(timeMarker(3.0f, 16)).bytes,
         false,
         false},
        {"received data are skipped", receivedFirst.bytes, 1.0f,
         CBytes().raw(placed(kMessages)).raw(timeMarker(2.0f, 9)).bytes, false, false},
        {"the last record ends the replay", last.bytes, 1.0f, placed(kMessages), true, false},
        {"a compressed block reads as its messages", compressed.bytes, 1.0f, first, false, false},
        {"a cut record ends the replay", cut.bytes, 1.0f,
         CBytes().raw(placed(kMessages)).raw(timeMarker(0.6f, 9)).bytes, true, true},
        {"a negative length ends the replay", damaged.bytes, 1.0f,
         CBytes().raw(placed(kMessages)).raw(timeMarker(0.6f, 9)).bytes, true, true},
        {"a length past any block ends the replay", huge.bytes, 1.0f,
         CBytes().raw(placed(kMessages)).raw(timeMarker(0.6f, 9)).bytes, true, true},
        {"an unknown direction ends the replay", strangeDirection.bytes, 1.0f, {}, true, true},
        {"a recording without records ends at once", {}, 0.0f, {}, true, false},
    };
}

TEST(TraceReplay, DueRecordsArePlacedAsReceivedBlocks)
{
    for (const TReplayCase& c : replayCases()) {
        CWarningRecorder warnings;
        CTraceReplayer replayer;
        ASSERT_TRUE(replayer.open(streamOf(CBytes().raw(header("<status/>")).raw(c.records).bytes))) << c.what;
        EXPECT_EQ(replayer.getStatus(), "<status/>");
        EXPECT_EQ(replayer.getServerInfo().getName(), "data/Levels/demo/");
        std::vector<uint8_t> window(4096, 0xEE);
        bool ended = false;
        const size_t count = replayer.replay(c.now, window.data(), window.size(), ended);
        window.resize(count);
        EXPECT_EQ(window, c.expected) << c.what;
        EXPECT_EQ(ended, c.ended) << c.what;
        EXPECT_EQ(replayer.isOpen(), !c.ended) << c.what;
        EXPECT_EQ(!warnings.warnings().empty(), c.warned) << c.what;
        bool endedAgain = false;
        // An ended replayer is closed: a later call places nothing and leaves the flag alone, even
        // with a time past every record.
        if (c.ended) {
            EXPECT_EQ(replayer.replay(100.0f, window.data(), 0, endedAgain), 0u) << c.what;
        }
        EXPECT_FALSE(endedAgain) << c.what << ": the end is told once";
    }
}

TEST(TraceReplay, ARecordThatDoesNotFitWaitsForRoom)
{
    CBytes records;
    record(record(records, 0.5f, 0, plainBlock(kMessages)), 0.6f, 0, plainBlock(kMessages));
    record(records, 2.0f, 0, plainBlock(kMessages));
    CTraceReplayer replayer;
    ASSERT_TRUE(replayer.open(streamOf(CBytes().raw(header("s")).raw(records.bytes).bytes)));
    // Room for one record and its marker, not for two.
    std::vector<uint8_t> window(9 + 12 + 9, 0);
    // A block of 9 and its marker of 9 take 18 of the 30 bytes. The 12 left would hold the second
    // block but not its marker, so that record waits undivided, and the next call places it
    // although the time has not moved.
    bool ended = false;
    ASSERT_EQ(replayer.replay(1.0f, window.data(), window.size(), ended), 18u);
    EXPECT_EQ(replayer.getNextTime(), 0.6f);
    ASSERT_EQ(replayer.replay(1.0f, window.data(), window.size(), ended), 18u) << "the second one, whole";
    EXPECT_EQ(replayer.getNextTime(), 2.0f);
    EXPECT_FALSE(ended);
}

// Refusal happens in open, with one warning, and leaves the replayer closed. The cases break the
// head at different places; the eleven nines make a length larger than 32 bits can hold.
TEST(TraceReplay, WhatHoldsNoRecordingIsRefused)
{
    const std::vector<uint8_t> full = header("<status/>");
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a short header", std::vector<uint8_t>(full.begin(), full.begin() + 100)},
        {"no status length", CBytes().raw(std::vector<uint8_t>(full.begin(), full.begin() + 172)).bytes},
        {"a status length past any document",
         CBytes().raw(std::vector<uint8_t>(full.begin(), full.begin() + 172)).raw({'9', '9', '9', '9', '9', '9',
                                                                                   '9', '9', '9', '9', '9'}).bytes},
        {"a status cut short", std::vector<uint8_t>(full.begin(), full.end() - 2)},
    };
    for (const auto& c : cases) {
        CWarningRecorder warnings;
        CTraceReplayer replayer;
        EXPECT_FALSE(replayer.open(streamOf(c.bytes))) << c.what;
        EXPECT_FALSE(replayer.isOpen()) << c.what;
        EXPECT_EQ(warnings.warnings().size(), 1u) << c.what;
    }
}

TEST(SessionTrace, WritesTheHeaderTheStatusAndEveryRecord)
{
    CScratchFolder folder("session_trace");
    const std::string path = folder.path + "game.trace";
    const std::string other = folder.path + "other.trace";
    CSessionTrace trace;
    ASSERT_TRUE(trace.open(path, recordedServer(), "<status/>"));
    EXPECT_FALSE(trace.open(other, recordedServer(), "<other/>")) << "the first file stays in use";
    EXPECT_FALSE(std::filesystem::exists(other));
    const std::vector<uint8_t> block = plainBlock(kMessages);
    trace.record(0.25f, CSessionTrace::SENT, block.data(), block.size());
    // A record of zero bytes is not written: the expected file has nothing at 0.5.
    trace.record(0.5f, CSessionTrace::RECEIVED, block.data(), 0);
    trace.record(0.75f, CSessionTrace::RECEIVED, kMessages.data(), kMessages.size());
    EXPECT_TRUE(trace.isOpen());
    CBytes expected;
    expected.raw(header("<status/>"));
    record(record(expected, 0.25f, 0, block), 0.75f, 1, kMessages);
    const std::string written = readWholeFile(path);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.bytes) << "flushed after each record";
    trace.close();
    trace.record(1.0f, CSessionTrace::SENT, block.data(), block.size());
    EXPECT_EQ(readWholeFile(path).size(), written.size());
}

} // namespace
