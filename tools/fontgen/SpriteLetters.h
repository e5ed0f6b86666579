#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A letter of the sprite fonts: its code point, its UTF-8 text (as fonts.xml
// holds it) and the byte the game's XML reader makes of that text, whose cell
// of the atlas shows it.
struct TSpriteLetter {
    uint32_t codePoint = 0;
    std::string utf8;
    unsigned char byte = 0;
};

// Text inside the game is single-byte, so one byte is a different letter in a
// Latin text and in a Cyrillic one: each font holds one character set.
enum class ECharacterSet {
    // ISO-8859-1: the Latin letters of Western European languages.
    kLatin1,
    // ISO-8859-5: the Cyrillic letters, which the reader puts at these bytes.
    kCyrillic,
};

// The printable ASCII bytes and the upper half of a character set (bytes
// 0xA0..0xFF), each letter at its byte in that set. A letter of the set stays
// out when the reader makes another byte of it: the font would show it where
// no text ever asks for it, and lose the letter the reader does put there.
struct TSpriteLetterSet {
    std::vector<TSpriteLetter> letters;
    // The set's letters the reader puts elsewhere, each with that byte (0 when
    // the reader makes no single byte of it).
    std::vector<TSpriteLetter> leftOut;
};

TSpriteLetterSet makeSpriteLetterSet(ECharacterSet set);

// "U+0416".
std::string formatCodePoint(uint32_t codePoint);
