/*
 * Exercises a dictionary that looks up named, typed variables through accessors, so a value
 * written to the test storage shows up in the dictionary and the other way round. The fixture
 * registers the storage before each test, and the recorder collects the warnings, which are mostly
 * compared as whole lists, so an extra one fails a test too. The tests go from registration and
 * lookup, through conversion to and from text, to the status output that saves the kept variables
 * as Lua calls inside markup. The last one repeats the number conversions under a locale with a
 * decimal comma.
 */
#include "engine/support/VariableDictionary.h"

#include "test_variable_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// GoogleTest builds a new fixture for each test, so changes to the storage don't carry over: fog
// starts true, the count at 7 and the tint at (1, 0.5, 0, 1), and several tests rely on these
// values. Members are destroyed in reverse order, so the dictionary goes before the storage its
// variables refer to.
class VariableDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override { storage.registerIn(dictionary); }

    CWarningRecorder recorder;
    TVariableStorage storage;
    CVariableDictionary dictionary;
};

// An ostringstream takes the global C++ locale when it is made, so in the locale test this stream
// itself has a decimal comma, and writeStatus must still write a full stop.
std::string statusOf(const CVariableDictionary& dictionary)
{
    std::ostringstream stream;
    dictionary.writeStatus(stream);
    return stream.str();
}

TEST_F(VariableDictionaryTest, NamesAreCaseInsensitiveAndTheFirstRegistrationStays)
{
    bool secondFog = false;
    EXPECT_FALSE(dictionary.addBool("R_Fog", std::make_unique<CValueAccessor<bool>>(&secondFog)));
    ASSERT_EQ(recorder.warnings(), std::vector<std::string>{"Variable 'R_Fog' it's already defined!!"});

    const TVariable* variable = dictionary.getVariable("R_FOG");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->type, VARIABLE_BOOL);
    // The two bools now differ, so reading false shows that the refused registration did not
    // replace the first accessor.
    storage.fog = false;
    secondFog = true;
    EXPECT_FALSE(variable->as<bool>()->get());
}

TEST_F(VariableDictionaryTest, LongNamesAreCaseInsensitiveToo)
{
    int values[3] = {1, 2, 3};
    const size_t lengths[3] = {64, 65, 300};
    // The names are 64, 65 and 300 characters long, prefix included, and each has its own value,
    // so a lookup that mixed up two long names would read the wrong number.
    for (int i = 0; i < 3; ++i) {
        std::string name = "l_" + std::string(lengths[i] - 2, 'v');
        ASSERT_TRUE(dictionary.addInt(name, std::make_unique<CValueAccessor<int>>(&values[i])));
        const TVariable* variable = dictionary.findVariable(toUpper(name));
        ASSERT_NE(variable, nullptr) << lengths[i];
        EXPECT_EQ(variable->as<int>()->get(), values[i]);
    }
}

TEST_F(VariableDictionaryTest, AccessorOfAnotherTypeIsNotHandedOut)
{
    const TVariable* variable = dictionary.getVariable("l_count");
    ASSERT_NE(variable, nullptr);
    // Asking for the wrong type gives null and no conversion, so a caller has to check the pointer
    // before using it.
    EXPECT_EQ(variable->as<float>(), nullptr);
    EXPECT_EQ(variable->as<bool>(), nullptr);
    ASSERT_NE(variable->as<int>(), nullptr);
    EXPECT_EQ(variable->as<int>()->get(), 7);
}

TEST_F(VariableDictionaryTest, CheckVariableReportsByMode)
{
    struct Case {
        const char* name;
        int mode;
        bool defined;
        std::vector<std::string> warnings;
    };
    // The mode decides only which outcome is warned about; the answer is the same in each. The
    // warning repeats the name as the caller spelled it, not as it was registered.
    const Case cases[] = {
        {"r_fog", CVariableDictionary::CHECK_SILENT, true, {}},
        {"nope", CVariableDictionary::CHECK_SILENT, false, {}},
        {"R_FOG", CVariableDictionary::CHECK_REPORT_DEFINED, true, {"Variable 'R_FOG' it's already defined!!"}},
        {"nope", CVariableDictionary::CHECK_REPORT_DEFINED, false, {}},
        {"r_fog", CVariableDictionary::CHECK_REPORT_UNDEFINED, true, {}},
        {"Nope", CVariableDictionary::CHECK_REPORT_UNDEFINED, false, {"Variable 'Nope' it's not defined!!"}},
    };
    for (const Case& c : cases) {
        recorder.clear();
        EXPECT_EQ(dictionary.checkVariable(c.name, c.mode), c.defined) << c.name << " mode " << c.mode;
        EXPECT_EQ(recorder.warnings(), c.warnings) << c.name << " mode " << c.mode;
    }
}

// Each use reports (a text repeated within a second is reported once).
TEST_F(VariableDictionaryTest, UndefinedNamesAreReportedAndChangeNothing)
{
    auto expectReported = [this](const char* use) {
        EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Variable 'r_nothing' it's not defined!!"}) << use;
        // Without this, the line left by one use could stand in for a later use that stayed
        // silent.
        recorder.clear();
    };
    EXPECT_EQ(dictionary.getVariable("r_nothing"), nullptr);
    expectReported("get");
    EXPECT_EQ(dictionary.getValueText("r_nothing"), "");
    expectReported("value text");
    dictionary.setValueFromText("r_nothing", "1");
    expectReported("set from text");
    EXPECT_FALSE(dictionary.toggleBool("r_nothing"));
    expectReported("toggle");
}

TEST_F(VariableDictionaryTest, ValueTextIsALuaExpression)
{
    struct Case {
        // Run just before its own check, because many cases set the same variable and would
        // otherwise overwrite one another.
        std::function<void()> assign;
        const char* name;
        std::string text;
    };
    // Lua has no literal for infinity, but dividing by zero yields it. Unary minus binds tighter
    // than division there, so -1/0 is (-1)/0, negative infinity.
    const float infinity = std::numeric_limits<float>::infinity();
    // In strings, control characters become three-digit decimal escapes, as Lua reads them: byte
    // 0x7f is \127. A tab and bytes above 0x7f pass through unchanged. Colour components drop
    // trailing zeros, so 1.0 is written as 1, where a float variable would give 1.000000.
    const Case cases[] = {
        {[&] { storage.fog = true; }, "r_fog", "1"},
        {[&] { storage.fog = false; }, "r_fog", "0"},
        {[&] { storage.count = -42; }, "l_count", "-42"},
        {[&] { storage.count = INT_MIN; }, "l_count", "-2147483648"},
        {[&] { storage.blurAmount = 0.75f; }, "r_blur_amount", "0.750000"},
        {[&] { storage.blurAmount = -2.5f; }, "r_blur_amount", "-2.500000"},
        {[&] { storage.blurAmount = 16777216.0f; }, "r_blur_amount", "16777216.000000"},
        // Six decimals would lose these, so they get nine significant digits.
        {[&] { storage.blurAmount = 1e-7f; }, "r_blur_amount", "1.00000001e-07"},
        {[&] { storage.blurAmount = 1.0f / 3.0f; }, "r_blur_amount", "0.333333343"},
        {[&] { storage.blurAmount = infinity; }, "r_blur_amount", "1/0"},
        {[&] { storage.blurAmount = -infinity; }, "r_blur_amount", "-1/0"},
        {[&] { storage.label = "a\"b"; }, "s_label", "\"a\\\"b\""},
        {[&] { storage.label = ""; }, "s_label", "\"\""},
        {[&] { storage.label = "one\ntwo\r\\"; }, "s_label", "\"one\\ntwo\\r\\\\\""},
        {[&] { storage.label = "bell\a del\x7f tab\t"; }, "s_label", "\"bell\\007 del\\127 tab\t\""},
        {[&] { storage.label = "caf\xe9 <&>"; }, "s_label", "\"caf\xe9 <&>\""},
        {[&] { storage.tint = TColor(1.0f, 0.5f, 0.0f, 1.0f); }, "r_fog_color", "TColor( 1, 0.5, 0, 1 )"},
        {[&] { storage.tint = TColor(128 / 255.0f, 0.25f, 1.0f / 3.0f, 1e-7f); },
         "r_fog_color",
         "TColor( 0.501960814, 0.25, 0.333333343, 1e-07 )"},
    };
    for (const Case& c : cases) {
        c.assign();
        EXPECT_EQ(dictionary.getValueText(c.name), c.text);
    }
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST_F(VariableDictionaryTest, ValueFromTextReadsLikeTheCLibrary)
{
    struct Case {
        const char* name;
        const char* text;
        std::function<bool()> holds;
    };
    // The order of the bool rows matters: fog starts true and each row after the first flips it,
    // so a call that did nothing would be caught. Bool words must match exactly, with no leading
    // blank, while numbers skip blanks, stop at the first character that doesn't fit, give 0 when
    // nothing can be read and clamp to the int range. A colour can't be set from text: the tint
    // stays as it was, without a warning.
    const Case cases[] = {
        {"r_fog", "yes", [&] { return storage.fog; }},
        {"r_fog", "TRUE", [&] { return !storage.fog; }},
        {"r_fog", "true", [&] { return storage.fog; }},
        {"r_fog", "Yes", [&] { return !storage.fog; }},
        {"r_fog", "1", [&] { return storage.fog; }},
        {"r_fog", " 1", [&] { return !storage.fog; }},
        {"l_count", " 42abc", [&] { return storage.count == 42; }},
        {"l_count", "-7", [&] { return storage.count == -7; }},
        {"l_count", "+12", [&] { return storage.count == 12; }},
        {"l_count", "x", [&] { return storage.count == 0; }},
        {"l_count", "99999999999", [&] { return storage.count == INT_MAX; }},
        {"l_count", "-99999999999", [&] { return storage.count == INT_MIN; }},
        {"r_blur_amount", "2.5", [&] { return storage.blurAmount == 2.5f; }},
        {"r_blur_amount", "1e-7", [&] { return storage.blurAmount == 1e-7f; }},
        {"r_blur_amount", "  -0.125xyz", [&] { return storage.blurAmount == -0.125f; }},
        {"r_blur_amount", "abc", [&] { return storage.blurAmount == 0.0f; }},
        {"s_label", " spaced out ", [&] { return storage.label == " spaced out "; }},
        {"r_fog_color", "0 0 0 0", [&] { return sameColor(storage.tint, TColor(1.0f, 0.5f, 0.0f, 1.0f)); }},
    };
    for (const Case& c : cases) {
        dictionary.setValueFromText(c.name, c.text);
        EXPECT_TRUE(c.holds()) << c.name << " from '" << c.text << "'";
    }
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST_F(VariableDictionaryTest, ToggleFlipsOnlyBooleans)
{
    // The result says whether a bool was toggled, not its new value: this call answers true while
    // fog becomes false.
    EXPECT_TRUE(dictionary.toggleBool("R_FOG"));
    EXPECT_FALSE(storage.fog);
    EXPECT_TRUE(dictionary.toggleBool("r_fog"));
    EXPECT_TRUE(storage.fog);

    EXPECT_FALSE(dictionary.toggleBool("L_Count"));
    EXPECT_EQ(storage.count, 7);
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Variable < L_Count > is not of type bool!!"});
}

TEST_F(VariableDictionaryTest, StatusWithoutKeptNamesIsAnEmptyElement)
{
    // Registering a variable does not keep it: the storage's variables are all defined here, yet
    // none is written.
    EXPECT_EQ(statusOf(dictionary), "<dictionary_status>\n<lua_code></lua_code>\n</dictionary_status>\n");
}

TEST_F(VariableDictionaryTest, StatusHoldsOneSetCallPerKeptName)
{
    storage.fog = true;
    storage.blurAmount = 0.5f;
    // Names are written in the order given and with the spelling given here, not the registered
    // one.
    dictionary.addKeptVariables({"r_fog", "R_Blur_Amount"});
    EXPECT_EQ(statusOf(dictionary),
              "<dictionary_status>\n"
              "<lua_code>g_set(\"r_fog\", 1);\n"
              "g_set(\"R_Blur_Amount\", 0.500000);\n"
              "</lua_code>\n"
              "</dictionary_status>\n");
}

TEST_F(VariableDictionaryTest, KeptNamesAreComparedWithCaseAndNeedNotBeDefined)
{
    // Lookup ignores case but the kept list does not, so l_count and L_COUNT are two entries that
    // both save the same variable. A repeat is refused with a warning, whether it comes in the
    // same call or a later one.
    dictionary.addKeptVariables({"l_count", "L_COUNT", "l_later", "l_count"});
    dictionary.addKeptVariables({"l_later"});
    EXPECT_EQ(recorder.warnings(),
              (std::vector<std::string>{"The variable 'l_count' is already inserted as 'keeped variable'",
                                        "The variable 'l_later' is already inserted as 'keeped variable'"}));

    // A kept name with no variable behind it has nothing to save.
    recorder.clear();
    EXPECT_EQ(statusOf(dictionary),
              "<dictionary_status>\n"
              "<lua_code>g_set(\"l_count\", 7);\n"
              "g_set(\"L_COUNT\", 7);\n"
              "</lua_code>\n"
              "</dictionary_status>\n");
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST_F(VariableDictionaryTest, StatusKeepsMarkupCharactersOutOfTheElement)
{
    storage.label = "</lua_code> & <b>";
    dictionary.addKeptVariables({"s_label"});
    // The value is quoted for Lua first and escaped for markup after that, so the Lua quotes stay
    // plain. Left unescaped, the </lua_code> in the label would end the element early.
    EXPECT_EQ(statusOf(dictionary),
              "<dictionary_status>\n"
              "<lua_code>g_set(\"s_label\", \"&lt;/lua_code&gt; &amp; &lt;b&gt;\");\n"
              "</lua_code>\n"
              "</dictionary_status>\n");
}

// Restores the process locale when a test has switched it.
class CLocaleSwitch {
public:
    // With a null name setlocale only reports the current locale. The text it returns may be
    // overwritten by a later call, so it is copied into a string.
    CLocaleSwitch() : previousGlobal(std::locale()), previousC(setlocale(LC_ALL, nullptr)) {}
    ~CLocaleSwitch()
    {
        setlocale(LC_ALL, previousC.c_str());
        std::locale::global(previousGlobal);
    }
    // Switches both the C locale, used by functions such as strtod, and the global C++ locale,
    // used by new streams. The C call goes first because it returns null for a locale that isn't
    // installed, where std::locale would throw.
    bool to(const char* name)
    {
        if (!setlocale(LC_ALL, name))
            return false;
        std::locale::global(std::locale(name));
        return true;
    }

private:
    std::locale previousGlobal;
    std::string previousC;
};

TEST_F(VariableDictionaryTest, NumbersUseAFullStopWhateverTheProcessLocale)
{
    // Being a local object, it puts the old locales back even when the assertion below leaves the
    // test early.
    CLocaleSwitch locale;
    ASSERT_TRUE(locale.to("de_DE.UTF-8")) << "the comma-decimal locale de_DE.UTF-8 is not installed";

    storage.blurAmount = 0.75f;
    storage.tint = TColor(0.25f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(dictionary.getValueText("r_blur_amount"), "0.750000");
    EXPECT_EQ(dictionary.getValueText("r_fog_color"), "TColor( 0.25, 0.5, 1, 1 )");
    storage.blurAmount = 1e-7f;
    EXPECT_EQ(dictionary.getValueText("r_blur_amount"), "1.00000001e-07");

    // Parsing that followed this locale would stop at the full stop and store 2.
    dictionary.setValueFromText("r_blur_amount", "2.5");
    EXPECT_EQ(storage.blurAmount, 2.5f);
    dictionary.setValueFromText("l_count", "1234567");
    EXPECT_EQ(storage.count, 1234567);

    dictionary.addKeptVariables({"r_blur_amount"});
    EXPECT_EQ(statusOf(dictionary),
              "<dictionary_status>\n<lua_code>g_set(\"r_blur_amount\", 2.500000);\n</lua_code>\n"
              "</dictionary_status>\n");
}

} // namespace
