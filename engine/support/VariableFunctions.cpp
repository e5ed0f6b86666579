/*
 * Gives scripts typed access to a dictionary handed in by the caller; no state is kept here. Each
 * call looks the name up, then tries accessors by type, of which at most one is non-null because a
 * variable has a single type code. Numbers go through the range check before they are written, and
 * true and false join that same path. Strings and colours share a helper that writes only on an
 * exact type match.
 */
#include "engine/support/VariableFunctions.h"

#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"

#include <cmath>

namespace {

// Truncation toward zero without the undefined behaviour of converting a
// number outside the int range (or NaN).
int truncateToInt(double value)
{
    // NaN is tested first because it fails both comparisons below and would reach the cast.
    if (std::isnan(value))
        return 0;
    // The limits are exact as doubles, so 3e9 becomes 2147483647 and only numbers that fit, such
    // as -2.7, which becomes -2, reach the cast.
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// An undefined name is reported by getVariable, but a variable of another type is passed over
// silently.
template <typename T>
void setTyped(CVariableDictionary& dictionary, const std::string& name, const T& value)
{
    const TVariable* variable = dictionary.getVariable(name);
    if (!variable)
        return;
    if (CVariableAccessor<T>* accessor = variable->as<T>())
        accessor->set(value);
}

} // namespace

double g_set(CVariableDictionary& dictionary, const std::string& name, double value)
{
    const TVariable* variable = dictionary.getVariable(name);
    if (!variable)
        return 0.0;
    if (CBoolAccessor* accessor = variable->as<bool>()) {
        bool on = value != 0.0;
        accessor->set(on);
        return on ? 1.0 : 0.0;
    }
    if (CIntAccessor* accessor = variable->as<int>()) {
        // The limits see the number before truncation: with a range of 0..10, 10.5 is refused
        // instead of being stored as 10.
        if (!CVariableDictionary::acceptsNumber(name, *variable, value))
            return accessor->get();
        int integer = truncateToInt(value);
        accessor->set(integer);
        return integer;
    }
    if (CFloatAccessor* accessor = variable->as<float>()) {
        if (!CVariableDictionary::acceptsNumber(name, *variable, value))
            return accessor->get();
        float narrowed = static_cast<float>(value);
        accessor->set(narrowed);
        // Answers the narrowed value, so the caller sees the rounding: 0.1 comes back as the float
        // nearest to it.
        return narrowed;
    }
    return 0.0;
}

void g_set(CVariableDictionary& dictionary, const std::string& name, bool value)
{
    // The double literals select the number overload. Passing the bool on would call this function
    // again without end, and int literals would leave the choice between the overloads ambiguous.
    g_set(dictionary, name, value ? 1.0 : 0.0);
}

void g_set(CVariableDictionary& dictionary, const std::string& name, const std::string& value)
{
    setTyped(dictionary, name, value);
}

void g_set(CVariableDictionary& dictionary, const std::string& name, const char* value)
{
    // Converted here because no variable type stands behind a bare pointer. The pointer must lead
    // to a terminated string.
    setTyped(dictionary, name, std::string(value));
}

void g_set(CVariableDictionary& dictionary, const std::string& name, const TColor& value)
{
    setTyped(dictionary, name, value);
}

double g_get(const CVariableDictionary& dictionary, const std::string& name)
{
    // The silent lookup is used so that an undefined name gives one warning, the one that names
    // g_get.
    const TVariable* variable = dictionary.findVariable(name);
    if (!variable) {
        logWarning("Variable %s not defined (g_get function)", name.c_str());
        return 0.0;
    }
    if (CBoolAccessor* accessor = variable->as<bool>())
        return accessor->get() ? 1.0 : 0.0;
    if (CIntAccessor* accessor = variable->as<int>())
        return accessor->get();
    if (CFloatAccessor* accessor = variable->as<float>())
        return accessor->get();
    logWarning("Type of variable %s is not correct! (g_get function)", name.c_str());
    return 0.0;
}

TColor g_get_color(const CVariableDictionary& dictionary, const std::string& name)
{
    // A missing name and a wrong type give the same colour, so the caller can tell them apart only
    // by the warning.
    const TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const TVariable* variable = dictionary.findVariable(name);
    if (!variable) {
        logWarning("Variable %s is not defined (g_get_color function)", name.c_str());
        return white;
    }
    CColorAccessor* accessor = variable->as<TColor>();
    if (!accessor) {
        logWarning("Type of variable %s is not correct. Must be a color variable! (g_get_color function)",
                   name.c_str());
        return white;
    }
    return accessor->get();
}

bool g_toggle(CVariableDictionary& dictionary, const std::string& name)
{
    return dictionary.toggleBool(name);
}

void keep_variables(CVariableDictionary& dictionary, const std::vector<std::string>& names)
{
    dictionary.addKeptVariables(names);
}
