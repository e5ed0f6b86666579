#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/support/Bytes.h"

class CNetSession;

// The bytes a client reads from its server's stream outside the message
// stream, right after a request of its own: readiness, the data-file list,
// file sizes and chunks, the game status. The client session provides it over
// its stream socket; the reads are bounded in time by the socket.
class INetAnswerStream {
public:
    virtual ~INetAnswerStream() = default;
    // Exactly `count` bytes; false when the link failed or went silent.
    virtual bool read(uint8_t* bytes, size_t count) = 0;
};

// The two answers that travel outside the message stream:
//   int32 answer: 4 bytes, little-endian;
//   blob answer:  int32 length, then a "COMP" blob of that length.
// A server writes them on a player's stream (CNetSession::sendToPlayer); the
// client reads them from its INetAnswerStream. The length is the server's
// word, so a client takes no blob over kMaxAnswerSize.
class CServerAnswers {
public:
    static constexpr int32_t kMaxAnswerSize = 64 * 1024 * 1024;

    static void sendInt(CNetSession& session, int userId, int32_t value);
    // False, and nothing sent, when the content is too large for a blob.
    static bool sendBlob(CNetSession& session, int userId, const std::vector<uint8_t>& content);

    // What the answers are on the wire.
    static std::vector<uint8_t> intAnswer(int32_t value);
    static bool blobAnswer(const std::vector<uint8_t>& content, std::vector<uint8_t>& answer);

    static bool readInt(INetAnswerStream& stream, int32_t& value);
    // The blob's content; false when the link failed, the length is out of
    // bounds (a negative length is a server's "no such file") or the blob is
    // not sound.
    static bool readBlob(INetAnswerStream& stream, VBytes& content);
};
