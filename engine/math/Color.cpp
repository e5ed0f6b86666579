#include "engine/math/Color.h"

#include "engine/math/FloatText.h"

#include <cstdint>

namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;

float byteAt(uint32_t packed, int shift)
{
    return static_cast<float>((packed >> shift) & 0xffu) * kByteToUnit;
}

// component * 255 truncated toward zero. A value an int cannot hold (or NaN)
// gives INT32_MIN, the processor's own answer for such a truncation, instead of
// undefined behaviour.
uint32_t truncatedChannel(float component)
{
    float scaled = component * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

} // namespace

TColor::TColor(uint32_t argb)
    : r(byteAt(argb, 16)), g(byteAt(argb, 8)), b(byteAt(argb, 0)), a(byteAt(argb, 24))
{
}

uint32_t TColor::toARGB() const
{
    // Added, not or-ed, so an out-of-range channel carries into the next one.
    return (truncatedChannel(a) << 24) + (truncatedChannel(r) << 16) + (truncatedChannel(g) << 8) +
           truncatedChannel(b);
}

std::string TColor::toString() const
{
    return "TColor( " + floatToText(r) + ", " + floatToText(g) + ", " + floatToText(b) + ", " +
           floatToText(a) + " )";
}
