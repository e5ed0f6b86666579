/*
 * Packs an action state into fixed-point fields and flag bits, moves those fields to and from
 * bytes, and decodes them back to floats. The sender calls pack and then toBytes; the receiver
 * calls fromBytes and then the getters. Axes are limited to their range before encoding, while
 * angles are left to wrap. The byte helpers build each number by shifts, so the layout depends
 * neither on the machine's byte order nor on struct padding.
 */
#include "engine/IOManager/NetInput.h"

#include <algorithm>
#include <cmath>

#include "engine/IOManager/InputActions.h"

namespace {

// The angle encoding uses these as 32-bit floats.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kInverseTwoPi = 0.159154943f;

constexpr float kMoveRange = 1.0f;
constexpr float kLookRange = 5.0f;
constexpr float kDeadZone = 0.01f;
constexpr int kFirstSlotBitAfterZero = 2; // slot k (k >= 1) sits in bit k + 2
constexpr uint32_t kSlotZeroFlag = 1u << 1;

// NaN would make the truncation undefined; it reads as a centred axis.
float limitAxis(float value, float range)
{
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, -range, range);
}

// The low 16 bits of the value truncated toward zero, for any finite float.
uint16_t lowBits(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Whole floats stay exact in double. fmod keeps the sign, so a negative remainder is moved up
    // by 65536: -1 becomes 65535.
    double wrapped = std::fmod(std::trunc(double(value)), 65536.0);
    if (wrapped < 0.0)
        wrapped += 65536.0;
    return uint16_t(wrapped);
}

uint16_t encodeMove(float value)
{
    // -1 gives 0, 0 gives 32767 (truncated from 32767.5) and 1 gives 65535.
    return lowBits((limitAxis(value, kMoveRange) + 1.0f) * 32767.5f);
}

uint16_t encodeLook(float value)
{
    return lowBits((limitAxis(value, kLookRange) + 5.0f) * 65535.0f / 10.0f);
}

uint16_t encodeAngle(float angle)
{
    // Angles past pi wrap instead of being limited: 1.5 pi scales to 81918, keeps 16382 and
    // decodes to about -pi / 2, the same direction.
    return lowBits((angle + kPi) * kInverseTwoPi * 65535.0f);
}

float withDeadZone(float value)
{
    return std::fabs(value) < kDeadZone ? 0.0f : value;
}

void putU16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

void putU32(uint8_t* out, uint32_t value)
{
    putU16(out, uint16_t(value));
    putU16(out + 2, uint16_t(value >> 16));
}

uint16_t getU16(const uint8_t* in)
{
    return uint16_t(in[0] | in[1] << 8);
}

uint32_t getU32(const uint8_t* in)
{
    // The upper half is widened to unsigned before the shift; as a promoted int, its top bit would
    // land in the sign.
    return uint32_t(getU16(in)) | uint32_t(getU16(in + 2)) << 16;
}

} // namespace

uint32_t TNetInput::slotFlag(int slot)
{
    // An empty mask makes setFlag do nothing and testFlag return false.
    if (slot < 0 || slot >= SLOT_COUNT)
        return 0;
    // Slot 0 takes bit 1 and slot 1 takes bit 3, so bit 2 stays unused.
    return slot == 0 ? kSlotZeroFlag : 1u << (slot + kFirstSlotBitAfterZero);
}

void TNetInput::pack(const TInputActions& state)
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        setFlag(slotFlag(slot), state.buttons[slot].down != 0);
    setFlag(kWeaponFlag, state.weaponFlag);
    setMove(state.moveX, state.moveY);
    setLook(state.lookX, state.lookY);
    setAngles(state.yaw, state.pitch);
}

void TNetInput::setMove(float x, float y)
{
    moveX = encodeMove(x);
    moveY = encodeMove(y);
}

void TNetInput::setLook(float x, float y)
{
    lookX = encodeLook(x);
    lookY = encodeLook(y);
}

void TNetInput::setAngles(float yawAngle, float pitchAngle)
{
    yaw = encodeAngle(yawAngle);
    pitch = encodeAngle(pitchAngle);
}

void TNetInput::setFlag(uint32_t mask, bool on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}

void TNetInput::getMove(float& x, float& y) const
{
    // The encoder scales by 65535 but this divides by 65536: full deflection reads as 0.99997, and
    // a centred 32767 as -0.00003, which the dead zone turns into 0.
    x = withDeadZone(float(moveX) * 2.0f / 65536.0f - 1.0f);
    y = withDeadZone(float(moveY) * 2.0f / 65536.0f - 1.0f);
}

void TNetInput::getLook(float& x, float& y) const
{
    x = withDeadZone(float(lookX) * 10.0f / 65536.0f - 5.0f);
    y = withDeadZone(float(lookY) * 10.0f / 65536.0f - 5.0f);
}

void TNetInput::getAngles(float& yawAngle, float& pitchAngle) const
{
    yawAngle = float(yaw) * (1.0f / 65535.0f) * kTwoPi - kPi;
    pitchAngle = float(pitch) * (1.0f / 65535.0f) * kTwoPi - kPi;
}

TNetInput::TBytes TNetInput::toBytes() const
{
    TBytes bytes{};
    putU16(&bytes[0], moveX);
    putU16(&bytes[2], moveY);
    putU16(&bytes[4], lookX);
    putU16(&bytes[6], lookY);
    putU32(&bytes[8], flags);
    putU16(&bytes[12], yaw);
    putU16(&bytes[14], pitch);
    return bytes;
}

bool TNetInput::fromBytes(const uint8_t* data, size_t size)
{
    // Checked before the first field is written, so a short message cannot leave a half-updated
    // record.
    if (!data || size < kSize)
        return false;
    moveX = getU16(data);
    moveY = getU16(data + 2);
    lookX = getU16(data + 4);
    lookY = getU16(data + 6);
    flags = getU32(data + 8);
    yaw = getU16(data + 12);
    pitch = getU16(data + 14);
    return true;
}
