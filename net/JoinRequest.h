#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The join handshake's records. A client opens a TCP connection to the
// server and sends the 24-byte join request:
//    0 uint32 magic 0x88776655     4 int32 spectator flag (0 player, 1 spectator)
//    8 player name (16 bytes, NUL-terminated)
// The server answers its 172-byte server information and an int32 token; the
// client sends the 12-byte UDP probe {12, 178, token} to the server's UDP
// port, the server sends the token back three times as 4-byte datagrams to
// where the probe came from, the client reports over TCP how many it got,
// and the server answers the new user id and its data-file list (a blob).
struct TJoinRequest {
    static constexpr size_t kSize = 24;
    static constexpr uint32_t kMagic = 0x88776655u;
    static constexpr size_t kNameSize = 16;

    uint32_t magic = kMagic;
    int32_t spectator = 0;
    std::string name;

    // The name is cut to 15 characters.
    void write(uint8_t* out) const;
    // False unless exactly kSize bytes are given. The name is cut at its
    // field's end and its unprintable bytes become '?'.
    static bool read(const uint8_t* in, size_t size, TJoinRequest& request);
};

// The UDP probe of a joining client.
struct TJoinProbe {
    static constexpr size_t kSize = 12;
    static constexpr int32_t kKind = 178;

    int32_t token = 0;

    void write(uint8_t* out) const;
    // False unless the datagram is a probe: 12 bytes, the second word 178.
    static bool read(const uint8_t* in, size_t size, TJoinProbe& probe);
};

// A name from a peer as it may be shown: at most `size` - 1 bytes, up to the
// first NUL, with control bytes turned into '?'.
std::string printableName(const char* text, size_t size);
