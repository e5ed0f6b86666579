/*
 * Builds a message as a growing byte vector: each call appends at the end and returns the object,
 * so the order of chained calls is the message's layout.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Game message bytes written by hand, field by field, little-endian.
class CBytes {
public:
    CBytes& u8(int value)
    {
        bytes.push_back(uint8_t(value));
        return *this;
    }
    CBytes& i16(int value) { return u8(value & 0xFF).u8((value >> 8) & 0xFF); }
    CBytes& i32(int64_t value)
    {
        for (int i = 0; i < 4; ++i)
            u8(int((uint64_t(value) >> (8 * i)) & 0xFF));
        return *this;
    }
    CBytes& f32(float value)
    {
        uint32_t bits;
        // Copies the float's bit pattern unchanged; i32 then fixes the byte order.
        std::memcpy(&bits, &value, sizeof bits);
        return i32(bits);
    }
    // Writes a four-byte length, then the characters without a terminator: "ab" becomes 2, 0, 0,
    // 0, 'a', 'b'.
    CBytes& str(const std::string& text)
    {
        i32(int64_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    CBytes& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<uint8_t> bytes;
};
