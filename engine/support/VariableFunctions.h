#pragma once
#include "engine/math/Color.h"

#include <string>
#include <vector>

class CVariableDictionary;

// What the script functions of the same names do with the engine's variables;
// the script bindings call them with the engine's dictionary. A value whose
// kind does not fit the variable's type changes nothing.

// A number sets a bool (to value != 0), an int (truncated toward zero, limited
// to the int range) or a float variable, and answers the value it was given
// (bools as 1 or 0); a string or colour variable stays as it is and the answer
// is 0. A number outside the variable's range is refused with a warning and
// the answer is the value the variable keeps.
double g_set(CVariableDictionary& dictionary, const std::string& name, double value);
// true and false act as the numbers 1 and 0.
void g_set(CVariableDictionary& dictionary, const std::string& name, bool value);
void g_set(CVariableDictionary& dictionary, const std::string& name, const std::string& value);
// Keeps a string literal from choosing the bool overload.
void g_set(CVariableDictionary& dictionary, const std::string& name, const char* value);
void g_set(CVariableDictionary& dictionary, const std::string& name, const TColor& value);

// A bool as 1 or 0, an int or float as its value; 0 after a warning otherwise.
double g_get(const CVariableDictionary& dictionary, const std::string& name);
// The colour's value; opaque white after a warning for any other variable.
TColor g_get_color(const CVariableDictionary& dictionary, const std::string& name);

bool g_toggle(CVariableDictionary& dictionary, const std::string& name);
void keep_variables(CVariableDictionary& dictionary, const std::vector<std::string>& names);
