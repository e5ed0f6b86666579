#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct TInputActions;

// The action state in the 16 bytes of network message 48. The wire layout,
// little-endian, read and written field by field:
//
//   offset  0  u16  moveX   -1 .. 1 onto 0 .. 65535: truncate((v + 1) * 32767.5)
//   offset  2  u16  moveY   as moveX
//   offset  4  u16  lookX   -5 .. 5 onto 0 .. 65535: truncate((v + 5) * 65535 / 10)
//   offset  6  u16  lookY   as lookX
//   offset  8  u32  flags   bit 1 slot 0, bit k + 2 slot k (1 .. 15), bit 20 weaponFlag;
//                           the other bits carry nothing and receivers ignore them
//   offset 12  u16  yaw     truncate((a + pi) / (2 pi) * 65535), low 16 bits kept
//   offset 14  u16  pitch   as yaw
//
// Input summed over two devices can leave an axis's range (a key and a mouse
// button driving the same axis give 2.0); axes are limited to their range
// before packing so a remote player never moves or looks the opposite way.
struct TNetInput {
    static constexpr size_t kSize = 16;
    static constexpr uint32_t kWeaponFlag = 1u << 20;
    using TBytes = std::array<uint8_t, kSize>;

    uint16_t moveX = 0;
    uint16_t moveY = 0;
    uint16_t lookX = 0;
    uint16_t lookY = 0;
    uint32_t flags = 0;
    uint16_t yaw = 0;
    uint16_t pitch = 0;

    // The flag bit of a button slot; 0 outside the table.
    static uint32_t slotFlag(int slot);

    // Sets every defined field from the state (bits that carry nothing are kept).
    void pack(const TInputActions& state);

    void setMove(float x, float y);
    void setLook(float x, float y);
    void setAngles(float yawAngle, float pitchAngle);
    void setFlag(uint32_t mask, bool on);
    bool testFlag(uint32_t mask) const { return (flags & mask) != 0; }

    // Decoded axes: values within 0.01 of zero read as zero, so a centred
    // stick does not creep.
    void getMove(float& x, float& y) const;
    void getLook(float& x, float& y) const;
    // Decoded angles, no dead zone.
    void getAngles(float& yawAngle, float& pitchAngle) const;

    TBytes toBytes() const;
    // Reads the first kSize bytes; false (record unchanged) when fewer arrived.
    bool fromBytes(const uint8_t* data, size_t size);
};
