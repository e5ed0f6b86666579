// A saved game keeps variables as g_set calls inside an XML element; loading
// reads the element and runs the calls. These tests write the status of
// awkward values, read it back through the XML reader and a small reader of
// the calls, and check that every value comes back unchanged.

#include "engine/support/VariableDictionary.h"
#include "engine/support/VariableFunctions.h"
#include "engine/support/XMLParser.h"

#include "test_variable_helpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <limits>
#include <sstream>

namespace {

// Collects the text of the lua_code element as the game-status loader does.
class CLuaCodeReader : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes&) override { inside = name == "lua_code"; }
    void characterData(const std::string& text) override
    {
        if (inside)
            code += text;
    }
    void endElement(const std::string&) override { inside = false; }

    std::string code;

private:
    bool inside = false;
};

// Reads the statements "g_set(<name>, <value>);" one per line, where the name
// is a Lua string literal and the value a string literal, a number, a quotient
// of numbers (1/0) or TColor( n, n, n, n ), and applies them with g_set. Any
// other text is an error, as it would be for the script interpreter.
class CSetCallReader {
public:
    explicit CSetCallReader(const std::string& code) : code(code) {}

    bool applyAll(CVariableDictionary& dictionary)
    {
        while (at < code.size())
            if (!applyOne(dictionary))
                return false;
        return true;
    }

private:
    bool applyOne(CVariableDictionary& dictionary)
    {
        std::string name;
        if (!take("g_set(") || !readString(name) || !take(", "))
            return false;
        std::string text;
        TColor color;
        double number = 0.0;
        if (peek() == '"') {
            if (!readString(text))
                return false;
            g_set(dictionary, name, text);
        } else if (take("TColor( ")) {
            if (!readColor(color))
                return false;
            g_set(dictionary, name, color);
        } else {
            if (!readQuotient(number))
                return false;
            g_set(dictionary, name, number);
        }
        return take(");\n");
    }

    char peek() const { return at < code.size() ? code[at] : '\0'; }

    bool take(const std::string& expected)
    {
        if (code.compare(at, expected.size(), expected) != 0)
            return false;
        at += expected.size();
        return true;
    }

    // A raw line break ends a Lua string literal with an error.
    bool readString(std::string& text)
    {
        if (!take("\""))
            return false;
        while (at < code.size()) {
            char c = code[at++];
            if (c == '"')
                return true;
            if (c == '\n' || c == '\r')
                return false;
            if (c != '\\')
                text += c;
            else if (!readEscape(text))
                return false;
        }
        return false;
    }

    bool readEscape(std::string& text)
    {
        char c = peek();
        ++at;
        switch (c) {
        case 'n': text += '\n'; return true;
        case 'r': text += '\r'; return true;
        case 't': text += '\t'; return true;
        case '"':
        case '\\': text += c; return true;
        }
        if (c < '0' || c > '9')
            return false;
        int value = c - '0';
        for (int digits = 1; digits < 3 && peek() >= '0' && peek() <= '9'; ++digits)
            value = value * 10 + (code[at++] - '0');
        if (value > 255)
            return false;
        text += static_cast<char>(value);
        return true;
    }

    bool readNumber(double& value)
    {
        auto result = std::from_chars(code.data() + at, code.data() + code.size(), value);
        if (result.ec != std::errc())
            return false;
        at = result.ptr - code.data();
        return true;
    }

    bool readQuotient(double& value)
    {
        if (!readNumber(value))
            return false;
        double divisor = 1.0;
        if (take("/") && !readNumber(divisor))
            return false;
        value /= divisor;
        return true;
    }

    bool readColor(TColor& color)
    {
        double r = 0, g = 0, b = 0, a = 0;
        bool read = readQuotient(r) && take(", ") && readQuotient(g) && take(", ") && readQuotient(b) &&
                    take(", ") && readQuotient(a) && take(" )");
        color = TColor(float(r), float(g), float(b), float(a));
        return read;
    }

    const std::string& code;
    size_t at = 0;
};

const float kInfinity = std::numeric_limits<float>::infinity();

// One variable per value; the vectors are not resized once variables point
// into them.
struct TValueSet {
    std::vector<std::string> strings;
    std::vector<float> floats;
    std::vector<int> ints;
    std::vector<TColor> colors;
    std::vector<char> flags;

    // Registers every value under a name made from its kind and index, and
    // answers the names.
    std::vector<std::string> registerIn(CVariableDictionary& dictionary)
    {
        std::vector<std::string> names;
        auto name = [&](const char* kind, size_t index) {
            names.push_back(std::string(kind) + std::to_string(index));
            return names.back();
        };
        for (size_t i = 0; i < strings.size(); ++i)
            dictionary.addString(name("s_text_", i), std::make_unique<CValueAccessor<std::string>>(&strings[i]));
        for (size_t i = 0; i < floats.size(); ++i)
            dictionary.addFloat(name("r_float_", i), std::make_unique<CValueAccessor<float>>(&floats[i]));
        for (size_t i = 0; i < ints.size(); ++i)
            dictionary.addInt(name("l_int_", i), std::make_unique<CValueAccessor<int>>(&ints[i]));
        for (size_t i = 0; i < colors.size(); ++i)
            dictionary.addColor(name("r_color_", i), std::make_unique<CValueAccessor<TColor>>(&colors[i]));
        for (size_t i = 0; i < flags.size(); ++i)
            dictionary.addBool(name("r_flag_", i), std::make_unique<CFlagAccessor>(&flags[i]));
        return names;
    }

    // A value set of the same shape holding none of these values.
    TValueSet blankCopy() const
    {
        TValueSet blank;
        blank.strings.assign(strings.size(), "unset");
        blank.floats.assign(floats.size(), 12345.0f);
        blank.ints.assign(ints.size(), 12345);
        blank.colors.assign(colors.size(), TColor(9.0f, 9.0f, 9.0f, 9.0f));
        for (char flag : flags)
            blank.flags.push_back(!flag);
        return blank;
    }

private:
    // vector<bool> has no addressable elements, so flags are kept as chars.
    class CFlagAccessor : public CBoolAccessor {
    public:
        explicit CFlagAccessor(char* flag) : flag(flag) {}
        void set(bool value) override { *flag = value; }
        bool get() const override { return *flag != 0; }

    private:
        char* flag;
    };
};

TValueSet awkwardValues()
{
    TValueSet values;
    values.strings = {"a\"b",
                      "line one\nline two",
                      "</lua_code> &amp; <dictionary_status>",
                      "back\\slash\\",
                      "tab\tcarriage\rfeed\n",
                      std::string("\x01\x02\x1f\x7f", 4) + "1",
                      "caf\xe9 \xb4\xff",
                      "]]>",
                      "",
                      "\\n is not a line feed",
                      std::string("zero\0byte", 9)};
    values.floats = {0.75f,
                     1e-7f,
                     1.0f / 3.0f,
                     -2.5f,
                     std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::denorm_min(),
                     123456.789f,
                     kInfinity,
                     -kInfinity};
    values.ints = {INT_MIN, INT_MAX, 16777217, -1, 0};
    values.colors = {TColor(128 / 255.0f, 1.0f / 3.0f, 1e-7f, 1.0f), TColor(1.0f, 0.5f, 0.0f, 1.0f),
                     TColor(1e30f, -0.25f, kInfinity, 0.999f)};
    values.flags = {true, false};
    return values;
}

bool sameValues(const TValueSet& left, const TValueSet& right)
{
    for (size_t i = 0; i < left.colors.size(); ++i)
        if (!sameColor(left.colors[i], right.colors[i]))
            return false;
    return left.strings == right.strings && left.floats == right.floats && left.ints == right.ints &&
           left.flags == right.flags;
}

std::string gameStatusDocument(const CVariableDictionary& dictionary)
{
    std::ostringstream stream;
    stream << getXMLHeader() << "<game_status>\n";
    dictionary.writeStatus(stream);
    stream << "</game_status>\n";
    return stream.str();
}

TEST(VariableRoundTrip, SavedValuesReadBackUnchangedThroughXMLAndScript)
{
    CWarningRecorder recorder;
    TValueSet saved = awkwardValues();
    CVariableDictionary source;
    source.addKeptVariables(saved.registerIn(source));

    std::istringstream document(gameStatusDocument(source));
    CLuaCodeReader reader;
    ASSERT_TRUE(reader.parse(document, "status")) << reader.getError();

    TValueSet loaded = saved.blankCopy();
    CVariableDictionary target;
    loaded.registerIn(target);
    CSetCallReader calls(reader.code);
    ASSERT_TRUE(calls.applyAll(target)) << reader.code;

    EXPECT_TRUE(sameValues(saved, loaded)) << reader.code;
    EXPECT_TRUE(recorder.warnings().empty());
}

} // namespace
