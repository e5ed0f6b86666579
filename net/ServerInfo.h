#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// An IPv4 socket address as the protocol carries it (16 bytes: int16 family,
// the port in network order, the four address bytes in network order, 8 zero
// bytes). `address` holds the dotted text's first number in its high byte.
struct TSocketAddress {
    static constexpr size_t kSize = 16;
    static constexpr uint16_t kFamilyInet = 2;

    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0;

    void write(uint8_t* out) const;
    static TSocketAddress read(const uint8_t* in);
    bool sameHost(const TSocketAddress& other) const { return address == other.address; }
};

// "a.b.c.d" of the address bytes.
std::string addressToString(const TSocketAddress& address);
// The socket address of a dotted IPv4 text and a port; no name lookup. A text
// that is not four numbers of 0 to 255 gives the address 0.0.0.0.
TSocketAddress stringToAddress(const std::string& dotted, int port);

// The server-info record of the network protocol (172 bytes, little-endian):
// the level folder (128 bytes), two int16 words, the rules name (32 bytes),
// the maximum and the current number of players. A text takes at most its
// field's size less one, so that the stored field always ends with a NUL; a
// received field is read up to its size whether or not it holds one.
struct TServerInfo {
    static constexpr size_t kSize = 172;
    static constexpr size_t kNameSize = 128;
    static constexpr size_t kRulesSize = 32;

    int16_t word1 = 1;
    int16_t word2 = 1;
    int32_t maxPlayers = 4;
    int32_t playerCount = 0;

    const std::string& getName() const { return name; }
    const std::string& getRules() const { return rules; }
    // Cut to 127 and 31 characters.
    void setName(const std::string& text);
    void setRules(const std::string& text);
    // The level folder named by the record, resolved, when it lies inside the
    // game's data folder; otherwise "" after a warning. The record comes from
    // a peer: nothing may be opened through its name before this check.
    std::string resolveLevelFolder() const;

    void write(uint8_t* out) const;
    // False, leaving `info` as it was, unless exactly kSize bytes are given.
    static bool read(const uint8_t* in, size_t size, TServerInfo& info);

private:
    std::string name;
    std::string rules;
};

// A server found on the local network: its record, where its answer came from
// and when (seconds of getTimeSeconds). 192 bytes on the wire.
struct TLanServerInfo {
    static constexpr size_t kSize = 192;

    TServerInfo info;
    TSocketAddress sender;
    float lastHeard = 0.0f;

    void write(uint8_t* out) const;
    static bool read(const uint8_t* in, size_t size, TLanServerInfo& server);
};
