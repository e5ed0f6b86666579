#pragma once
#include <string>

// Text conversions shared by every XML reader and writer. Text inside the game
// is single-byte; files are UTF-8 when read through expat and "iso-8859-1"
// when written by the game, so single-byte text written by the game reads back
// byte for byte.

// The declaration every XML file written by the game begins with:
// <?xml version="1.0" encoding="iso-8859-1"?> and a line feed.
const char* getXMLHeader();

// UTF-8 to single bytes, one byte per sequence: Latin letters as Latin-1, the
// basic Cyrillic block (U+0400..U+045F) at its ISO-8859-5 positions, other
// code points as their low byte. 0x7F and stray bytes are dropped; a sequence
// cut off by the end of the input ends the conversion.
std::string utf8ToSingleByte(const char* data, unsigned length);

// An attribute value made safe to put between double quotes: '"', '<', '>' and
// '&' become entity references; tab, line feed and carriage return become
// character references (a parser would otherwise turn them into blanks); the
// other control bytes, which no XML document may hold, are dropped.
// Apostrophes stay as they are.
std::string escapeXMLText(const std::string& text);

// Text (Lua code above all) kept as the character data of an element: '&', '<'
// and '>' become entity references, which the reader turns back.
std::string escapeElementText(const std::string& text);
