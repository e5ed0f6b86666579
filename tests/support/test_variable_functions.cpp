/*
 * Checks g_set, g_get, g_get_color, g_toggle and keep_variables on a dictionary whose variables
 * point into a plain struct, so a result can be compared both with the answer and with the stored
 * value. The fixture registers the variables before each test, and a recorder collects the
 * warnings, whose exact texts and order the tests rely on. Names are found whatever their letter
 * case. The last test builds its own dictionary over getter and setter members, where a setter may
 * alter a value or be absent.
 */
#include "engine/support/VariableFunctions.h"

#include "test_variable_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace {

class VariableFunctionsTest : public ::testing::Test {
protected:
    // The accessors keep the addresses of storage's fields. Members are destroyed in reverse
    // order, so dictionary goes before the storage it points into; keep that order of declaration.
    void SetUp() override { storage.registerIn(dictionary); }

    CWarningRecorder recorder;
    TVariableStorage storage;
    CVariableDictionary dictionary;
};

TEST_F(VariableFunctionsTest, NumberSetsByTypeAndAnswersWhatWasSet)
{
    struct Case {
        const char* name;
        double value;
        double answer;
        // Looks at the stored value, apart from what g_set answered. It has to run straight after
        // its own row, because later rows overwrite the same variable.
        std::function<bool()> holds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows run in order on one storage: fog starts true, so 0.0 visibly clears it before 0.5 sets
    // it again. Fractions are cut toward zero, 2.9 to 2 and -2.9 to -2. 16777217 is 2^24 + 1,
    // which a float cannot hold, so that row fails if an int passes through a float. The blur row
    // answers double(0.1f), the value as stored, which differs from 0.1.
    const Case cases[] = {
        {"r_fog", 0.0, 0.0, [&] { return !storage.fog; }},
        {"r_fog", 0.5, 1.0, [&] { return storage.fog; }},
        {"R_FOG", -3.0, 1.0, [&] { return storage.fog; }},
        {"l_count", 2.9, 2.0, [&] { return storage.count == 2; }},
        {"l_count", -2.9, -2.0, [&] { return storage.count == -2; }},
        {"l_count", 16777217.0, 16777217.0, [&] { return storage.count == 16777217; }},
        // Beyond the int range the nearest int is stored, never an undefined result.
        {"l_count", 1e10, INT_MAX, [&] { return storage.count == INT_MAX; }},
        {"l_count", -1e10, INT_MIN, [&] { return storage.count == INT_MIN; }},
        {"l_count", nan, 0.0, [&] { return storage.count == 0; }},
        {"r_blur_amount", 0.1, double(0.1f), [&] { return storage.blurAmount == 0.1f; }},
        {"s_label", 5.0, 0.0, [&] { return storage.label == "plain"; }},
        {"r_fog_color", 1.0, 0.0, [&] { return sameColor(storage.tint, TColor(1.0f, 0.5f, 0.0f, 1.0f)); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_set(dictionary, c.name, c.value), c.answer) << c.name << " = " << c.value;
        EXPECT_TRUE(c.holds()) << c.name << " = " << c.value;
    }
    // Without a range, clamping to int, NaN and a number given to a string or colour all pass
    // without a warning.
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST_F(VariableFunctionsTest, NumbersOutsideAVariablesRangeAreRefusedWithAWarning)
{
    EXPECT_TRUE(dictionary.setRange("L_Count", 0, 64));
    EXPECT_TRUE(dictionary.setRange("r_blur_amount", 0, 1));
    EXPECT_FALSE(dictionary.setRange("r_fog", 0, 1)) << "a bool has no range";
    EXPECT_FALSE(dictionary.setRange("s_label", 0, 1));
    EXPECT_FALSE(dictionary.setRange("r_none", 0, 1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The answer is what the variable holds after the call, so a refused row repeats the last
    // accepted number: 64 is accepted, as the bound is inclusive, and the five refusals after it
    // still answer 64. With a range set, a number too large is refused, not clamped.
    const struct {
        const char* name;
        double value;
        double answer;
        const char* warning;
    } cases[] = {
        {"l_count", 64.0, 64.0, nullptr},
        {"l_count", 2147483647.0, 64.0, "Variable 'l_count': 2.14748e+09 is outside 0..64; refused"},
        {"l_count", 1e9, 64.0, "Variable 'l_count': 1e+09 is outside 0..64; refused"},
        {"l_count", 1e308, 64.0, "Variable 'l_count': 1e+308 is outside 0..64; refused"},
        {"l_count", -1.0, 64.0, "Variable 'l_count': -1 is outside 0..64; refused"},
        {"l_count", nan, 64.0, "Variable 'l_count': nan is outside 0..64; refused"},
        {"l_count", 0.0, 0.0, nullptr},
        {"r_blur_amount", 0.25, 0.25, nullptr},
        {"r_blur_amount", 1e308, 0.25, "Variable 'r_blur_amount': 1e+308 is outside 0..1; refused"},
    };
    for (const auto& c : cases) {
        // The whole list is compared for each row, so warnings of the row before must be gone.
        recorder.clear();
        EXPECT_EQ(g_set(dictionary, c.name, c.value), c.answer) << c.name << " = " << c.value;
        EXPECT_EQ(g_get(dictionary, c.name), c.answer) << c.name << " = " << c.value;
        // A null warning stands for a row that must report nothing, hence the empty list.
        EXPECT_EQ(recorder.warnings(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>())
            << c.name << " = " << c.value;
    }
    // The console's text path keeps to the same range.
    recorder.clear();
    dictionary.setValueFromText("l_count", "1000");
    dictionary.setValueFromText("r_blur_amount", "2.5");
    // Both values are those the table left behind: 0 from the last l_count row and 0.25 from the
    // last accepted blur row.
    EXPECT_EQ(storage.count, 0);
    EXPECT_EQ(storage.blurAmount, 0.25f);
    EXPECT_EQ(recorder.warnings(), (std::vector<std::string>{"Variable 'l_count': 1000 is outside 0..64; refused",
                                                             "Variable 'r_blur_amount': 2.5 is outside 0..1; refused"}));
    // A refusal does not lock the variable; a later text within the range is stored.
    dictionary.setValueFromText("l_count", "12");
    EXPECT_EQ(storage.count, 12);
}

TEST_F(VariableFunctionsTest, OtherValueKindsSetOnlyTheirOwnType)
{
    g_set(dictionary, "l_count", true);
    EXPECT_EQ(storage.count, 1);
    g_set(dictionary, "r_fog", false);
    EXPECT_FALSE(storage.fog);

    // A literal is passed on purpose of overload choice: a pointer converts to bool ahead of
    // std::string, so this fails if the call lands on the boolean form.
    g_set(dictionary, "S_Label", "new text");
    EXPECT_EQ(storage.label, "new text");
    // g_set does not parse a text for a number variable, unlike setValueFromText, so the count
    // keeps the 1 that true gave it.
    g_set(dictionary, "l_count", std::string("8"));
    EXPECT_EQ(storage.count, 1);

    g_set(dictionary, "r_fog_color", TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(sameColor(storage.tint, TColor(0.1f, 0.2f, 0.3f, 0.4f)));
    g_set(dictionary, "s_label", TColor(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(storage.label, "new text");
    EXPECT_TRUE(recorder.warnings().empty());
}

// Each setting reports (a text repeated within a second is reported once).
TEST_F(VariableFunctionsTest, SettingAnUndefinedNameOnlyReports)
{
    // Expects exactly one warning, then empties the recorder, so each kind of value is seen to
    // report by itself; kind names the failing call.
    auto expectReported = [this](const char* kind) {
        EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Variable 'r_none' it's not defined!!"}) << kind;
        recorder.clear();
    };
    EXPECT_EQ(g_set(dictionary, "r_none", 1.0), 0.0);
    expectReported("number");
    g_set(dictionary, "r_none", "text");
    expectReported("text");
    g_set(dictionary, "r_none", TColor());
    expectReported("colour");
    g_set(dictionary, "r_none", true);
    expectReported("boolean");
}

TEST_F(VariableFunctionsTest, GetAnswersNumbersAndReportsOtherKinds)
{
    storage.fog = true;
    storage.count = -4;
    storage.blurAmount = 0.25f;
    EXPECT_EQ(g_get(dictionary, "R_Fog"), 1.0);
    EXPECT_EQ(g_get(dictionary, "l_count"), -4.0);
    EXPECT_EQ(g_get(dictionary, "r_blur_amount"), 0.25);
    EXPECT_TRUE(recorder.warnings().empty());

    // 0.0 is also a valid value, so only the warning tells a failed read from a real zero. A wrong
    // type is reported here, while g_set passes over it in silence.
    EXPECT_EQ(g_get(dictionary, "r_none"), 0.0);
    EXPECT_EQ(g_get(dictionary, "s_label"), 0.0);
    EXPECT_EQ(g_get(dictionary, "r_fog_color"), 0.0);
    EXPECT_EQ(recorder.warnings(),
              (std::vector<std::string>{"Variable r_none not defined (g_get function)",
                                        "Type of variable s_label is not correct! (g_get function)",
                                        "Type of variable r_fog_color is not correct! (g_get function)"}));
}

TEST_F(VariableFunctionsTest, GetColorAnswersOpaqueWhiteForAnythingButAColour)
{
    const TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    // The tint is not white, so this cannot pass by way of the fallback colour.
    EXPECT_TRUE(sameColor(g_get_color(dictionary, "R_FOG_COLOR"), storage.tint));
    EXPECT_TRUE(recorder.warnings().empty());

    EXPECT_TRUE(sameColor(g_get_color(dictionary, "l_count"), white));
    EXPECT_TRUE(sameColor(g_get_color(dictionary, "r_none"), white));
    EXPECT_EQ(recorder.warnings(),
              (std::vector<std::string>{
                  "Type of variable l_count is not correct. Must be a color variable! (g_get_color function)",
                  "Variable r_none is not defined (g_get_color function)"}));
}

TEST_F(VariableFunctionsTest, ToggleTwiceRestoresAndRefusesOtherTypes)
{
    // The answer says whether the toggle was done, not the new value: fog starts true, so the
    // first call leaves it false and still answers true.
    EXPECT_TRUE(g_toggle(dictionary, "r_fog"));
    EXPECT_TRUE(g_toggle(dictionary, "r_fog"));
    EXPECT_TRUE(storage.fog);
    EXPECT_FALSE(g_toggle(dictionary, "r_blur_amount"));
    EXPECT_EQ(storage.blurAmount, 0.5f);
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Variable < r_blur_amount > is not of type bool!!"});
}

TEST_F(VariableFunctionsTest, KeepingANameTwiceInOneCallKeepsItOnce)
{
    keep_variables(dictionary, {"l_count", "l_count"});
    EXPECT_EQ(recorder.warnings(),
              std::vector<std::string>{"The variable 'l_count' is already inserted as 'keeped variable'"});
    std::ostringstream status;
    dictionary.writeStatus(status);
    // One line for l_count proves the duplicate was dropped. The other four variables are missing
    // because only kept ones are written.
    EXPECT_EQ(status.str(), "<dictionary_status>\n<lua_code>g_set(\"l_count\", 7);\n</lua_code>\n"
                            "</dictionary_status>\n");
}

// A setting owned by an object that checks what it is given, as the engine's
// time scale and camera are.
class CClock {
public:
    // Negative values become zero, so what is read back can differ from what was set.
    void setScale(float value) { scale = value < 0.0f ? 0.0f : value; }
    float getScale() const { return scale; }
    float getElapsed() const { return 12.5f; }

private:
    float scale = 1.0f;
};

TEST(VariableMemberAccessor, SettersCheckValuesAndAMissingSetterMakesAVariableReadOnly)
{
    CClock clock;
    CVariableDictionary dictionary;
    // The accessor works on clock through its address, so clock must outlive the dictionary.
    dictionary.addFloat("r_time_scale", std::make_unique<CMemberAccessor<CClock, float>>(
                                            &clock, &CClock::setScale, &CClock::getScale));
    dictionary.addFloat("r_elapsed",
                        std::make_unique<CMemberAccessor<CClock, float>>(&clock, nullptr, &CClock::getElapsed));

    // The value goes through setScale, not straight into the field: -2 is stored as 0, and g_get
    // reads that back.
    g_set(dictionary, "r_time_scale", -2.0);
    EXPECT_EQ(clock.getScale(), 0.0f);
    EXPECT_EQ(g_get(dictionary, "r_time_scale"), 0.0);

    // With a null setter the value is dropped and the getter still answers 12.5.
    g_set(dictionary, "r_elapsed", 3.0);
    EXPECT_EQ(g_get(dictionary, "r_elapsed"), 12.5);
}

} // namespace
