#pragma once
#include <string>

// The one text form of a float in generated Lua code, attribute text and debug
// text: what a default output string stream writes (general notation, six
// significant digits, no trailing zeros), always with a '.' decimal point
// whatever the process locale is. 1.5 -> "1.5", 2 -> "2", 1234567 -> "1.23457e+06".
std::string floatToText(float value);
