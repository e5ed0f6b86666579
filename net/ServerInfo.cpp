/*
 * Converts the server-info record, the socket address and the LAN entry between fields and fixed
 * byte layouts, and addresses to and from dotted text. Each write needs a buffer of the type's
 * kSize, while the two record reads check the size they are given. A LAN entry nests the others:
 * record at 0, address at 172, time bits at 188. Integers go low byte first, except the port and
 * the IPv4 address.
 */
#include "net/ServerInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

void putU16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

void putU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint16_t getU16(const uint8_t* in)
{
    return uint16_t(in[0] | (in[1] << 8));
}

uint32_t getU32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Zero-filled field of `size` bytes that always ends with a NUL.
void putText(uint8_t* out, const std::string& text, size_t size)
{
    std::memset(out, 0, size);
    // Copying at most size - 1 bytes leaves the last zero standing: a 40-character text in the
    // 32-byte rules field keeps 31.
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

// Up to the first NUL, or the whole field when it has none.
std::string getText(const uint8_t* in, size_t size)
{
    // The search is bounded by the field, so a text without a NUL does not run into the next
    // field.
    const void* end = std::memchr(in, 0, size);
    const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - in) : size;
    return std::string(reinterpret_cast<const char*>(in), length);
}

std::string cut(const std::string& text, size_t fieldSize)
{
    // Without a NUL, find gives npos, the largest size_t, so the field limit wins the min.
    return text.substr(0, std::min(text.find('\0'), fieldSize - 1));
}

// The offsets come to 128, 132 and 164; the two player counts then end at 172, which is kSize.
constexpr size_t kWordsOffset = TServerInfo::kNameSize;
constexpr size_t kRulesOffset = kWordsOffset + 4;
constexpr size_t kPlayersOffset = kRulesOffset + TServerInfo::kRulesSize;

} // namespace

void TSocketAddress::write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    putU16(out, family);
    // The port goes high byte first, unlike the family: 2300 is stored as 08 FC.
    out[2] = uint8_t(port >> 8);
    out[3] = uint8_t(port);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(address >> (24 - 8 * i));
}

TSocketAddress TSocketAddress::read(const uint8_t* in)
{
    TSocketAddress result;
    result.family = getU16(in);
    result.port = uint16_t(in[2] << 8 | in[3]);
    // Each byte is widened before its shift, because 128 or more shifted by 24 would overflow an
    // int. Bytes 8 to 15 are ignored.
    result.address = uint32_t(in[4]) << 24 | uint32_t(in[5]) << 16 | uint32_t(in[6]) << 8 | in[7];
    return result;
}

std::string addressToString(const TSocketAddress& address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address.address >> 24), int(address.address >> 16 & 0xFF),
                  int(address.address >> 8 & 0xFF), int(address.address & 0xFF));
    return text;
}

TSocketAddress stringToAddress(const std::string& dotted, int port)
{
    TSocketAddress result;
    result.family = TSocketAddress::kFamilyInet;
    result.port = uint16_t(port);
    unsigned parts[4];
    char extra;
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &extra) != 4)
        return result;
    uint32_t address = 0;
    for (unsigned part : parts) {
        if (part > 255)
            return result;
        address = address << 8 | part;
    }
    result.address = address;
    return result;
}

void TServerInfo::setName(const std::string& text)
{
    name = cut(text, kNameSize);
}

void TServerInfo::setRules(const std::string& text)
{
    rules = cut(text, kRulesSize);
}

std::string TServerInfo::resolveLevelFolder() const
{
    const std::string resolved = resolveGameFile(name, "TServerInfo");
    if (resolved.empty())
        return resolved;
    // The test is on the resolved path, the same string the caller gets back, not on the raw name.
    if (!isPathInsideFolder(resolved, "data")) {
        logWarning("TServerInfo: refusing level folder '%s': outside the data folder", name.c_str());
        return std::string();
    }
    return resolved;
}

void TServerInfo::write(uint8_t* out) const
{
    putText(out, name, kNameSize);
    putU16(out + kWordsOffset, uint16_t(word1));
    putU16(out + kWordsOffset + 2, uint16_t(word2));
    putText(out + kRulesOffset, rules, kRulesSize);
    putU32(out + kPlayersOffset, uint32_t(maxPlayers));
    putU32(out + kPlayersOffset + 4, uint32_t(playerCount));
}

bool TServerInfo::read(const uint8_t* in, size_t size, TServerInfo& info)
{
    // The exact size is tested before any access, which keeps the fixed offsets below within the
    // input.
    if (size != kSize)
        return false;
    // A field without a NUL is kept whole here; writing cuts it again.
    info.name = getText(in, kNameSize);
    info.word1 = int16_t(getU16(in + kWordsOffset));
    info.word2 = int16_t(getU16(in + kWordsOffset + 2));
    info.rules = getText(in + kRulesOffset, kRulesSize);
    info.maxPlayers = int32_t(getU32(in + kPlayersOffset));
    info.playerCount = int32_t(getU32(in + kPlayersOffset + 4));
    return true;
}

void TLanServerInfo::write(uint8_t* out) const
{
    info.write(out);
    sender.write(out + TServerInfo::kSize);
    uint32_t bits;
    // The float travels as its bit pattern; memcpy copies it without breaking the aliasing rules.
    std::memcpy(&bits, &lastHeard, sizeof bits);
    putU32(out + TServerInfo::kSize + TSocketAddress::kSize, bits);
}

bool TLanServerInfo::read(const uint8_t* in, size_t size, TLanServerInfo& server)
{
    // The whole size is tested first, so the nested read has its 172 bytes, and a refusal leaves
    // `server` untouched.
    if (size != kSize || !TServerInfo::read(in, TServerInfo::kSize, server.info))
        return false;
    server.sender = TSocketAddress::read(in + TServerInfo::kSize);
    const uint32_t bits = getU32(in + TServerInfo::kSize + TSocketAddress::kSize);
    std::memcpy(&server.lastHeard, &bits, sizeof bits);
    return true;
}
