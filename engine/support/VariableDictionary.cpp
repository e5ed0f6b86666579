/*
 * Maps lower-cased names to typed accessors and moves values through them as text. Registration
 * goes through one template, which refuses a name already present; getVariable and checkVariable
 * both rest on findVariable, whose pointer leads to the entry's type code and accessor. Nothing in
 * the class erases an entry and map nodes do not move, so that pointer lasts as long as the
 * dictionary. Accessors know nothing of ranges: whoever writes a number must ask acceptsNumber
 * first. Saving turns the kept names and their current values into script calls.
 */
#include "engine/support/VariableDictionary.h"

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "engine/support/NumberText.h"
#include "engine/support/XMLText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>

namespace {

// std::to_chars ignores the locale, so the decimal separator is a point, as Lua needs. The longest
// text asked for here, a negative float near 3.4e38 with six decimals, takes 47 characters and
// fits the buffer.
template <typename... Format>
std::string numberText(double value, Format... format)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::string(buffer, result.ptr);
}

// Whether the text, read as a script reads a number (a double narrowed to a
// float), gives back exactly this value.
bool readsBack(const std::string& text, float value)
{
    // Stays 0 when nothing can be parsed, so such a text passes only for the value 0.
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return static_cast<float>(parsed) == value;
}

// Infinities and NaN have no literal in Lua; these expressions evaluate to them.
std::string nonFiniteText(float value)
{
    if (std::isnan(value))
        return "0/0";
    return value > 0 ? "1/0" : "-1/0";
}

// The preferred text when it reads back exactly, otherwise nine significant
// digits, which always do for a float.
std::string exactFloatText(float value, const std::string& preferred)
{
    // Must come first: NaN never equals itself, so it would fail readsBack and be printed as a
    // word that is no Lua number.
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (readsBack(preferred, value))
        return preferred;
    // The float nearest 1e-7 comes out as 1.00000001e-07, where six decimals gave 0.000000.
    return numberText(value, std::chars_format::general, 9);
}

// "%f", six decimals: 0.75 -> 0.750000; 1e-7 would read back as 0, so it gets
// more digits.
std::string floatValueText(float value)
{
    return exactFloatText(value, numberText(value, std::chars_format::fixed, 6));
}

// TColor::toString's form, with more digits for a component whose six
// significant digits would not read back exactly.
std::string colorValueText(const TColor& color)
{
    // Each component is judged alone: 0.1234567 cut to 0.123457 is another float and gets nine
    // digits, while 0.5 beside it stays short.
    auto component = [](float value) { return exactFloatText(value, floatToText(value)); };
    return "TColor( " + component(color.r) + ", " + component(color.g) + ", " + component(color.b) +
           ", " + component(color.a) + " )";
}

// The byte as toLower maps it.
char lowerCaseLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

void reportDefinition(const std::string& name, const char* state)
{
    logWarning("Variable '%s' it's %s defined!!", name.c_str(), state);
}

} // namespace

const TVariable* CVariableDictionary::findVariable(const std::string& name) const
{
    // Scripts look variables up by name all the time; short names are
    // lower-cased on the stack rather than in a new string.
    char buffer[64];
    std::string longName;
    std::string_view key;
    // A name of exactly 64 characters still fits, because the view carries its length and needs no
    // terminator.
    if (name.size() <= sizeof buffer) {
        // Has to map letters just as toLower does, since add stores the keys through toLower; a
        // difference would make short names unfindable.
        std::transform(name.begin(), name.end(), buffer, lowerCaseLetter);
        key = std::string_view(buffer, name.size());
    } else {
        longName = toLower(name);
        key = longName;
    }
    // The map's transparent comparison takes the view directly, so no key string is built for the
    // search.
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

bool CVariableDictionary::checkVariable(const std::string& name, int mode) const
{
    // The mode only chooses which outcome is reported; the answer is the same for each mode.
    bool defined = findVariable(name) != nullptr;
    if (defined && mode == CHECK_REPORT_DEFINED)
        reportDefinition(name, "already");
    else if (!defined && mode == CHECK_REPORT_UNDEFINED)
        reportDefinition(name, "not");
    return defined;
}

template <typename T>
bool CVariableDictionary::add(const std::string& name, std::unique_ptr<CVariableAccessor<T>> accessor)
{
    if (checkVariable(name, CHECK_REPORT_DEFINED))
        return false;
    // The name is known to be new here, so the index operator creates a blank entry and never
    // replaces an accessor that is in use.
    TVariable& variable = entries[toLower(name)];
    variable.type = TVariableTypeOf<T>::code;
    variable.accessor = std::move(accessor);
    return true;
}

// The typed entry points let callers elsewhere register variables while the template's body stays
// in this file; each instantiates it for one value type.
bool CVariableDictionary::addBool(const std::string& name, std::unique_ptr<CBoolAccessor> accessor)
{
    return add(name, std::move(accessor));
}

bool CVariableDictionary::addInt(const std::string& name, std::unique_ptr<CIntAccessor> accessor)
{
    return add(name, std::move(accessor));
}

bool CVariableDictionary::addFloat(const std::string& name, std::unique_ptr<CFloatAccessor> accessor)
{
    return add(name, std::move(accessor));
}

bool CVariableDictionary::addString(const std::string& name, std::unique_ptr<CStringAccessor> accessor)
{
    return add(name, std::move(accessor));
}

bool CVariableDictionary::addColor(const std::string& name, std::unique_ptr<CColorAccessor> accessor)
{
    return add(name, std::move(accessor));
}

bool CVariableDictionary::setRange(const std::string& name, double minimum, double maximum)
{
    auto it = entries.find(toLower(name));
    if (it == entries.end() || (it->second.type != VARIABLE_INT && it->second.type != VARIABLE_FLOAT))
        return false;
    // The value the variable holds now is not compared with the new limits; they apply to numbers
    // offered from here on.
    it->second.minimum = minimum;
    it->second.maximum = maximum;
    return true;
}

// A variable without limits accepts every number, NaN included. With limits 1..8, both ends pass,
// while 9 and NaN are refused. The name is used only in the warning, in the caller's spelling.
bool CVariableDictionary::acceptsNumber(const std::string& name, const TVariable& variable, double value)
{
    // Written so that NaN fails a range too.
    if (!variable.hasRange() || (value >= variable.minimum && value <= variable.maximum))
        return true;
    logWarning("Variable '%s': %g is outside %g..%g; refused", name.c_str(), value, variable.minimum,
               variable.maximum);
    return false;
}

const TVariable* CVariableDictionary::getVariable(const std::string& name) const
{
    const TVariable* variable = findVariable(name);
    if (!variable)
        reportDefinition(name, "not");
    return variable;
}

std::string CVariableDictionary::getValueText(const std::string& name) const
{
    const TVariable* variable = getVariable(name);
    if (!variable)
        return std::string();
    // Each case asks for the accessor of the type it has just matched, so as() does not answer
    // null here. A new type code needs a case here and in setValueFromText.
    switch (variable->type) {
    case VARIABLE_BOOL:
        // Digits rather than words, which the number form of g_set turns back into a bool.
        return variable->as<bool>()->get() ? "1" : "0";
    case VARIABLE_INT:
        return intToString(variable->as<int>()->get());
    case VARIABLE_FLOAT:
        return floatValueText(variable->as<float>()->get());
    case VARIABLE_STRING:
        return luaStringLiteral(variable->as<std::string>()->get());
    case VARIABLE_COLOR:
        return colorValueText(variable->as<TColor>()->get());
    }
    return std::string();
}

void CVariableDictionary::setValueFromText(const std::string& name, const std::string& text)
{
    const TVariable* variable = getVariable(name);
    if (!variable)
        return;
    // A colour has no case, so it leaves the switch unchanged and without a warning.
    switch (variable->type) {
    case VARIABLE_BOOL:
        // Any other text, such as "TRUE" or an empty one, writes false; it does not leave the old
        // value in place.
        variable->as<bool>()->set(text == "yes" || text == "true" || text == "1");
        break;
    case VARIABLE_INT: {
        const int value = parseInt(text);
        // An int converts to double exactly, so the comparison with the limits loses nothing.
        if (acceptsNumber(name, *variable, value))
            variable->as<int>()->set(value);
        break;
    }
    case VARIABLE_FLOAT: {
        const float value = parseFloat(text);
        if (acceptsNumber(name, *variable, value))
            variable->as<float>()->set(value);
        break;
    }
    case VARIABLE_STRING:
        variable->as<std::string>()->set(text);
        break;
    }
}

bool CVariableDictionary::toggleBool(const std::string& name)
{
    const TVariable* variable = getVariable(name);
    if (!variable)
        return false;
    CBoolAccessor* accessor = variable->as<bool>();
    if (!accessor) {
        logWarning("Variable < %s > is not of type bool!!", name.c_str());
        return false;
    }
    accessor->set(!accessor->get());
    return true;
}

void CVariableDictionary::addKeptVariables(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        // Compared with case, unlike the dictionary's own lookups: "Fog" and "fog" are two kept
        // names, though both reach the same variable.
        if (std::find(keptNames.begin(), keptNames.end(), name) != keptNames.end())
            logWarning("The variable '%s' is already inserted as 'keeped variable'", name.c_str());
        else
            keptNames.push_back(name);
    }
}

bool CVariableDictionary::isKept(const std::string& name) const
{
    return std::find(keptNames.begin(), keptNames.end(), name) != keptNames.end();
}

void CVariableDictionary::writeStatus(std::ostream& stream) const
{
    stream << "<dictionary_status>\n";
    stream << "<lua_code>";
    for (const std::string& name : keptNames) {
        // A name kept before its variable exists has no value to save yet.
        if (!checkVariable(name, CHECK_SILENT))
            continue;
        // The order of quoting matters: the name and value become Lua text first and the whole
        // call is then escaped for XML, because a reader undoes the XML layer before Lua sees the
        // code. Values are read now, so the text holds the state at the moment of saving.
        stream << escapeElementText("g_set(" + luaStringLiteral(name) + ", " + getValueText(name) + ");\n");
    }
    stream << "</lua_code>\n";
    stream << "</dictionary_status>\n";
}
