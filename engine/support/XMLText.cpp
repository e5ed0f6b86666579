#include "engine/support/XMLText.h"

namespace {

// Lead bytes of the longer UTF-8 forms, with the length of their sequence.
unsigned sequenceLength(unsigned char lead)
{
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xF8 && lead <= 0xFB)
        return 5;
    if (lead >= 0xFC && lead <= 0xFD)
        return 6;
    return 0;
}

unsigned char twoByteValue(unsigned char lead, unsigned char next)
{
    int value = (lead - 0xC0) * 64 + (next - 0x80);
    // The basic Cyrillic block goes to its ISO-8859-5 positions (U+0410 -> 0xB0).
    if (value >= 0x400 && value <= 0x45F)
        value -= 0x60;
    return static_cast<unsigned char>(value & 0xFF);
}

} // namespace

const char* getXMLHeader()
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
}

std::string utf8ToSingleByte(const char* data, unsigned length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Most text is plain ASCII: copy that part in one go.
    unsigned i = 0;
    while (i < length && bytes[i] < 0x7F)
        ++i;
    std::string result(data, i);
    if (i == length)
        return result;
    result.reserve(length);
    while (i < length) {
        unsigned char lead = bytes[i];
        if (lead <= 0x7E) {
            result += static_cast<char>(lead);
            ++i;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            if (i + 2 > length)
                break;
            result += static_cast<char>(twoByteValue(lead, bytes[i + 1]));
            i += 2;
        } else if (unsigned n = sequenceLength(lead)) {
            if (i + n > length)
                break;
            // Only the low byte of the code point is kept; it sits in the last two bytes.
            unsigned char low = static_cast<unsigned char>(((bytes[i + n - 2] & 0x03) << 6) |
                                                           (bytes[i + n - 1] & 0x3F));
            result += static_cast<char>(low);
            i += n;
        } else {
            ++i; // 0x7F, a stray continuation byte, 0xFE, 0xFF
        }
    }
    return result;
}

std::string escapeXMLText(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': result += "&quot;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '&': result += "&amp;"; break;
        case '\t': result += "&#9;"; break;
        case '\n': result += "&#10;"; break;
        case '\r': result += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20)
                result += c;
        }
    }
    return result;
}

std::string escapeElementText(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            result += "&amp;";
        else if (c == '<')
            result += "&lt;";
        else if (c == '>')
            result += "&gt;";
        else
            result += c;
    }
    return result;
}
