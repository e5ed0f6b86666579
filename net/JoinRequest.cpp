/*
 * Converts the join request and the UDP probe between structs and fixed-size wire bytes. Both
 * write methods need a buffer of kSize bytes, and both readers check the length before touching
 * the data. A request's name passes through printableName on reading.
 */
#include "net/JoinRequest.h"

#include <algorithm>
#include <cstring>

#include "net/WireBytes.h"

std::string printableName(const char* text, size_t size)
{
    // Needs size of at least 1, or size - 1 wraps.
    std::string name(text, strnlen(text, size - 1));
    for (char& c : name)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            c = '?';
    return name;
}

void TJoinRequest::write(uint8_t* out) const
{
    // Supplies the name's NUL and padding, as at most 15 bytes are copied.
    std::memset(out, 0, kSize);
    putWireInt(out, magic);
    putWireInt(out + 4, uint32_t(spectator));
    std::memcpy(out + 8, name.data(), std::min(name.size(), kNameSize - 1));
}

bool TJoinRequest::read(const uint8_t* in, size_t size, TJoinRequest& request)
{
    if (size != kSize)
        return false;
    request.magic = getWireInt(in);
    request.spectator = int32_t(getWireInt(in + 4));
    request.name = printableName(reinterpret_cast<const char*>(in + 8), kNameSize);
    return true;
}

void TJoinProbe::write(uint8_t* out) const
{
    putWireInt(out, uint32_t(kSize));
    putWireInt(out + 4, uint32_t(kKind));
    putWireInt(out + 8, uint32_t(token));
}

bool TJoinProbe::read(const uint8_t* in, size_t size, TJoinProbe& probe)
{
    if (size != kSize || int32_t(getWireInt(in + 4)) != kKind)
        return false;
    probe.token = int32_t(getWireInt(in + 8));
    return true;
}
