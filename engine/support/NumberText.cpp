/*
 * Turns text into numbers the same way whatever locale the process has set. Floating-point text
 * goes to from_chars first, then to strtod in the "C" locale for what that cannot take; integers
 * are gathered digit by digit. Leading blanks are skipped, and readNumber tells by its returned
 * pointer, parseInt by `clean`, how the text ended.
 */
#include "engine/support/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <locale.h>
#include <stdlib.h>

namespace {

// Past the range of int either way, and far from overflowing long long.
constexpr long long kIntTextCap = 1LL << 40;

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// strtod in the "C" locale: the fallback for what from_chars does not take
// (hexadecimal, a value out of range, which strtod turns into HUGE_VAL or 0).
double strtodClassic(const char* text, const char** endOut)
{
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    double value = strtod_l(text, &end, classic);
    *endOut = end;
    return value;
}

bool isHexPrefix(const char* p, const char* end)
{
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    return end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

} // namespace

// Answers the position after the number, or `p` itself, before any blanks, with `value` untouched
// when there is none.
const char* readNumber(const char* p, const char* end, double& value)
{
    const char* start = skipBlanks(p, end);
    const char* number = start;
    if (number != end && *number == '+') {
        ++number; // from_chars takes no plus sign
        // Past the plus, from_chars would take "+-5" as -5.
        if (number != end && *number == '-')
            return p;
    }
    // from_chars would read "0x10" as 0 and stop at the x.
    if (!isHexPrefix(start, end)) {
        auto result = std::from_chars(number, end, value);
        if (result.ec == std::errc())
            return result.ptr;
        if (result.ec == std::errc::invalid_argument)
            return p;
    }
    const char* stop = nullptr;
    // strtod is not told `end`, so the character there must stop it, as the zero after a c_str()
    // does.
    double parsed = strtodClassic(start, &stop);
    if (stop == start)
        return p;
    value = parsed;
    return stop;
}

bool onlyBlanksLeft(const char* p, const char* end)
{
    return skipBlanks(p, end) == end;
}

int parseInt(const std::string& text, bool& clean)
{
    const char* p = skipBlanks(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    long long value = 0;
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') {
        // Capping at each digit keeps long input from overflowing, yet still out of int's range.
        value = std::min(value * 10 + (*p - '0'), kIntTextCap);
        ++p;
    }
    if (negative)
        value = -value;
    bool inRange = value >= INT_MIN && value <= INT_MAX;
    // "12ab" gives 12 and "3000000000" gives INT_MAX, both not clean; so is a text without digits,
    // which gives 0.
    clean = p != digits && inRange && onlyBlanksLeft(p, end);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}


int parseInt(const std::string& text)
{
    bool clean = false;
    return parseInt(text, clean);
}

float parseFloat(const std::string& text)
{
    // Stays 0 when no number is found; text after a number is ignored.
    double value = 0.0;
    const char* end = text.c_str() + text.size();
    readNumber(text.c_str(), end, value);
    return static_cast<float>(value);
}
