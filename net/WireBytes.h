/*
 * Moves 32-bit integers and floats to and from four bytes, low byte first on any host. The float
 * pair passes its bits through the integer pair, so both share one byte order. Callers must supply
 * four bytes.
 */
#pragma once
#include <cstdint>
#include <cstring>

// Little-endian fields of the network protocol's records and messages.

inline void putWireInt(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

inline int32_t getWireInt(const uint8_t* in)
{
    return int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
}

inline void putWireFloat(uint8_t* out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putWireInt(out, bits);
}

inline float getWireFloat(const uint8_t* in)
{
    const int32_t bits = getWireInt(in);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
