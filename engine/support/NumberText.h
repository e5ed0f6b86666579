#pragma once
#include <string>

// Numbers read from text as the C library's atoi and strtod read them, but
// always in the "C" locale ('.' decimals) whatever the process locale is, and
// with a defined result for every input.

bool onlyBlanksLeft(const char* p, const char* end);

// Reads one number the way strtod does (leading blanks, optional sign).
// Returns the end of what was read, or `p` when nothing was. The text must be
// null-terminated at `end`.
const char* readNumber(const char* p, const char* end, double& value);

// atoi: leading blanks, a sign, digits, anything after ignored; a value beyond
// the range of int is clamped. `clean` tells whether the whole text was one
// integer in range.
int parseInt(const std::string& text, bool& clean);
int parseInt(const std::string& text);

// atof narrowed to a float; 0 when the text holds no number.
float parseFloat(const std::string& text);
