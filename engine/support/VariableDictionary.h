#pragma once
#include "engine/support/VariableAccessor.h"

#include <functional>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One named variable: its type code and the accessor that reaches its value.
struct TVariable {
    int type = 0;
    std::unique_ptr<CAccessorBase> accessor;
    // The numbers an int or float variable accepts; unbounded unless a range
    // was given.
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    bool hasRange() const
    {
        return minimum > -std::numeric_limits<double>::infinity() || maximum < std::numeric_limits<double>::infinity();
    }

    // The accessor for values of type T; null when the variable has another type.
    template <typename T>
    CVariableAccessor<T>* as() const
    {
        if (type != TVariableTypeOf<T>::code)
            return nullptr;
        return static_cast<CVariableAccessor<T>*>(accessor.get());
    }
};

// The table of named, typed variables that the console, scripts and saved games
// read and change by name. Names are case-insensitive: they are stored and
// looked up lower-cased, while messages show them as the caller wrote them.
// Failures are reported through logWarning and change nothing.
class CVariableDictionary {
public:
    // What checkVariable reports.
    enum ECheckMode {
        CHECK_SILENT = 0,
        CHECK_REPORT_DEFINED = 1,
        CHECK_REPORT_UNDEFINED = 2,
    };

    CVariableDictionary() = default;
    virtual ~CVariableDictionary() = default;
    CVariableDictionary(const CVariableDictionary&) = delete;
    CVariableDictionary& operator=(const CVariableDictionary&) = delete;

    bool checkVariable(const std::string& name, int mode) const;

    // Each stores the accessor under the lower-cased name and answers true. A
    // name that is defined already keeps its variable; the refused accessor is
    // destroyed and the answer is false.
    bool addBool(const std::string& name, std::unique_ptr<CBoolAccessor> accessor);
    bool addInt(const std::string& name, std::unique_ptr<CIntAccessor> accessor);
    bool addFloat(const std::string& name, std::unique_ptr<CFloatAccessor> accessor);
    bool addString(const std::string& name, std::unique_ptr<CStringAccessor> accessor);
    bool addColor(const std::string& name, std::unique_ptr<CColorAccessor> accessor);

    // The range of numbers an int or float variable accepts, for variables
    // that size work or memory: a value outside it (or not a number) is
    // refused with a warning and changes nothing. False when the name is not
    // an int or float variable.
    bool setRange(const std::string& name, double minimum, double maximum);
    // Whether the variable accepts the number; false after the warning
    // "Variable '<name>': <value> is outside <minimum>..<maximum>; refused".
    static bool acceptsNumber(const std::string& name, const TVariable& variable, double value);

    // Null, after a report, when the name is not defined.
    const TVariable* getVariable(const std::string& name) const;
    // Null, silently, when the name is not defined.
    const TVariable* findVariable(const std::string& name) const;

    // The value as a Lua expression that reads back as the same value: bool "1"
    // or "0", int "%d", float "%f", string a quoted literal, colour
    // "TColor( r, g, b, a )". Empty for an undefined name.
    std::string getValueText(const std::string& name) const;
    // Bool from "yes", "true" or "1" only; int and float as atoi and atof read
    // them in the "C" locale; string as it is. A colour cannot be set from text.
    void setValueFromText(const std::string& name, const std::string& text);
    // Negates a bool variable; false when the name is undefined or not a bool.
    bool toggleBool(const std::string& name);

    // Names whose values go into the saved game, kept with the caller's case in
    // the order given; a name already kept is reported and skipped.
    void addKeptVariables(const std::vector<std::string>& names);
    // Whether the name is kept, spelt as it was given.
    bool isKept(const std::string& name) const;
    // The "<dictionary_status>" element of the game-status document: one g_set
    // call per kept variable, inside a "<lua_code>" element.
    void writeStatus(std::ostream& stream) const;

private:
    template <typename T>
    bool add(const std::string& name, std::unique_ptr<CVariableAccessor<T>> accessor);

    // Ordered by the lower-cased names; looked up by views of them.
    std::map<std::string, TVariable, std::less<>> entries;
    std::vector<std::string> keptNames;
};
