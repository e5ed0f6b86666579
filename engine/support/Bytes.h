#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The byte buffer of network messages, file transfers, playback records and
// game-status documents, and its compressed form, the "COMP" blob:
//
//   offset 0  "COMP"                       (4 ASCII bytes)
//   offset 4  uncompressed size            (uint32, little-endian)
//   offset 8  zlib stream (header, deflate data, adler-32 trailer)
//
// The size in front lets a receiver allocate the output once. A blob comes
// from files and peers, so its stored size is never trusted: it must be at
// most kMaxBlobContentSize and at most kMaxDeflateRatio times the zlib
// stream's length, and the stream must inflate to exactly that size. A blob
// that fails any of these is refused and changes nothing. The refusal is a
// warning; a caller reading bytes from a connection passes `failure` instead,
// receives the reason there and reports it with the sender's name.

class VBytes : public std::vector<uint8_t> {
public:
    VBytes() = default;
    explicit VBytes(int size);
    explicit VBytes(const std::string& text);

    // The first four bytes are "COMP"; what follows is not examined.
    bool isCompressed() const;
    // Replaces the content by its blob; the blob's size, or -1 (content
    // unchanged) when the content is too large for a blob.
    int compress();
    // Replaces a blob by its content; the content's size, or -1 (content
    // unchanged) when this is not a sound blob.
    int uncompress(std::string* failure = nullptr);
    // Debugging hook for dumps such as "server_game_status.xmld"; writes nothing.
    void writeDebugFile(const std::string& fileName) const;
};

constexpr int kBlobHeaderSize = 8;
// Deflate cannot do better than about 1032:1, so a larger stored size is a lie.
constexpr int64_t kMaxDeflateRatio = 1032;
// No document, list or file the game exchanges comes near this.
constexpr int kMaxBlobContentSize = 256 * 1024 * 1024;

// The capacity compressToBuffer needs for `length` bytes of source (header plus
// zlib's bound), or -1 when the source is too large for a blob.
int getBlobCapacity(int length);

// Writes the blob of the source into the destination; its length, or -1 when
// the source is too large or the destination holds less than getBlobCapacity.
int compressToBuffer(const uint8_t* source, int sourceLength, uint8_t* destination,
                     int destinationCapacity);
// Inflates the blob in the source into the destination; the content's size, or
// -1 when the blob is not sound or its content does not fit (whatever a damaged
// stream had produced is zeroed again).
int uncompressFromBuffer(const uint8_t* source, int sourceLength, uint8_t* destination,
                         int destinationCapacity, std::string* failure = nullptr);

// Read a whole file (binary) and compress or uncompress it in place. False, with
// the buffer unchanged, when the file cannot be read or the blob is not sound.
bool readFileAndCompress(const std::string& path, VBytes& bytes);
bool readFileAndUncompress(const std::string& path, VBytes& bytes);
