#include "engine/math/FloatText.h"

#include <charconv>

std::string floatToText(float value)
{
    // to_chars with general format and precision 6 is printf's "%g" in the "C"
    // locale, which is what a default stream writes; the float widens exactly.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
