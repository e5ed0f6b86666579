/*
 * Checks how player input is squeezed into a 16-byte network record and restored from it. Sending
 * goes from TInputActions through pack to TNetInput and on to toBytes; receiving goes through
 * fromBytes and unpack. The layout tests pin the byte order, the encoding tests pin how floats map
 * to 16-bit fields, and the flag tests pin the bit that belongs to a button slot. The last test
 * runs the complete path three times into one receiver, because a button's state depends on the
 * message before it.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/IOManager/InputActions.h"
#include "engine/IOManager/NetInput.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(NetInputLayout, SixteenLittleEndianBytesFieldByField)
{
    // The sixteen bytes hold the values 1 to 16, one each, so a swapped field or a swapped byte
    // inside a field changes the result.
    TNetInput net;
    net.moveX = 0x0102;
    net.moveY = 0x0304;
    net.lookX = 0x0506;
    net.lookY = 0x0708;
    net.flags = 0x090A0B0C;
    net.yaw = 0x0D0E;
    net.pitch = 0x0F10;
    const TNetInput::TBytes expected = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07,
                                        0x0C, 0x0B, 0x0A, 0x09, 0x0E, 0x0D, 0x10, 0x0F};
    EXPECT_EQ(net.toBytes(), expected);

    TNetInput read;
    ASSERT_TRUE(read.fromBytes(expected.data(), expected.size()));
    EXPECT_EQ(read.toBytes(), expected);
}

TEST(NetInputLayout, ShortRecordIsRefused)
{
    // Filled with 0xFF so that a partial copy before the refusal would show up against the zeroed
    // record compared below.
    const uint8_t bytes[TNetInput::kSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    TNetInput net;
    EXPECT_FALSE(net.fromBytes(bytes, TNetInput::kSize - 1));
    EXPECT_FALSE(net.fromBytes(nullptr, TNetInput::kSize));
    EXPECT_EQ(net.toBytes(), TNetInput::TBytes{});
}

// One float in its own unit (axis amount or radians) and the 16-bit field it must become.
struct AxisCase {
    float value;
    uint16_t encoded;
};

TEST(NetInputEncoding, MovementAxesStayInsideTheirField)
{
    // The expected fields follow from mapping -1..1 onto 0..65535 and dropping the fraction: (0.5
    // + 1) * 32767.5 = 49151.25 gives 49151, and zero lands on 32767.5, which gives 32767. NaN has
    // no side to be limited to and is sent as the centre.
    const AxisCase cases[] = {
        {-1.0f, 0}, {0.0f, 32767}, {1.0f, 65535}, {0.5f, 49151},
        // Two devices on one axis: limited, never wrapped to the other sign.
        {2.0f, 65535}, {-2.0f, 0}, {1e30f, 65535}, {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 32767},
    };
    for (const AxisCase& axis : cases) {
        TNetInput net;
        net.setMove(axis.value, -axis.value);
        EXPECT_EQ(net.moveX, axis.encoded) << axis.value;
        float x = 0.0f, y = 0.0f;
        net.getMove(x, y);
        // For infinity and NaN the encoded field is the whole check; the sign comparison covers
        // finite inputs.
        if (std::isfinite(axis.value)) {
            EXPECT_EQ(x > 0.0f, axis.value > 0.0f) << axis.value;
        }
    }
}

TEST(NetInputEncoding, LookAxesStayInsideTheirField)
{
    // Same mapping with a range of -5..5, so 2.5 is half deflection and encodes like 0.5 does for
    // movement.
    const AxisCase cases[] = {
        {-5.0f, 0}, {0.0f, 32767}, {5.0f, 65535}, {2.5f, 49151},
        {10.0f, 65535}, {-10.0f, 0}, {7.5f, 65535},
    };
    for (const AxisCase& axis : cases) {
        TNetInput net;
        net.setLook(axis.value, 0.0f);
        EXPECT_EQ(net.lookX, axis.encoded) << axis.value;
        float x = 0.0f, y = 0.0f;
        net.getLook(x, y);
        EXPECT_EQ(x > 0.0f, axis.value > 0.0f) << axis.value;
        // Zero is sent as 32767, slightly below the true middle, so an exact 0 here depends on the
        // dead zone in the decoder.
        EXPECT_EQ(y, 0.0f);
    }
}

TEST(NetInputEncoding, DecodingWithTheDeadZone)
{
    TNetInput net;
    net.moveX = 65535;
    net.moveY = 32767;
    net.lookX = 0;
    net.lookY = 32800; // 0.0025 from the centre
    float moveX, moveY, lookX, lookY;
    net.getMove(moveX, moveY);
    net.getLook(lookX, lookY);
    // Full deflection does not come back as exactly 1: 65535 / 32768 - 1 is about 0.99997. The
    // lower end is exact, as lookX shows.
    EXPECT_NEAR(moveX, 0.99997f, 1e-5f);
    EXPECT_EQ(moveY, 0.0f);
    EXPECT_EQ(lookX, -5.0f);
    EXPECT_EQ(lookY, 0.0f);
}

TEST(NetInputEncoding, AnglesOverTheFullTurn)
{
    const AxisCase cases[] = {{-kPi, 0}, {0.0f, 32767}, {kPi, 65535}};
    for (const AxisCase& angle : cases) {
        TNetInput net;
        net.setAngles(angle.value, angle.value);
        EXPECT_EQ(net.yaw, angle.encoded) << angle.value;
        EXPECT_EQ(net.pitch, angle.encoded) << angle.value;
        float yaw, pitch;
        net.getAngles(yaw, pitch);
        // One step of the field is 2 * pi / 65535, about 0.000096 radians, so the tolerance allows
        // roughly one step of loss.
        EXPECT_NEAR(yaw, angle.value, 1e-4f);
    }
    // An angle past half a turn keeps its direction.
    TNetInput net;
    // 4.712 - 6.283 = -1.571, the same direction one turn lower. Limiting the value as the axes do
    // would turn it to pi instead.
    net.setAngles(1.5f * kPi, 0.0f);
    float yaw, pitch;
    net.getAngles(yaw, pitch);
    EXPECT_NEAR(yaw, -0.5f * kPi, 1e-3f);
}

struct SlotBit {
    int slot;
    int bit;
};

TEST(NetInputFlags, EachButtonHasItsOwnBit)
{
    // These bit numbers are the wire format, independent of the slot values. Both ends of a
    // connection must agree on them, so renumbering a row breaks the exchange.
    const SlotBit table[] = {
        {SLOT_ATTACK1, 1},   {SLOT_ATTACK3, 3},      {SLOT_DEFENSE, 4},     {SLOT_ACTION, 5},
        {SLOT_FACING, 6},    {SLOT_ZOOM_IN, 7},      {SLOT_ZOOM_OUT, 8},    {SLOT_COMMAND1, 9},
        {SLOT_COMMAND2, 10}, {SLOT_COMMAND3, 11},    {SLOT_STORE, 12},      {SLOT_GAME_STATUS, 13},
        {SLOT_QUICK_SAVE, 14}, {SLOT_QUICK_LOAD, 15}, {SLOT_TOGGLE, 16},    {SLOT_SWAP_CHARACTER, 17},
    };
    for (const SlotBit& row : table) {
        TInputActions state;
        state.buttons[row.slot].down = 1;
        TNetInput net;
        net.pack(state);
        EXPECT_EQ(net.flags, 1u << row.bit) << "slot " << row.slot;

        TInputActions received;
        received.unpack(net);
        // Scanning the whole array catches a bit that also sets a second slot.
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            EXPECT_EQ(received.buttons[slot].down, slot == row.slot ? 1 : 0);
    }
    TInputActions armed;
    armed.weaponFlag = true;
    TNetInput net;
    net.pack(armed);
    EXPECT_EQ(net.flags, 1u << 20);
}

TEST(NetInputFlags, BitsThatCarryNothingAreLeftAndIgnored)
{
    TNetInput net;
    net.flags = 0xFFFFFFFFu;
    // With nothing pressed, pack clears the bits it owns and keeps the others as they were. A
    // caller that wants clean flags must start from a fresh record.
    net.pack(TInputActions());
    // The inverted mask covers bit 1, bits 3 to 17 and bit 20, which are the button bits of the
    // table above plus the weapon flag.
    const uint32_t unused = 0xFFFFFFFFu & ~0x0013FFFAu;
    EXPECT_EQ(net.flags, unused);

    TInputActions received;
    received.unpack(net);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(received.buttons[slot].down, 0);
    EXPECT_FALSE(received.weaponFlag);
}

TEST(NetInputRoundTrip, ReceiverSeesPressesAndReleases)
{
    TInputActions sent;
    sent.moveX = 1.0f;
    sent.moveY = -2.0f; // summed over two devices
    sent.lookX = 3.0f;
    sent.yaw = 1.0f;
    sent.pitch = -0.25f;
    sent.weaponFlag = true;
    sent.buttons[SLOT_ZOOM_IN].down = 1;

    // Declared outside the loop on purpose: a new receiver per message would forget the earlier
    // button and could not report held or released.
    TInputActions received;
    TNetInput wire;
    for (int message = 0; message < 3; ++message) {
        if (message == 2)
            sent.buttons[SLOT_ZOOM_IN].down = 0;
        TNetInput packed;
        packed.pack(sent);
        const TNetInput::TBytes bytes = packed.toBytes();
        ASSERT_TRUE(wire.fromBytes(bytes.data(), bytes.size()));
        received.unpack(wire);
        // Up then down reads as pressed, down twice as held, and down then up as released.
        const int expected[] = {BUTTON_PRESSED, BUTTON_HELD, BUTTON_RELEASED};
        EXPECT_EQ(received.getState(SLOT_ZOOM_IN), expected[message]);
    }
    EXPECT_NEAR(received.moveX, 1.0f, 1e-4f);
    // The sent -2 is limited to -1 by the encoding, so the receiver does not get the original sum.
    EXPECT_NEAR(received.moveY, -1.0f, 1e-4f);
    EXPECT_NEAR(received.lookX, 3.0f, 1e-3f);
    EXPECT_EQ(received.lookY, 0.0f);
    EXPECT_NEAR(received.yaw, 1.0f, 1e-3f);
    EXPECT_NEAR(received.pitch, -0.25f, 1e-3f);
    EXPECT_TRUE(received.weaponFlag);
}

} // namespace
