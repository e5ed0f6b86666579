#include "tools/fontgen/SpriteLetters.h"

#include "engine/support/XMLText.h"

namespace {

constexpr int kFirstPrintable = 0x20, kLastPrintable = 0x7E;
constexpr int kFirstUpperHalf = 0xA0, kLastByte = 0xFF;

std::string encodeUtf8(uint32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
    return text;
}

// ISO-8859-5 keeps Unicode's order of the Cyrillic letters, Ё..џ, except for
// four bytes that hold other signs.
uint32_t iso8859_5CodePoint(int byte)
{
    switch (byte) {
    case 0xA0: // no-break space
    case 0xAD: // soft hyphen
        return uint32_t(byte);
    case 0xF0:
        return 0x2116; // numero sign
    case 0xFD:
        return 0xA7; // section sign
    default:
        return uint32_t(byte) + 0x360;
    }
}

uint32_t codePointOf(ECharacterSet set, int byte)
{
    if (byte < kFirstUpperHalf || set == ECharacterSet::kLatin1)
        return uint32_t(byte);
    return iso8859_5CodePoint(byte);
}

// Sorts the letter of `byte` into the set or out of it by what the reader
// makes of its text.
void addLetter(ECharacterSet set, int byte, TSpriteLetterSet& letters)
{
    TSpriteLetter letter;
    letter.codePoint = codePointOf(set, byte);
    letter.utf8 = encodeUtf8(letter.codePoint);
    const std::string single = utf8ToSingleByte(letter.utf8.data(), unsigned(letter.utf8.size()));
    letter.byte = single.size() == 1 ? static_cast<unsigned char>(single[0]) : 0;
    (letter.byte == byte ? letters.letters : letters.leftOut).push_back(letter);
}

} // namespace

TSpriteLetterSet makeSpriteLetterSet(ECharacterSet set)
{
    TSpriteLetterSet letters;
    for (int byte = kFirstPrintable; byte <= kLastPrintable; ++byte)
        addLetter(set, byte, letters);
    for (int byte = kFirstUpperHalf; byte <= kLastByte; ++byte)
        addLetter(set, byte, letters);
    return letters;
}

std::string formatCodePoint(uint32_t codePoint)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(codePoint >> shift) & 0xF];
    return text;
}
